// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

// The box that ends a conversion run.
namespace RunReport {

// A source file that gave fewer BMP files than it has pages, and why.
struct FileShortfall
{
    QString path; // the entry as the list shows it
    int written = 0; // the BMP files it gave
    int pages = 0; // the pages it has, 0 when nobody could tell
    QString reason; // a few words: what the run saw go wrong first
};

// The most files each section of the box names; the rest are counted.
inline constexpr int MaxNamedFiles = 10;

// The heading of the files that gave no BMP at all ("2 files produced no BMP file:"), and the
// line that names one of them with its reason.
QString withoutOutputHeading(qsizetype count);
QString withoutOutputLine(const FileShortfall &file);
// The heading of the files that gave some BMP files but fewer than their pages, and the line
// that names one of them: "path (written of pages): reason".
QString missingPagesHeading(qsizetype count);
QString missingPagesLine(const FileShortfall &file);

// "Done.", then the files that gave no BMP at all and the files that gave some but fewer than
// their pages, each as one line with its reason.
QString doneText(const QList<FileShortfall> &withoutOutput, const QList<FileShortfall> &missingPages);

} // namespace RunReport
