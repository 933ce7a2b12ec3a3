// SPDX-License-Identifier: MIT
#include "platform/tempfolder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool isPrivateFolder(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    struct stat st
    {
    };
    // lstat rather than stat, so a symbolic link is judged as itself: S_ISDIR then fails even when
    // the link points at a directory.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // Mode 0755 passes; 0775 or 0757 fails on the group or other write bit.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool makePrivateFolder(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    // An existing entry is accepted here, so the ownership and mode test below decides.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(path);
}

QString privateTempFolder()
{
    const QString base = QDir::tempPath();
    const QString usual = base + QStringLiteral("/wrenfield-%1").arg(::geteuid());
    if (::mkdir(QFile::encodeName(usual).constData(), 0700) == 0 || errno == EEXIST) {
        if (isPrivateFolder(usual))
            return usual;
    }
    // Someone else holds the usual name (or it is a link): never use their folder.
    QByteArray pattern = QFile::encodeName(usual) + "-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return QFile::decodeName(pattern);
}

} // namespace platform
