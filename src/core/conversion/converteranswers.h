// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What the conversion run reads back from the converter through the files its scripts
// write: the page count, and the one-line reason it gives when it refuses a file or a page.
namespace ConverterAnswers {

// The most pages the converter ever counts.
inline constexpr int MaxPages = 65535;

// The count in the converter's output ("3" and a line end), or nothing when the output is
// anything else.
std::optional<int> pageCount(const QByteArray &output);

// The reason in the converter's error output ("wrenfield-convert: <input>: <reason>") as a
// user should read it: its first line without the tool's name and the input it was given,
// shownName standing for the input where the reason names it again (a control character in
// it shown as "?", so the reason stays one line), at most a couple of hundred characters.
// Empty when the output holds no text.
QString reason(const QByteArray &errors, const QString &input, const QString &shownName);

// The start of a file that a script wrote, a few kilobytes at most (the answers are one
// line); empty when it cannot be read.
QByteArray read(const QString &path);

} // namespace ConverterAnswers
