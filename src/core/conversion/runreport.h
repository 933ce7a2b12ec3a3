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

// "Done.", then the files that gave no BMP at all and the files that gave some but fewer than
// their pages, each as one line with its reason.
QString doneText(const QList<FileShortfall> &withoutOutput, const QList<FileShortfall> &missingPages);

} // namespace RunReport
