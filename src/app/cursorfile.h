// SPDX-License-Identifier: MIT
#pragma once

#include <QCursor>
#include <QString>
#include <optional>

// Reads a Windows cursor (.cur) or icon (.ico) file as a pointer. A cursor's hot spot comes
// from its header (Qt's reader gives the picture only); an icon's is its centre. Nothing when
// the file cannot be read or holds no picture.
std::optional<QCursor> loadCursorFile(const QString &path);
