// SPDX-License-Identifier: MIT
#pragma once

#include "core/errors/runtimeerror.h"

#include <QString>
#include <memory>
#include <optional>

namespace platform {
class ChildProcess;
class StopRequest;
} // namespace platform

// Starting helper programs and waiting for them.
namespace Shell32 {

// The error numbers of the shell's failures are offset from this base (the object-error base
// plus 1048).
inline constexpr qint64 ShellErrorBase = -2147220456;
// RunAndWait returns a start failure as its error number plus this value.
inline constexpr qint64 ObjectErrorBase = -2147221504;

// What ShellOpen did.
struct ShellOpenResult
{
    int code = 0; // the shell's result: above 32 started, 0 to 32 a failure code
    std::optional<RuntimeError> error; // the error a failure code stands for
    QString errorSource; // the program's name followed by ".GShell"
    std::unique_ptr<platform::ChildProcess> child; // the started process, when there is one
    int windowStyle = 0; // the style the start used
};

// The error that a shell failure code (0 to 32) stands for.
RuntimeError shellFailure(int code);

// Starts file through the shell. A file whose name holds ".EXE" (any case) always starts
// hidden. A failure is recorded in the result, never thrown.
ShellOpenResult ShellOpen(const QString &file, int windowStyle, const QString &parameters,
    const QString &folder, const QString &operation, quintptr ownerWindow);

// Starts file in folder and waits until that very process has ended, keeping the window
// responsive; returns its exit code. A style missing or outside 0 to 6 becomes 6 (also in
// the caller's variable). A start failure returns its error number offset by
// ObjectErrorBase (0 when that does not fit 32 bits) without waiting. With timeLimitMs >= 0
// a child still running after that long is ended together with what it started, and the
// "still running" code 259 is returned; so is a child still running when stop is requested.
int RunAndWait(const QString &file, std::optional<int> &windowStyle, const QString &folder,
    int timeLimitMs = -1, const platform::StopRequest *stop = nullptr);

} // namespace Shell32
