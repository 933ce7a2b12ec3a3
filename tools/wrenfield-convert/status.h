// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <utility>

namespace wfc {

// The converter's exit codes, one per failure class. The app maps them back to its own error
// codes, so their values never change (see docs/helper-contract.md).
enum class ExitCode : int {
    Ok = 0, // the BMP was written
    Internal = 1, // out of memory or an unexpected internal fault
    Usage = 2, // bad command line
    CannotOpen = 3, // input missing, unreadable, not a regular file, not a TIFF, or no such page
    Undecodable = 4, // the page uses a layout we cannot decode, or its data is corrupt
    TooLarge = 5, // the BMP would exceed the format's limits, or the page our memory limits
    CannotWrite = 6, // the BMP could not be created, written or renamed into place
};

// The outcome of a step: success, or the failure class with a one-line reason.
class [[nodiscard]] Status
{
public:
    Status() = default;
    Status(ExitCode code, std::string reason)
        : m_code(code)
        , m_reason(std::move(reason))
    { }

    // True when the step succeeded.
    bool ok() const { return m_code == ExitCode::Ok; }
    // The failure class; ExitCode::Ok on success.
    ExitCode code() const { return m_code; }
    // The reason for the failure, empty on success.
    const std::string &reason() const { return m_reason; }

private:
    ExitCode m_code = ExitCode::Ok;
    std::string m_reason;
};

// Returns from the calling function when the expression yields a failure.
#define WFC_TRY(expr)                                                                                        \
    do {                                                                                                     \
        if (::wfc::Status wfcStatus_ = (expr); !wfcStatus_.ok())                                             \
            return wfcStatus_;                                                                               \
    } while (false)

} // namespace wfc
