// SPDX-License-Identifier: MIT
#include "core/main/fileutils.h"

#include "core/errors/runtimeerror.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/events.h"
#include "platform/filesystem.h"

#include <algorithm>

namespace Main {

namespace {

// On POSIX the root is a single separator and there is no network prefix to keep.
QString nativeLeadingPrefix()
{
    const QChar sep = platform::separator();
    return sep == QLatin1Char('\\') ? QStringLiteral("\\\\") : QString(sep);
}

// prefix, then text with every doubled separator replaced by one, in one pass from left to
// right. Built in a string of the right size from the start: a list of 100,000 paths would
// keep the slack of a string that grew.
QString collapseDoubles(QStringView text, QChar separator, const QString &prefix = {})
{
    QString result;
    result.reserve(prefix.size() + text.size());
    result += prefix;
    for (qsizetype i = 0; i < text.size(); ++i) {
        result.append(text[i]);
        if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator)
            ++i;
    }
    return result;
}

} // namespace

bool FileExists(const QString &path)
{
    return platform::fileTimeReadable(path);
}

bool FileCanOpen(const QString &path)
{
    // Wildcards are patterns to the system's open call, never a file.
    if (path.contains(QLatin1Char('*')) || path.contains(QLatin1Char('?')))
        return false;
    return platform::isRegularFile(path);
}

std::optional<bool> FolderExists(const QString &path)
{
    const std::optional<int> attributes = platform::fileAttributes(path);
    if (!attributes)
        return std::nullopt;
    return (*attributes & platform::Attribute::Directory) != 0;
}

QString folderPartWith(const QString &path, QChar separator)
{
    const qsizetype last = path.lastIndexOf(separator);
    return last < 0 ? QString() : path.left(last + 1);
}

QString fileNamePartWith(const QString &path, QChar separator)
{
    return path.mid(path.lastIndexOf(separator) + 1);
}

QString FolderPart(const QString &path)
{
    return folderPartWith(path, platform::separator());
}

QString FileNamePart(const QString &path)
{
    return fileNamePartWith(path, platform::separator());
}

QString StripExtension(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot >= 1 ? path.left(dot) : path;
}

QString cleanPathWith(const QString &path, QChar separator, const QString &leadingPrefix)
{
    if (!path.startsWith(separator))
        return collapseDoubles(path, separator);
    qsizetype first = 1;
    while (first < path.size() && path[first] == separator)
        ++first;
    return collapseDoubles(QStringView(path).mid(first), separator, leadingPrefix);
}

QString CleanPath(const QString &path)
{
    return cleanPathWith(path, platform::separator(), nativeLeadingPrefix());
}

namespace {

bool sameLetter(QChar a, QChar b)
{
    return a == b || a.toCaseFolded() == b.toCaseFolded();
}

// "*" and "?" wildcards, letters compared without case, over name[0, nameEnd).
bool wildcardMatch(QStringView name, QStringView pattern)
{
    qsizetype ni = 0;
    qsizetype pi = 0;
    qsizetype starP = -1;
    qsizetype starN = 0;
    while (ni < name.size()) {
        if (pi < pattern.size() && pattern[pi] != QLatin1Char('*')
            && (pattern[pi] == QLatin1Char('?') || sameLetter(pattern[pi], name[ni]))) {
            ++ni;
            ++pi;
        } else if (pi < pattern.size() && pattern[pi] == QLatin1Char('*')) {
            starP = pi++;
            starN = ni;
        } else if (starP >= 0) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < pattern.size() && pattern[pi] == QLatin1Char('*'))
        ++pi;
    return pi == pattern.size();
}

} // namespace

bool matchesPattern(const QString &name, const QString &pattern)
{
    // "*.*" is the classic spelling of "every file", names without a dot included.
    if (pattern == QStringLiteral("*.*"))
        return true;
    if (wildcardMatch(name, pattern))
        return true;
    // Windows also matches a file's short name, whose extension is the first three letters of
    // a longer one: "*.tif" finds scan.tiff and "*.htm" page.html. Users rely on that (the
    // folder adder's default "tif" must find their .tiff files), so every platform does it.
    const qsizetype patternDot = pattern.lastIndexOf(QLatin1Char('.'));
    if (patternDot < 0 || pattern.size() - patternDot - 1 != 3)
        return false;
    const qsizetype nameDot = name.lastIndexOf(QLatin1Char('.'));
    if (nameDot < 0 || name.size() - nameDot - 1 <= 3)
        return false;
    return wildcardMatch(QStringView(name).left(nameDot + 4), pattern);
}

bool nameLessThan(const QString &a, const QString &b)
{
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
}

QStringList ListFiles(const QString &folder, const QString &pattern)
{
    QString base = folder;
    if (!base.endsWith(platform::separator()))
        base += platform::separator();
    const platform::Listing listing = platform::listFileNames(base);
    if (listing.folderMissing)
        return {};
    if (listing.error.failed()) {
        // A folder we may not read, or whose name the system refuses, simply has no files
        // for us; anything else is a failure of the lookup itself.
        if (listing.error.number == 70 || listing.error.number == 52)
            return {};
        throw RuntimeError::fromOs(listing.error);
    }
    // The listing holds only what opens as a file; a name holding a wildcard never does.
    QStringList names;
    for (const QString &name : listing.names) {
        if (matchesPattern(name, pattern) && !name.contains(QLatin1Char('*'))
            && !name.contains(QLatin1Char('?')))
            names.append(name);
    }
    // The system lists a folder in no useful order; pages must come back in page order.
    std::sort(names.begin(), names.end(), nameLessThan);
    return names;
}

void RemoveFile(const QString &path)
{
    platform::pumpEvents();
    platform::deleteFile(path);
}

bool CopyFileChecked(const QString &source, const QString &target)
{
    if (source.trimmed().isEmpty() || target.trimmed().isEmpty())
        return false;
    const QString s = CleanPath(source);
    const QString t = CleanPath(target);
    if (!FileCanOpen(s) || FolderExists(FolderPart(t)) != true)
        return false;
    return !platform::copyFileAtomically(s, t).failed();
}

QByteArray ReadFileBytes(const QString &path, qint64 limit)
{
    QByteArray bytes;
    const platform::OsError error = platform::readFile(path, limit, bytes);
    if (error.failed())
        throw RuntimeError::fromOs(error);
    return bytes;
}

void WriteTextFile(const QString &text, const QString &path)
{
    const platform::OsError error
        = platform::writeFile(path, platform::toCodePage(text + platform::lineEnd()));
    if (error.failed())
        throw RuntimeError::fromOs(error);
}

} // namespace Main
