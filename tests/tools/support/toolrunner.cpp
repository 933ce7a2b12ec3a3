// SPDX-License-Identifier: MIT
#include "toolrunner.h"

#include "scratchdir.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// This is the process environment, passed on unchanged to the spawned program.
extern char **environ;

namespace wfctest {

std::string converterPath()
{
    const char *path = std::getenv("WRENFIELD_CONVERT");
    // An unset or empty variable throws; there is no fallback path.
    if (!path || !*path)
        throw std::runtime_error("WRENFIELD_CONVERT is not set");
    return path;
}

std::string tiffsplitPath()
{
    const char *path = std::getenv("WRENFIELD_TIFFSPLIT");
    if (!path || !*path)
        throw std::runtime_error("WRENFIELD_TIFFSPLIT is not set");
    return path;
}

ToolResult runConverter(const std::vector<std::string> &args)
{
    return runProgram(converterPath(), args);
}

ToolResult runProgram(const std::string &program, const std::vector<std::string> &args)
{
    // The folder holds the captured output files and is removed when runProgram returns, after
    // they are read.
    ScratchDir capture;
    const std::string outPath = capture.file("out");
    const std::string errPath = capture.file("err");
    std::vector<std::string> argv = { program };
    argv.insert(argv.end(), args.begin(), args.end());
    // These point into the strings of argv, which must outlive the spawn. The list ends with
    // nullptr, as the exec family requires.
    std::vector<char *> pointers;
    for (std::string &arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so a program that reads it gets end of file instead of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Output goes to files rather than pipes, so the child cannot block on a full pipe while this
    // process waits.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawn does no PATH search, so program must be a path.
    const int spawned = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    // The wait is repeated until it reports the child.
    while (waitpid(pid, &status, 0) < 0) { }
    ToolResult result;
    // A child ended by a signal has no exit status and gets -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The files are read only after the child has exited, so they are complete.
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

} // namespace wfctest
