// SPDX-License-Identifier: MIT
#pragma once

#include "platform/stoprequest.h"

#include <QString>
#include <memory>

namespace platform {

// A child process started by startProgram. Owning it does not keep the child alive: the
// destructor neither waits for nor ends it.
class ChildProcess
{
public:
    virtual ~ChildProcess() = default;

    // The exit code the design calls "still running".
    static constexpr int StillRunning = 259;

    // Waits until the child has ended, letting window events run meanwhile; wakes as soon
    // as the child ends, or as soon as stop (when given) is requested. timeoutMs < 0 waits
    // without limit. Returns true when it ended.
    virtual bool waitForExit(int timeoutMs, const StopRequest *stop = nullptr) = 0;
    // The exit code, StillRunning while the child runs, 128 + signal after a crash.
    virtual int exitCode() const = 0;
    // Ends the child and everything it started.
    virtual void terminate() = 0;
};

// The outcome of startProgram, in the shell's terms: code above 32 means started (and child
// is set); 0 to 32 are the shell's failure codes (2 file not found, 3 path not found,
// 5 access denied, 11 invalid executable, 31 no association).
struct StartResult
{
    int code = 0;
    std::unique_ptr<ChildProcess> child;
};

// Starts file the way the desktop shell opens it: a script (.bat, .cmd, .sh) through the
// command interpreter, an executable directly; anything else has no association. parameters
// are split into arguments without any shell expansion; folder, when not empty, is the
// working folder. windowStyle is the shell's show code (console children have no window
// on POSIX, so it is accepted and ignored there).
StartResult startProgram(
    const QString &file, const QString &parameters, const QString &folder, int windowStyle);

} // namespace platform
