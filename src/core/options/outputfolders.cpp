// SPDX-License-Identifier: MIT
#include "core/options/outputfolders.h"

#include "platform/environment.h"

namespace OutputFolders {

QString SpecialFolderPath(int id)
{
    return id == 0 ? platform::desktopFolder() : QString();
}

QString DefaultOutputFolder()
{
    QString folder = SpecialFolderPath(0);
    // Many Linux accounts have no desktop folder; an output folder that does not exist would
    // make every first run refuse, so the home folder takes its place.
    if (folder.isEmpty())
        folder = platform::homeFolder();
    return folder.endsWith(platform::separator()) ? folder : folder + platform::separator();
}

} // namespace OutputFolders
