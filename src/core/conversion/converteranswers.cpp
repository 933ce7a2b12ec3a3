// SPDX-License-Identifier: MIT
#include "core/conversion/converteranswers.h"

#include <QFile>

namespace ConverterAnswers {
namespace {

constexpr qsizetype MaxAnswerBytes = 4096;
constexpr qsizetype MaxReasonLength = 200;

// The input as the converter names it: a control character becomes "?", so that its message
// stays one line.
QString asPrinted(const QString &input)
{
    QString printed = input;
    for (QChar &c : printed) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    }
    return printed;
}

} // namespace

std::optional<int> pageCount(const QByteArray &output)
{
    const QByteArray digits = output.endsWith('\n') ? output.chopped(1) : output;
    if (digits.isEmpty() || digits.size() > 5)
        return std::nullopt;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    const int count = digits.toInt();
    if (count < 1 || count > MaxPages)
        return std::nullopt;
    return count;
}

QString reason(const QByteArray &errors, const QString &input, const QString &shownName)
{
    const qsizetype end = errors.indexOf('\n');
    QString line = QString::fromLocal8Bit(end < 0 ? errors : errors.left(end)).trimmed();
    const QString tool = QStringLiteral("wrenfield-convert: ");
    if (line.startsWith(tool))
        line.remove(0, tool.size());
    const QString printed = asPrinted(input);
    if (!printed.isEmpty()) {
        if (line.startsWith(printed + QStringLiteral(": ")))
            line.remove(0, printed.size() + 2);
        // libtiff's own messages name the file it read: the user knows it by another name.
        line.replace(printed, asPrinted(shownName));
    }
    if (line.size() > MaxReasonLength)
        line = line.left(MaxReasonLength - 3) + QStringLiteral("...");
    return line;
}

QByteArray read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(MaxAnswerBytes);
}

} // namespace ConverterAnswers
