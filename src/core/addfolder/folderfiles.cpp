// SPDX-License-Identifier: MIT
#include "core/addfolder/folderfiles.h"

#include "platform/filesystem.h"

namespace AddFolder {

namespace {
constexpr int HiddenArchive = 34;
}

bool isAddableFile(const QString &path)
{
    // A file that vanished since it was listed is simply not taken.
    if (!Main::FileCanOpen(path))
        return false;
    const std::optional<int> attributes = platform::fileAttributes(path);
    return attributes && *attributes != HiddenArchive;
}

} // namespace AddFolder
