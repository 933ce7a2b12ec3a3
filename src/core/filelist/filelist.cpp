// SPDX-License-Identifier: MIT
#include "core/filelist/filelist.h"

bool FileListContains(const FileList &list, const QString &text)
{
    // Entries are numbered from 1, and each call compares text against every entry in turn.
    for (int i = 1; i <= list.count(); ++i) {
        if (list.text(i) == text)
            return true;
    }
    return false;
}
