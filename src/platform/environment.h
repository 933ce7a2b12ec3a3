// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace platform {

// The value of an environment variable, empty when unset.
QString environmentVariable(const QString &name);

// The folder that holds the running executable, without a trailing separator.
QString programFolder();

// The user's desktop folder, or empty when it cannot be resolved (not configured or absent).
QString desktopFolder();

// The user's home folder.
QString homeFolder();

// The system's shared temporary folder (TMPDIR or /tmp on POSIX).
QString systemTempFolder();

// The folder separator of this platform.
QChar separator();

// The line end that text files of this platform use.
QString lineEnd();

} // namespace platform
