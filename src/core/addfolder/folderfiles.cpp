// SPDX-License-Identifier: MIT
#include "core/addfolder/folderfiles.h"

#include "platform/filesystem.h"

namespace AddFolder {

namespace {
constexpr int HiddenArchive = 34;
}

QString patternForExtension(QString extension)
{
    // A dot typed in front of the extension is what a user means anyway.
    while (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    return extension == QStringLiteral("*") ? QStringLiteral("*.*") : QStringLiteral("*.") + extension;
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

void addDroppedPaths(
    const QStringList &paths, const QString &pattern, ListAppender &out, platform::Prompts &prompts)
{
    QuietSteps steps;
    for (const QString &path : paths) {
        if (Main::FolderExists(path) != true) {
            out.add(path);
            continue;
        }
        // Each folder has a collection of its own, so its files are listed once.
        FolderCollection folders { path + platform::separator() };
        out.flush();
        GetSubDirectories2016(folders, true, prompts);
        addFolderFiles(steps, folders, pattern, out);
        out.breathe();
    }
}

} // namespace AddFolder
