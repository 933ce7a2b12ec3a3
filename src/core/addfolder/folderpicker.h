// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace platform {
class Prompts;
}

namespace AddFolder {

// Shows the folder picker with prompt, opened on startFolder (the default selection when it
// is empty or missing). Returns the chosen folder (a root with its separator, any other
// folder without a trailing one), or "" when the user cancels.
QString BrowseForFolder(platform::Prompts &prompts, const QString &prompt, const QString &startFolder);

} // namespace AddFolder
