// SPDX-License-Identifier: MIT
#include "core/conversion/runfiles.h"

#include "platform/environment.h"

namespace RunFiles {

QString inTemp(const QString &tempFolder, const QString &name)
{
    // Exactly one separator goes between T and name whatever either holds, so a T that already
    // ends in a separator would give two in a row.
    return tempFolder + platform::separator() + name;
}

QString helper(const QString &tempFolder, const char16_t *fileName)
{
    return inTemp(tempFolder, QString::fromUtf16(fileName));
}

QString marker(const QString &tempFolder)
{
    // The marker, page count, error output and lock share one stem and differ only in extension,
    // so a folder holds one of each.
    return inTemp(tempFolder, QStringLiteral("Plover_kestrova.tmp"));
}

QString splitBatch(const QString &tempFolder)
{
    return inTemp(tempFolder, QStringLiteral("tiffsplit.bat"));
}

QString convertBatch(const QString &tempFolder)
{
    return inTemp(tempFolder, QStringLiteral("nconvert.bat"));
}

QString pageCountOutput(const QString &tempFolder)
{
    return inTemp(tempFolder, QStringLiteral("Plover_kestrova.pages"));
}

QString converterErrors(const QString &tempFolder)
{
    return inTemp(tempFolder, QStringLiteral("Plover_kestrova.err"));
}

QString lock(const QString &tempFolder)
{
    return inTemp(tempFolder, QStringLiteral("Plover_kestrova.lock"));
}

// n is written in decimal without padding, so job 1 and job 12 differ only in their trailing
// digits.
QString jobFolder(const QString &tempFolder, int n)
{
    return inTemp(tempFolder, QStringLiteral("Plover_kestrova_job%1").arg(n));
}

// Unlike the other functions here, this returns a bare name pattern with no folder in front of it.
QString pagePattern()
{
    return QStringLiteral("kestrova*.tif");
}

} // namespace RunFiles
