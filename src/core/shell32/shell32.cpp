// SPDX-License-Identifier: MIT
#include "core/shell32/shell32.h"

#include "platform/environment.h"
#include "platform/process.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <limits>

namespace Shell32 {

// Codes 0 and 8 both become error 7, and the codes with their own case map to fixed runtime
// numbers. Codes 11, 27, 31 and any code without a case get ShellErrorBase plus the code. For
// example, 27 gives -2147220456 + 27 = -2147220429.
RuntimeError shellFailure(int code)
{
    // The sum always fits an int, because ShellErrorBase is above the int minimum and the codes
    // that reach here are small. The cast therefore keeps the value.
    const auto offset = [code](const char16_t *text) {
        return RuntimeError(static_cast<int>(ShellErrorBase + code), QString::fromUtf16(text));
    };
    switch (code) {
    case 0:
    case 8:
        return RuntimeError(7, QStringLiteral("Out of memory"));
    case 2:
        return RuntimeError(53, QStringLiteral("File not found"));
    case 3:
        return RuntimeError(76, QStringLiteral("Path not found"));
    case 5:
        return RuntimeError(75, QStringLiteral("Path/file access error"));
    case 11:
        return offset(u"The executable file is invalid or corrupt");
    case 26:
        return RuntimeError(75, QStringLiteral("A sharing violation occurred."));
    case 27:
        return offset(u"This file type does not have a valid file association.");
    case 28:
        return RuntimeError(286,
            QStringLiteral("The file could not be opened due to time out. "
                           "Please try again in a moment."));
    case 29:
        return RuntimeError(285,
            QStringLiteral("The file could not be opened because the DDE transaction "
                           "failed. Please try again in a moment."));
    case 30:
        return RuntimeError(285,
            QStringLiteral("The file could not be opened because the target application "
                           "is busy. Please try again in a moment."));
    case 31:
        return offset(u"No application is associated with this file type.");
    case 32:
        return RuntimeError(48, QStringLiteral("The specified dynamic-link library was not found."));
    // Codes such as 1, 4 or 12 land here and keep their own code in the offset number.
    default:
        // The doubled word is the text users have always seen.
        return offset(u"An error occurred occurred whilst trying to open or print the selected file.");
    }
}

ShellOpenResult ShellOpen(const QString &file, int windowStyle, const QString &parameters,
    const QString &folder, const QString &operation, quintptr ownerWindow)
{
    Q_UNUSED(operation); // "open" is the only verb the program uses
    Q_UNUSED(ownerWindow);
    // The test looks at the whole path, folder parts included, without regard to case. So
    // "/a.Exe.d/run" is started hidden as well.
    if (file.toUpper().contains(QStringLiteral(".EXE")))
        windowStyle = 0;

    ShellOpenResult result;
    platform::StartResult started;
    // Without parameters and folder, the style is always 1, even for an ".EXE" file that was just
    // set to 0. The result records the style that was actually used.
    if (!parameters.isEmpty() || !folder.isEmpty()) {
        started = platform::startProgram(file, parameters, folder, windowStyle);
        result.windowStyle = windowStyle;
    } else {
        started = platform::startProgram(file, QString(), QString(), 1);
        result.windowStyle = 1;
    }
    result.code = started.code;
    result.child = std::move(started.child);
    // Only 0 to 32 count as failure. Any other code, negative ones included, is treated as
    // started, and error stays empty.
    if (result.code >= 0 && result.code <= 32) {
        result.error = shellFailure(result.code);
        // Without an application object, the executable's name cannot be asked for, so "wrenfield"
        // is used as the source instead.
        const QString program = QCoreApplication::instance()
            ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
            : QStringLiteral("wrenfield");
        result.errorSource = program + QStringLiteral(".GShell");
    }
    return result;
}

int RunAndWait(const QString &file, std::optional<int> &windowStyle, const QString &folder, int timeLimitMs,
    const platform::StopRequest *stop)
{
    // The optional is passed by reference, so the caller's variable also holds 6 afterwards.
    if (!windowStyle || *windowStyle < 0 || *windowStyle > 6)
        windowStyle = 6;
    ShellOpenResult opened = ShellOpen(file, *windowStyle, QString(), folder, QStringLiteral("open"), 0);
    if (opened.error) {
        // The sum is formed in 64 bits. Error 53 gives 53 - 2147221504 = -2147221451, which fits.
        // A shell-offset error such as -2147220429 gives -4294441933, which is below the int
        // range, so 0 is returned.
        const qint64 value = opened.error->number() + ObjectErrorBase;
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            return 0;
        return static_cast<int>(value);
    }
    // A start that reports no failure but yields no child has nothing to wait on, so 0 is
    // returned.
    if (!opened.child)
        return 0;
    // The wait wakes the moment the child ends; window events run meanwhile.
    if (!opened.child->waitForExit(timeLimitMs, stop)) {
        // A timeout or a stop request both end the child before the still-running code is
        // returned, so no child outlives the call.
        opened.child->terminate();
        return platform::ChildProcess::StillRunning;
    }
    return opened.child->exitCode();
}

} // namespace Shell32
