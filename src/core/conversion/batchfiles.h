// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The two-line scripts of the conversion run. Each holds the tool line and then the line that
// deletes the marker file, which tells the run that the tool has finished. Every path is
// quoted for the interpreter, so no file name can break a script or run anything.
namespace BatchFiles {

// The colour option that the converter gets for a slider position (0 to 100).
QString QualityOptions(int sliderValue);

// The split script: tiffsplit cuts tempCopy into pages named "kestrova..." in the working
// folder.
QString splitScript(const QString &tempFolder, const QString &tempCopy);

// The convert script: the converter turns input (page 1, or page when it is above 0) into a
// BMP beside it. Its error output, the reason of a refusal, goes to the converter's error
// file in T. A page file of the split has lost its ICC profile: profileFile and profilePage
// (when profileFile is not empty) name the file and page that hold it.
QString convertScript(const QString &tempFolder, const QString &qualityOptions, const QString &input,
    int page = 0, const QString &profileFile = QString(), int profilePage = 1);

// The count script: the converter writes the number of pages of input to the page-count file
// in T, and its error output to the converter's error file.
QString countScript(const QString &tempFolder, const QString &input);

} // namespace BatchFiles
