// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Small path and file services shared by the whole program. None shows a message; all but
// ListFiles and WriteTextFile absorb every failure and answer false, empty or nothing.
// Paths use the platform's separator.
namespace Main {

// True when the path's time of last change can be read (an existing file or folder).
bool FileExists(const QString &path);
// True when path is an existing regular file; a folder, a device, a FIFO, a missing file
// or a path holding "*" or "?" answers false, at once.
bool FileCanOpen(const QString &path);
// True for a folder, false for anything else that exists, nothing when the path cannot be
// examined. Callers test for true.
std::optional<bool> FolderExists(const QString &path);
// The text up to and including the last separator; "" when there is none.
QString FolderPart(const QString &path);
// The text after the last separator; the whole text when there is none.
QString FileNamePart(const QString &path);
// The text before the last ".", when that "." is not the first character.
QString StripExtension(const QString &path);
// Collapses doubled separators; a leading run of separators keeps its meaning (a network
// prefix on Windows, the root on POSIX).
QString CleanPath(const QString &path);
// The names (no folder) of the files in folder that match the wildcard pattern ("*", "?",
// case-insensitive, "*.*" for all), sorted as Windows sorts names. A missing or unreadable
// folder gives no names; a failure of the lookup itself throws RuntimeError.
QStringList ListFiles(const QString &folder, const QString &pattern);
// Deletes a file, letting window events run first; failures are ignored.
void RemoveFile(const QString &path);
// Copies source over target when source is a file and target's folder exists. The target
// is either the complete copy or unchanged. Returns true when the copy was made.
bool CopyFileChecked(const QString &source, const QString &target);
// The bytes of the file at path, at most limit of them. Throws RuntimeError when it cannot be
// read or is larger.
QByteArray ReadFileBytes(const QString &path, qint64 limit);
// Writes text and a line end to path in the system code page, replacing the file. Throws
// RuntimeError when the file cannot be written.
void WriteTextFile(const QString &text, const QString &path);

// The rules behind the functions above, for any separator.
QString cleanPathWith(const QString &path, QChar separator, const QString &leadingPrefix);
QString folderPartWith(const QString &path, QChar separator);
QString fileNamePartWith(const QString &path, QChar separator);
// True when name matches a wildcard pattern the way the Windows directory lookup matches it.
bool matchesPattern(const QString &name, const QString &pattern);
// Orders names as the Windows file system lists them: case-insensitive, then ordinal.
bool nameLessThan(const QString &a, const QString &b);

} // namespace Main
