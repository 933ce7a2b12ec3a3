// SPDX-License-Identifier: MIT
#pragma once

#include "platform/oserror.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// File attributes as the design tests them (the Windows bit values). On POSIX: Directory for
// folders, Hidden for names starting with ".", ReadOnly when the owner has no write bit,
// Archive on regular files, Alias on symbolic links; System is never set.
namespace Attribute {
inline constexpr int ReadOnly = 1;
inline constexpr int Hidden = 2;
inline constexpr int System = 4;
inline constexpr int Directory = 16;
inline constexpr int Archive = 32;
inline constexpr int Alias = 1024;
} // namespace Attribute

// The attribute bits of path, or nothing when the path cannot be examined.
std::optional<int> fileAttributes(const QString &path);

// True when the path's time of last change can be read (it exists, file or folder).
bool fileTimeReadable(const QString &path);

// True when path names an existing regular file (following links). Never blocks: FIFOs,
// sockets and devices answer false at once.
bool isRegularFile(const QString &path);

// Whether path opens for reading as a regular file; the failure when it does not (53 file
// not found, 70 permission denied, 75 for a folder, a device or a FIFO, ...). Never blocks.
OsError readableFile(const QString &path);

// The real folder a path leads to, after links: two paths with equal identities are the
// same folder.
struct FolderIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const FolderIdentity &, const FolderIdentity &) = default;
};
inline size_t qHash(const FolderIdentity &id, size_t seed = 0)
{
    return ::qHash(id.device, seed) ^ ::qHash(id.inode, seed * 31 + 7);
}

// The names of the regular files of folder (links to regular files included; no folders,
// devices, FIFOs or dangling links), in no particular order. Each entry is looked at relative
// to the open folder, and only when the folder's own record does not say what it is.
struct Listing
{
    QStringList names;
    // For a listing of folders: the real folder each name leads to, in the order of names.
    QList<FolderIdentity> identities;
    OsError error; // failed when the folder itself could not be read
    bool folderMissing = false; // the folder does not exist (not an error for the lookup)
};
Listing listFileNames(const QString &folder);

// The names of the entries of folder that are folders (links to folders included), in no
// particular order. A name whose bytes are not text in the file system's encoding comes back
// with "?" for the characters that cannot be read, as the Windows ANSI calls give it.
Listing listFolderNames(const QString &folder);

// The identity of the folder at path, or nothing when path is not a folder we can examine.
std::optional<FolderIdentity> folderIdentity(const QString &path);

// True when path names the root of a tree of folders ("/" on POSIX; a drive root on Windows).
bool isRootFolder(const QString &path);

// Deletes the file at path. Folders are never deleted.
OsError deleteFile(const QString &path);

// Gives the file at existing a second name, newPath (a hard link: one file, two names). Fails
// when newPath exists or the file system cannot do it.
OsError linkFile(const QString &existing, const QString &newPath);

// Removes the folder at path when it is empty (and not a link); fails and leaves it otherwise.
OsError removeEmptyFolder(const QString &path);

// Copies source to target so that target is either the complete copy or left as it was:
// the bytes go to a temporary file beside target, which is then renamed over it.
OsError copyFileAtomically(const QString &source, const QString &target);

// Renames source to target, replacing target atomically. Fails (number 74) when the two
// lie on different file systems.
OsError renameFile(const QString &source, const QString &target);

// Reads the whole of the regular file at path into bytes; fails (number 7) when it holds more
// than limit bytes. Never waits on a FIFO or device planted under the name.
OsError readFile(const QString &path, qint64 limit, QByteArray &bytes);

// Creates or replaces path with bytes (not atomically: for the run's own scratch files).
OsError writeFile(const QString &path, const QByteArray &bytes);

// Makes path a regular file holding exactly bytes, executable by its owner only. A file that
// already is one is left alone; anything else under the name (other bytes, another mode, a
// link, a half-written file) is replaced atomically by a new file renamed over it.
OsError installExecutable(const QString &path, const QByteArray &bytes);

} // namespace platform
