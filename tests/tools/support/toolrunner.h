// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace wfctest {

// How a run of the converter ended.
struct ToolResult
{
    int exitCode = -1; // -1 when it did not exit normally (a signal)
    std::string out;
    std::string err;
};

// The converter binary under test: the path given by the WRENFIELD_CONVERT environment
// variable, which CTest sets to the built target.
std::string converterPath();

// Runs the converter with `args` (argv[1] onwards) and waits for it.
ToolResult runConverter(const std::vector<std::string> &args);

// Runs any program, found by its path, the same way.
ToolResult runProgram(const std::string &program, const std::vector<std::string> &args);

// libtiff's tiffsplit, the one the app carries: the path in WRENFIELD_TIFFSPLIT.
std::string tiffsplitPath();

} // namespace wfctest
