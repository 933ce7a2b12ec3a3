// SPDX-License-Identifier: MIT
#include "platform/filesystem.h"

#include <QFile>
#include <QRandomGenerator>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The path as the bytes the kernel takes. A path with a NUL character cannot be passed to
// the system (it would silently name a shorter path), so it is refused.
bool nativePath(const QString &path, QByteArray &out)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    out = QFile::encodeName(path);
    return true;
}

QString parentOf(const QString &path)
{
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    if (cut < 0)
        return QStringLiteral(".");
    if (cut == 0)
        return QStringLiteral("/");
    return path.left(cut);
}

bool isDirectory(const QByteArray &native)
{
    struct stat st
    {
    };
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Translates errno after an operation on path into the runtime's numbering.
OsError fromErrno(int err, const QString &path)
{
    switch (err) {
    case 0:
        return {};
    case ENOENT: {
        QByteArray parent;
        if (nativePath(parentOf(path), parent) && isDirectory(parent))
            return osError(53);
        return osError(76);
    }
    case ENOTDIR:
        return osError(76);
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
        return osError(70);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return osError(61);
    case EMFILE:
    case ENFILE:
        return osError(67);
    case ENAMETOOLONG:
        return osError(52);
    case EEXIST:
        return osError(58);
    case EIO:
        return osError(57);
    case ENOMEM:
        return osError(7);
    default:
        return osError(75);
    }
}

class Fd
{
public:
    explicit Fd(int fd)
        : m_fd(fd)
    { }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor over to the caller, who closes it.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes now and reports the close's own failure (NFS reports write errors here).
    int close()
    {
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// Opens path for reading when it is a regular file; its status goes to st. O_NONBLOCK: a
// FIFO or device planted under the name must not make the open wait for a writer; a regular
// file's descriptor is made blocking again.
OsError openRegularFile(const QString &path, int &descriptor, struct stat &st)
{
    QByteArray native;
    if (!nativePath(path, native))
        return osError(53);
    Fd fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return fromErrno(errno, path);
    if (::fstat(fd.get(), &st) != 0)
        return fromErrno(errno, path);
    if (!S_ISREG(st.st_mode))
        return osError(75);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    descriptor = fd.release();
    return {};
}

// Writes all of bytes to fd; returns 0 or errno.
int writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// Copies everything from in to out; returns 0 or errno. The kernel copies by itself where it
// can (no trip through our memory, and a shared extent on file systems that have them).
int copyContents(int in, int out)
{
#ifdef __linux__
    for (bool first = true;; first = false) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t { 1 } << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            return 0;
        if (errno == EINTR)
            continue;
        // Not offered between these two files: copy by hand, from the start.
        if (!first || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP))
            return errno;
        break;
    }
#endif
    std::array<char, 256 * 1024> buffer {};
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        if (const int err = writeAll(out, buffer.data(), static_cast<size_t>(n)))
            return err;
    }
}

// Opens a new file beside target under a name nobody else uses, with the given permissions
// (less the umask). Returns the descriptor or -1 with errno set.
int createTemporaryBeside(const QString &target, QByteArray &tempName, mode_t mode = 0666)
{
    const QString folder = parentOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = folder
            + QStringLiteral("/.wrenfield-%1.tmp")
                  .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        tempName = QFile::encodeName(name);
        const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

std::optional<int> fileAttributes(const QString &path)
{
    QByteArray native;
    if (!nativePath(path, native))
        return std::nullopt;
    struct stat lst
    {
    };
    if (::lstat(native.constData(), &lst) != 0)
        return std::nullopt;

    int attributes = 0;
    struct stat st = lst;
    if (S_ISLNK(lst.st_mode)) {
        attributes |= Attribute::Alias;
        if (::stat(native.constData(), &st) != 0)
            return attributes; // a dangling link is only a link
    }
    if (S_ISDIR(st.st_mode))
        attributes |= Attribute::Directory;
    else if (S_ISREG(st.st_mode))
        attributes |= Attribute::Archive;
    if ((st.st_mode & S_IWUSR) == 0)
        attributes |= Attribute::ReadOnly;

    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QString name = trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.startsWith(QLatin1Char('.')) && name != QStringLiteral(".") && name != QStringLiteral(".."))
        attributes |= Attribute::Hidden;
    return attributes;
}

bool fileTimeReadable(const QString &path)
{
    QByteArray native;
    struct stat st
    {
    };
    return nativePath(path, native) && ::stat(native.constData(), &st) == 0;
}

bool isRegularFile(const QString &path)
{
    // stat() never opens the file, so a FIFO or a device cannot make this wait.
    QByteArray native;
    struct stat st
    {
    };
    return nativePath(path, native) && ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

OsError readableFile(const QString &path)
{
    int descriptor = -1;
    struct stat st
    {
    };
    const OsError error = openRegularFile(path, descriptor, st);
    if (!error.failed())
        ::close(descriptor);
    return error;
}

namespace {

// A name as the file system holds it, as text. Bytes that are not UTF-8 cannot name the file
// again once decoded, so they come back as "?", which no file name test lets through.
QString decodeEntryName(const char *name)
{
    const QString decoded = QFile::decodeName(name);
    if (QFile::encodeName(decoded) == name)
        return decoded;
    QString marked = decoded;
    marked.replace(QChar::ReplacementCharacter, QLatin1Char('?'));
    return marked.contains(QLatin1Char('?')) ? marked : marked + QLatin1Char('?');
}

enum class Kind { RegularFile, Folder };

// Lists folder, keeping the entries of one kind (after links).
Listing listEntries(const QString &folder, Kind wanted)
{
    Listing listing;
    QByteArray native;
    if (!nativePath(folder, native)) {
        listing.folderMissing = true;
        return listing;
    }
    DIR *dir = ::opendir(native.constData());
    if (!dir) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            listing.folderMissing = true;
        else
            listing.error = fromErrno(err, folder);
        return listing;
    }
    const int dirFd = ::dirfd(dir);
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            errno = 0;
            continue;
        }
        bool isFolder = entry->d_type == DT_DIR;
        bool isFile = entry->d_type == DT_REG;
        struct stat st
        {
        };
        bool examined = false;
        // Folders are looked at anyway (the scan needs to know which real folder each is);
        // files only when the folder's record does not say what they are.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN || (isFolder && wanted == Kind::Folder)) {
            examined = ::fstatat(dirFd, name, &st, 0) == 0;
            isFolder = examined && S_ISDIR(st.st_mode);
            isFile = examined && S_ISREG(st.st_mode);
        }
        if (wanted == Kind::Folder ? isFolder : isFile) {
            listing.names.append(decodeEntryName(name));
            if (wanted == Kind::Folder)
                listing.identities.append(
                    { static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino) });
        }
        errno = 0;
    }
    if (errno != 0)
        listing.error = fromErrno(errno, folder);
    ::closedir(dir);
    return listing;
}

} // namespace

Listing listFileNames(const QString &folder)
{
    return listEntries(folder, Kind::RegularFile);
}

Listing listFolderNames(const QString &folder)
{
    return listEntries(folder, Kind::Folder);
}

std::optional<FolderIdentity> folderIdentity(const QString &path)
{
    QByteArray native;
    struct stat st
    {
    };
    if (!nativePath(path, native) || ::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderIdentity { static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino) };
}

bool isRootFolder(const QString &path)
{
    return !path.isEmpty() && path.count(QLatin1Char('/')) == path.size();
}

OsError deleteFile(const QString &path)
{
    QByteArray native;
    if (!nativePath(path, native))
        return osError(53);
    if (::unlink(native.constData()) != 0)
        return fromErrno(errno, path);
    return {};
}

OsError linkFile(const QString &existing, const QString &newPath)
{
    QByteArray from;
    QByteArray to;
    if (!nativePath(existing, from))
        return osError(53);
    if (!nativePath(newPath, to))
        return osError(76);
    if (::link(from.constData(), to.constData()) != 0)
        return fromErrno(errno, newPath);
    return {};
}

OsError removeEmptyFolder(const QString &path)
{
    QByteArray native;
    if (!nativePath(path, native))
        return osError(76);
    if (::rmdir(native.constData()) != 0)
        return fromErrno(errno, path);
    return {};
}

OsError copyFileAtomically(const QString &source, const QString &target)
{
    QByteArray nativeTarget;
    if (!nativePath(target, nativeTarget))
        return osError(76);
    // Should the source have been swapped for a FIFO since the caller looked, the open does
    // not wait for a writer.
    int descriptor = -1;
    struct stat st
    {
    };
    if (const OsError error = openRegularFile(source, descriptor, st); error.failed())
        return error;
    Fd in(descriptor);

    QByteArray tempName;
    Fd out(createTemporaryBeside(target, tempName));
    if (out.get() < 0)
        return fromErrno(errno, target);

    auto fail = [&](int err) {
        ::unlink(tempName.constData());
        return fromErrno(err, target);
    };
    if (const int err = copyContents(in.get(), out.get())) {
        ::unlink(tempName.constData());
        return fromErrno(err, target);
    }
    if (const int err = out.close())
        return fail(err);
    if (::rename(tempName.constData(), nativeTarget.constData()) != 0)
        return fail(errno);
    return {};
}

OsError readFile(const QString &path, qint64 limit, QByteArray &bytes)
{
    int descriptor = -1;
    struct stat st
    {
    };
    if (const OsError error = openRegularFile(path, descriptor, st); error.failed())
        return error;
    Fd fd(descriptor);
    if (st.st_size > limit)
        return osError(7);
    bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fromErrno(errno, path);
        }
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return {};
}

OsError renameFile(const QString &source, const QString &target)
{
    QByteArray nativeSource;
    QByteArray nativeTarget;
    if (!nativePath(source, nativeSource))
        return osError(53);
    if (!nativePath(target, nativeTarget))
        return osError(76);
    struct stat st
    {
    };
    if (::lstat(nativeSource.constData(), &st) != 0)
        return fromErrno(errno, source);
    if (!S_ISREG(st.st_mode))
        return osError(75);
    if (::rename(nativeSource.constData(), nativeTarget.constData()) != 0)
        return errno == EXDEV ? osError(74) : fromErrno(errno, target);
    return {};
}

OsError writeFile(const QString &path, const QByteArray &bytes)
{
    QByteArray native;
    if (!nativePath(path, native))
        return osError(52);
    // A regular file already there is removed and written anew rather than truncated: ext4
    // writes out a file's fresh data before it truncates it to nothing, which made every
    // rewrite of a run's script wait for the disk. Anything else under the name, or a file
    // that cannot be removed, is opened as before.
    struct stat old
    {
    };
    if (::lstat(native.constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::unlink(native.constData());
    // O_NONBLOCK: a FIFO planted under the name must not make the write wait for a reader.
    Fd fd(::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
    if (fd.get() < 0)
        return fromErrno(errno, path);
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return osError(75);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    int err = writeAll(fd.get(), bytes.constData(), static_cast<size_t>(bytes.size()));
    const int closeErr = fd.close();
    if (err == 0)
        err = closeErr;
    if (err != 0) {
        ::unlink(native.constData());
        return fromErrno(err, path);
    }
    return {};
}

namespace {

constexpr mode_t OwnerOnlyExecutable = 0700;

// True when path is a regular file of ours (not a link to one) with exactly the mode and the
// bytes given.
bool holdsExactly(const QByteArray &native, const QByteArray &bytes, mode_t mode)
{
    // O_NOFOLLOW: a link under the name is never taken for the file; O_NONBLOCK: nor does a
    // FIFO make the test wait.
    Fd fd(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st
    {
    };
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 07777) != mode || st.st_size != static_cast<off_t>(bytes.size()))
        return false;
    std::array<char, 64 * 1024> buffer {};
    qsizetype done = 0;
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (done + n > bytes.size()
            || std::memcmp(buffer.data(), bytes.constData() + done, static_cast<size_t>(n)) != 0)
            return false;
        done += n;
    }
    return done == bytes.size();
}

} // namespace

OsError installExecutable(const QString &path, const QByteArray &bytes)
{
    QByteArray native;
    if (!nativePath(path, native))
        return osError(52);
    if (holdsExactly(native, bytes, OwnerOnlyExecutable))
        return {};
    // The bytes go to a new file beside path, created exclusively (never through a link or
    // into a file someone holds open), which is renamed over the name only when complete. A
    // run that is ended meanwhile leaves the old file or the new one, never a mixture.
    QByteArray tempName;
    Fd out(createTemporaryBeside(path, tempName, OwnerOnlyExecutable));
    if (out.get() < 0)
        return fromErrno(errno, path);
    int err = writeAll(out.get(), bytes.constData(), static_cast<size_t>(bytes.size()));
    // The umask may have taken bits that the helper needs.
    if (err == 0 && ::fchmod(out.get(), OwnerOnlyExecutable) != 0)
        err = errno;
    const int closeErr = out.close();
    if (err == 0)
        err = closeErr;
    if (err == 0 && ::rename(tempName.constData(), native.constData()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(tempName.constData());
        return fromErrno(err, path);
    }
    return {};
}

} // namespace platform
