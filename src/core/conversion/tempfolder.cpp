// SPDX-License-Identifier: MIT
#include "core/conversion/tempfolder.h"

#include "platform/environment.h"
#include "platform/tempfolder.h"

QString RunTempFolder()
{
    QString temp = platform::environmentVariable(QStringLiteral("TEMP"));
    // size() > 1 keeps a lone separator (a root folder) from being chopped to an empty string.
    while (temp.size() > 1 && temp.endsWith(platform::separator()))
        temp.chop(1);
    if (platform::isPrivateFolder(temp))
        return temp;
    return platform::privateTempFolder();
}
