// SPDX-License-Identifier: MIT
#include "core/addfolder/folderfiles.h"

#include "platform/filesystem.h"

namespace AddFolder {

namespace {
constexpr int HiddenArchive = 34;
}

bool isAddableFile(const QString &path)
{
    // Only a hidden file can have the value 34: other names need no look at the disk, which
    // keeps a folder of 100,000 files quick. A file that vanished since it was listed is not
    // taken.
    if (!Main::FileNamePart(path).startsWith(QLatin1Char('.')))
        return true;
    if (!Main::FileCanOpen(path))
        return false;
    const std::optional<int> attributes = platform::fileAttributes(path);
    return attributes && *attributes != HiddenArchive;
}

} // namespace AddFolder
