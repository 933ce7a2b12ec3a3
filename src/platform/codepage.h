// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The system's code page. On Windows this is the ANSI code page; on POSIX it is UTF-8,
// which holds every character.

// Text as bytes in the system code page.
QByteArray toCodePage(const QString &text);

// Bytes in the system code page as text.
QString fromCodePage(const QByteArray &bytes);

// True when the file system's encoding can carry every character of name unchanged.
bool fileSystemCanCarry(const QString &name);

} // namespace platform
