// SPDX-License-Identifier: MIT
#include "outputfile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wfc {

namespace {

// The temporary file to remove if a signal ends the process; a fixed buffer, because a
// signal handler may only call async-signal-safe functions such as unlink().
char pendingPath[PATH_MAX + 1];
// Set only after the path is fully copied and cleared before it changes. This way the handler
// never reads a half-written name.
volatile std::sig_atomic_t havePendingPath = 0;
// The signals that end a process by default and are commonly sent to stop it.
const int cleanupSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };

// After removing the file, the handler restores the default action and raises the signal again.
// The process then ends with that signal's usual status instead of returning into the interrupted
// code.
extern "C" void removePendingAndDie(int signal)
{
    if (havePendingPath)
        ::unlink(pendingPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A path longer than PATH_MAX cannot fit the buffer, so it is not watched, and an interrupt then
// leaves the temporary file behind.
void watchSignals(const std::string &path)
{
    if (path.size() > PATH_MAX)
        return;
    // Copies the terminating NUL as well, which unlink needs.
    std::memcpy(pendingPath, path.c_str(), path.size() + 1);
    havePendingPath = 1;
    for (int signal : cleanupSignals)
        std::signal(signal, removePendingAndDie);
}

void unwatchSignals()
{
    havePendingPath = 0;
    for (int signal : cleanupSignals)
        std::signal(signal, SIG_DFL);
}

} // namespace

// A dot counts only after the last slash and not as the name's first character. "dir.v1/scan"
// gives "dir.v1/scan.bmp", and "a/.hidden" gives "a/.hidden.bmp".
std::string bmpPathFor(const std::string &input)
{
    const std::size_t slash = input.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = input.rfind('.');
    if (dot != std::string::npos && dot > nameStart)
        return input.substr(0, dot) + ".bmp";
    return input + ".bmp";
}

OutputFile::~OutputFile()
{
    discard();
}

Status OutputFile::failure(const std::string &what, int error) const
{
    return { ExitCode::CannotWrite, "cannot " + what + " " + m_finalPath + ": " + std::strerror(error) };
}

Status OutputFile::create(const std::string &finalPath)
{
    // A second create first removes the temporary file of the first.
    discard();
    m_finalPath = finalPath;
    const std::size_t slash = finalPath.rfind('/');
    // The folder keeps its trailing slash. A bare name leaves it empty, so the file is made in the
    // current directory, beside the final name, and rename stays within one filesystem.
    const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
    // A short hidden name: it cannot be mistaken for a finished BMP and stays within NAME_MAX.
    std::string pattern = folder + ".wrenfield-convert-XXXXXX";
    // mkostemp fills in the Xs in place and creates the file with mode 0600.
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0)
        return failure("create a file beside", errno);
    m_tempPath = pattern;
    watchSignals(m_tempPath);
    // umask can only be read by setting it, so it is restored at once. fchmod then gives the
    // permissions a plain create would have given.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(m_fd, 0666 & ~mask);
    return {};
}

Status OutputFile::reserve(std::uint64_t size)
{
    if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0)
        return failure("write", errno);
    return {};
}

// pwrite may write less than asked or be interrupted. The loop resumes at the advanced offset. A
// write of zero bytes is reported as a full disk so the loop cannot spin.
Status OutputFile::writeAt(std::uint64_t offset, const std::uint8_t *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(m_fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failure("write", n < 0 ? errno : ENOSPC);
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return {};
}

Status OutputFile::commit()
{
    // m_fd is cleared before close, so a later discard never closes the descriptor twice, even
    // when close fails.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return failure("write", errno);
    // On failure m_tempPath is kept, so discard, or the destructor, still removes the temporary
    // file.
    if (::rename(m_tempPath.c_str(), m_finalPath.c_str()) != 0)
        return failure("replace", errno);
    m_tempPath.clear();
    unwatchSignals();
    return {};
}

void OutputFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        unwatchSignals();
    }
}

} // namespace wfc
