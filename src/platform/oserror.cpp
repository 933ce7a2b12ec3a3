// SPDX-License-Identifier: MIT
#include "platform/oserror.h"

namespace platform {

// Only the listed numbers have texts of their own. Any other number, including 0 and negatives,
// gets the generic text, so 12 yields "Application-defined or object-defined error". The shell's
// failures in Shell32 carry their own texts and do not come through here.
QString runtimeErrorText(int number)
{
    switch (number) {
    case 5:
        return QStringLiteral("Invalid procedure call or argument");
    case 6:
        return QStringLiteral("Overflow");
    case 7:
        return QStringLiteral("Out of memory");
    case 9:
        return QStringLiteral("Subscript out of range");
    case 11:
        return QStringLiteral("Division by zero");
    case 13:
        return QStringLiteral("Type mismatch");
    case 48:
        return QStringLiteral("Error in loading DLL");
    case 51:
        return QStringLiteral("Internal error");
    case 52:
        return QStringLiteral("Bad file name or number");
    case 53:
        return QStringLiteral("File not found");
    case 54:
        return QStringLiteral("Bad file mode");
    case 55:
        return QStringLiteral("File already open");
    case 57:
        return QStringLiteral("Device I/O error");
    case 58:
        return QStringLiteral("File already exists");
    case 61:
        return QStringLiteral("Disk full");
    case 62:
        return QStringLiteral("Input past end of file");
    case 67:
        return QStringLiteral("Too many files");
    case 68:
        return QStringLiteral("Device unavailable");
    case 70:
        return QStringLiteral("Permission denied");
    case 71:
        return QStringLiteral("Disk not ready");
    case 74:
        return QStringLiteral("Can't rename with different drive");
    case 75:
        return QStringLiteral("Path/file access error");
    case 76:
        return QStringLiteral("Path not found");
    case 91:
        return QStringLiteral("Object variable or With block variable not set");
    case 321:
        return QStringLiteral("Invalid file format");
    case 380:
        return QStringLiteral("Invalid property value");
    case 481:
        return QStringLiteral("Invalid picture");
    default:
        return QStringLiteral("Application-defined or object-defined error");
    }
}

// Number 0 gives the default OsError, whose failed() is false and whose description is empty,
// rather than the generic text. Any other number, known or not, gives a failed error whose
// description comes from runtimeErrorText.
OsError osError(int number)
{
    if (number == 0)
        return {};
    return OsError { number, runtimeErrorText(number) };
}

} // namespace platform
