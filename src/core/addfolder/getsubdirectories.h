// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace platform {
class Prompts;
}

namespace AddFolder {

// Folder paths, each ending in the separator, in the order the scanner found them.
using FolderCollection = QStringList;

// True when a folder name holds a character the scanner refuses: a control character (codes
// below 32, or 127 to 159) or "?", which also stands for a character the file system's
// encoding could not give back.
bool NameHasBadChars(const QString &name);

// Appends to folders every folder below its entries, level by level (breadth-first; the
// subfolders of one folder in name order), when recurse is true; only the direct subfolders
// otherwise. Skips names with bad characters or of 260 characters or more, and hidden system
// folders with everything below them. Each real folder is listed once: a link back into the
// tree, or to a folder already listed, is not followed. A folder that cannot be listed
// (permission denied, vanished) is taken out of folders without a word; other failures are
// reported and the scan goes on.
void GetSubDirectories2016(FolderCollection &folders, bool recurse, platform::Prompts &prompts);

} // namespace AddFolder
