// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The names of the files that a conversion run owns in its temporary folder T.
namespace RunFiles {

// T joined with name by the platform's separator.
QString inTemp(const QString &tempFolder, const QString &name);
// A helper program in T.
QString helper(const QString &tempFolder, const char16_t *fileName);
// The marker whose disappearance says a script has finished.
QString marker(const QString &tempFolder);
// The split and convert scripts.
QString splitBatch(const QString &tempFolder);
QString convertBatch(const QString &tempFolder);
// Where the convert script puts the converter's answer to a page count, and its error
// output (the one-line reason of a refusal).
QString pageCountOutput(const QString &tempFolder);
QString converterErrors(const QString &tempFolder);
// The lock that keeps two runs from sharing T at the same time.
QString lock(const QString &tempFolder);
// The working folder of a batch's job number n (from 1), inside T: a run folder of its own.
QString jobFolder(const QString &tempFolder, int n);
// The name pattern of the page files that tiffsplit writes.
QString pagePattern();

} // namespace RunFiles
