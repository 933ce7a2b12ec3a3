// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

class FileList;
class SettingsStore;
namespace platform {
class Prompts;
class Shell;
} // namespace platform

// The sample TIFFs that come in the "Samples" folder beside the program, and the record of
// them kept (lightly scrambled) in the setting "Snapshot".
namespace Samples {

// The key of the record's scrambling.
inline constexpr char16_t Key[] = u"tamarind";

// Shifts each byte of text up by the matching key byte (wrapping at 255, not 256). Bytes
// are 1 to 255 before and after.
QByteArray scrambleBytes(const QByteArray &text, const QByteArray &key);
// Undoes scrambleBytes with the same key.
QByteArray unscrambleBytes(const QByteArray &text, const QByteArray &key);

// The stored form of text: its UTF-8 bytes scrambled, one character per byte.
QString ScrambleText(const QString &text, const QString &key);
// The text that ScrambleText turned into scrambled.
QString UnscrambleText(const QString &scrambled, const QString &key);

// The sample folder: the program's folder followed by "Samples".
QString sampleFolder(const QString &programFolder);

// Records the full paths of the files in the sample folder, joined by "|", under
// "Snapshot" (also when there are none). Throws RuntimeError on failure.
void BuildSampleList(SettingsStore &settings, const QString &programFolder);

// Adds each recorded sample that exists and is not listed yet to list, then asks whether to
// open the sample folder and opens it on Yes. Throws RuntimeError on failure; entries
// already added stay.
void LoadSampleFiles(FileList &list, SettingsStore &settings, platform::Prompts &prompts,
    platform::Shell &shell, const QString &programFolder, const QString &applicationTitle);

} // namespace Samples
