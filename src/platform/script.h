// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace platform {

// The command interpreter that runs the conversion's two-line scripts (/bin/sh on POSIX,
// cmd.exe on Windows).

// text as one literal argument for the interpreter: nothing in it (quotes, "$", backquotes,
// backslashes, newlines, "%", ";", "&", a leading "-") is interpreted.
QString quoteForInterpreter(const QString &text);

// The script line that deletes the file at path (DEL "..." on Windows, rm -f -- '...' here).
QString deleteFileCommand(const QString &path);

// What follows a command to send its standard output, or its error output, to the file at
// path (replacing the file).
QString outputTo(const QString &path);
QString errorsTo(const QString &path);

} // namespace platform
