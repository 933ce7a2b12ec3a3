// SPDX-License-Identifier: MIT
#include "core/conversion/runreport.h"

#include <functional>

namespace RunReport {
namespace {

QString section(const QString &heading, const QList<FileShortfall> &files,
    const std::function<QString(const FileShortfall &)> &entry)
{
    QString text = QStringLiteral("\n\n") + heading;
    for (qsizetype i = 0; i < files.size() && i < MaxNamedFiles; ++i)
        text += QLatin1Char('\n') + entry(files[i]);
    if (files.size() > MaxNamedFiles)
        text += QStringLiteral("\n... and %1 more.").arg(files.size() - MaxNamedFiles);
    return text;
}

} // namespace

QString doneText(const QList<FileShortfall> &withoutOutput, const QList<FileShortfall> &missingPages)
{
    QString text = QStringLiteral("Done.");
    if (const qsizetype n = withoutOutput.size(); n > 0) {
        text += section(QStringLiteral("%1 %2 no BMP file:")
                            .arg(n)
                            .arg(n == 1 ? QStringLiteral("file produced") : QStringLiteral("files produced")),
            withoutOutput,
            [](const FileShortfall &file) { return file.path + QStringLiteral(": ") + file.reason; });
    }
    if (const qsizetype n = missingPages.size(); n > 0) {
        text += section(n == 1 ? QStringLiteral("1 file gave fewer BMP files than it has pages:")
                               : QStringLiteral("%1 files gave fewer BMP files than they have pages:").arg(n),
            missingPages, [](const FileShortfall &file) {
                return QStringLiteral("%1 (%2 of %3): %4")
                    .arg(file.path, QString::number(file.written), QString::number(file.pages), file.reason);
            });
    }
    return text;
}

} // namespace RunReport
