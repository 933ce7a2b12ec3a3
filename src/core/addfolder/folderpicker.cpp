// SPDX-License-Identifier: MIT
#include "core/addfolder/folderpicker.h"

#include "platform/environment.h"
#include "platform/prompts.h"

namespace AddFolder {
namespace {

bool isRoot(const QString &folder)
{
    const QChar sep = platform::separator();
    // A lone separator is a root.
    if (folder == QString(sep))
        return true;
    // A drive root such as C:\ keeps its separator.
    return folder.size() == 3 && folder[1] == QLatin1Char(':') && folder[2] == sep;
}

} // namespace

QString BrowseForFolder(platform::Prompts &prompts, const QString &prompt, const QString &startFolder)
{
    QString folder = prompts.browseForFolder(prompt, startFolder);
    // Strips every trailing separator except a root's: "/home/a//" becomes "/home/a" and "C:\"
    // stays. size() > 1 keeps a lone separator, and a cancelled "" is returned as it is.
    while (folder.size() > 1 && folder.endsWith(platform::separator()) && !isRoot(folder))
        folder.chop(1);
    return folder;
}

} // namespace AddFolder
