// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace platform {

// True when path is a real folder (not a link) owned by the current user that no one else
// can write to. Programs found in such a folder can only have been put there by the user.
bool isPrivateFolder(const QString &path);

// Creates the folder path for the current user alone (mode 0700) when nothing is under the
// name. True when path is then a private folder, whoever made it.
bool makePrivateFolder(const QString &path);

// The current user's private folder inside the system's temporary folder, created (mode
// 0700) when missing. When the usual name is taken by someone else, a fresh folder with a
// random name is made instead. Returns "" only when no private folder can be made at all.
QString privateTempFolder();

} // namespace platform
