// SPDX-License-Identifier: MIT
#include "core/conversion/runreport.h"

#include <functional>

namespace RunReport {
namespace {

// Builds one section: the heading, one line per file for at most MaxNamedFiles files, then a count
// of the rest; with 13 files and MaxNamedFiles 10, files 0 to 9 are named and "... and 3 more."
// follows.
QString section(const QString &heading, const QList<FileShortfall> &files,
    const std::function<QString(const FileShortfall &)> &entry)
{
    // Two line ends set each section off from "Done." or from the section before it.
    QString text = QStringLiteral("\n\n") + heading;
    for (qsizetype i = 0; i < files.size() && i < MaxNamedFiles; ++i)
        text += QLatin1Char('\n') + entry(files[i]);
    if (files.size() > MaxNamedFiles)
        text += QStringLiteral("\n... and %1 more.").arg(files.size() - MaxNamedFiles);
    return text;
}

} // namespace

QString withoutOutputHeading(qsizetype count)
{
    return QStringLiteral("%1 %2 no BMP file:")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("file produced") : QStringLiteral("files produced"));
}

QString withoutOutputLine(const FileShortfall &file)
{
    return file.path + QStringLiteral(": ") + file.reason;
}

QString missingPagesHeading(qsizetype count)
{
    // The singular changes more than one word ("it has" against "they have"), so it is a whole
    // literal of its own.
    return count == 1 ? QStringLiteral("1 file gave fewer BMP files than it has pages:")
                      : QStringLiteral("%1 files gave fewer BMP files than they have pages:").arg(count);
}

QString missingPagesLine(const FileShortfall &file)
{
    return QStringLiteral("%1 (%2 of %3): %4")
        .arg(file.path, QString::number(file.written), QString::number(file.pages), file.reason);
}

// The no-output section always comes before the missing-pages one; an empty list adds nothing, so
// a run without shortfalls shows only "Done.".
QString doneText(const QList<FileShortfall> &withoutOutput, const QList<FileShortfall> &missingPages)
{
    QString text = QStringLiteral("Done.");
    if (!withoutOutput.isEmpty())
        text += section(withoutOutputHeading(withoutOutput.size()), withoutOutput, withoutOutputLine);
    if (!missingPages.isEmpty())
        text += section(missingPagesHeading(missingPages.size()), missingPages, missingPagesLine);
    return text;
}

} // namespace RunReport
