// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class ErrorTrap;
namespace Helpers {
class HelperSource;
}

// The folder a conversion run works in: the helpers, the scripts and the files the scripts
// leave. The window's run uses its temporary folder T; each job of a batch has a folder of its
// own. One run at a time uses a folder (the caller holds its lock).
namespace RunFolder {

// Makes folder ready for a run: every helper written from helpers exactly as carried, and
// the scripts and answers that a run ended mid-way left there removed. Steps 130 to 149.
void prepare(ErrorTrap &trap, Helpers::HelperSource &helpers, const QString &folder);

// Removes from folder the helpers, the scripts and the answers of the run. Steps 288 to 301.
void clear(ErrorTrap &trap, const QString &folder);

} // namespace RunFolder
