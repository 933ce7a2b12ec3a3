// SPDX-License-Identifier: MIT
#pragma once

#include "commandline.h"

// `wrenfield --convert`: the conversion run without a window, for terminals, scripts and batch
// engines. Builds the list from the paths as a drop would (folders by the extension), converts
// it with up to the asked number of jobs at a time, shows progress and a summary on error
// output. Makes no QApplication, so it needs no display; reads and writes no setting.
namespace ConvertCommand {

// Exit codes that never change value: scripts test them.
enum ExitCode {
    AllConverted = 0, // every file gave every page (or there was nothing to convert)
    SomeFellShort = 1, // a file produced nothing or lost pages
    Misuse = 2, // a wrong option, or an output folder that does not exist
    Interrupted = 130, // SIGINT or SIGTERM (128 + SIGINT, as shells report Ctrl+C)
};

// Runs the conversion and returns the exit code. programPath is argv[0].
int run(const CommandLine::Request &request, char *programPath);

} // namespace ConvertCommand
