// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace platform {

// A failure reported by the operating system, already translated into the runtime's error
// numbering (53 file not found, 76 path not found, 70 permission denied, 75 path/file access
// error, 61 disk full, ...) so that the logic above never sees a native error code.
struct OsError
{
    int number = 0; // 0 = success
    QString description; // the runtime's text for number

    bool failed() const { return number != 0; }
};

} // namespace platform

namespace platform {

// The runtime's text for an error number ("File not found" for 53, ...); a generic text for
// numbers without one of their own.
QString runtimeErrorText(int number);

// An OsError with number and its runtime text.
OsError osError(int number);

} // namespace platform
