// SPDX-License-Identifier: MIT
#include "core/conversion/batchfiles.h"

#include "core/conversion/runfiles.h"
#include "platform/environment.h"
#include "platform/script.h"

namespace BatchFiles {
namespace {

// The last line of every script deletes the marker in the folder, so a marker that is still there
// means the tool line never got past its end.
QString markerLine(const QString &tempFolder)
{
    return platform::deleteFileCommand(RunFiles::marker(tempFolder));
}

QString converter(const QString &tempFolder)
{
    return platform::quoteForInterpreter(RunFiles::helper(tempFolder, u"nconvert.exe"));
}

} // namespace

// Each option string starts and ends with a space so it can sit between other options: 80 gives
// true colours, 60 gives 256 colours, 30 gives 16, and 25 or below gives a halftoned black and
// white image.
QString QualityOptions(int sliderValue)
{
    if (sliderValue > 75)
        return QStringLiteral(" -truecolors ");
    if (sliderValue > 50)
        return QStringLiteral(" -colors 256 ");
    if (sliderValue > 25)
        return QStringLiteral(" -colors 16 ");
    return QStringLiteral(" -binary halft45 ");
}

QString splitScript(const QString &tempFolder, const QString &tempCopy)
{
    return platform::quoteForInterpreter(RunFiles::helper(tempFolder, u"tiffsplit.exe")) + QLatin1Char(' ')
        + platform::quoteForInterpreter(tempCopy) + QStringLiteral(" kestrova") + platform::lineEnd()
        + markerLine(tempFolder);
}

QString convertScript(const QString &tempFolder, const QString &qualityOptions, const QString &input,
    int page, const QString &profileFile, int profilePage)
{
    QString line = converter(tempFolder) + QStringLiteral(" -out bmp ") + qualityOptions;
    // With page 0 or below, no -page is written and the converter takes its first page.
    if (page > 0)
        line += QStringLiteral("-page %1 ").arg(page);
    // The profile options come only with a profile file, and -icc-page then always follows.
    if (!profileFile.isEmpty())
        line += QStringLiteral("-icc-from ") + platform::quoteForInterpreter(profileFile)
            + QStringLiteral(" -icc-page %1 ").arg(profilePage);
    // The input is quoted last, and its error output is appended to the converter's error file.
    line += platform::quoteForInterpreter(input) + platform::errorsTo(RunFiles::converterErrors(tempFolder));
    return line + platform::lineEnd() + markerLine(tempFolder);
}

QString countScript(const QString &tempFolder, const QString &input)
{
    // The page count goes to its own file, kept apart from the error output so that the two can be
    // read separately.
    return converter(tempFolder) + QStringLiteral(" -count-pages ") + platform::quoteForInterpreter(input)
        + platform::outputTo(RunFiles::pageCountOutput(tempFolder))
        + platform::errorsTo(RunFiles::converterErrors(tempFolder)) + platform::lineEnd()
        + markerLine(tempFolder);
}

} // namespace BatchFiles
