// SPDX-License-Identifier: MIT
#include "tifffile.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

namespace wfc {

namespace {

// Where libtiff reads from: a file descriptor we own, or a block of memory.
struct ByteSource
{
    int fd = -1;
    const std::uint8_t *data = nullptr;
    std::uint64_t size = 0;
    std::uint64_t position = 0;

    ~ByteSource()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *source = static_cast<ByteSource *>(handle);
    if (size <= 0 || source->position >= source->size)
        return 0;
    const std::uint64_t available = source->size - source->position;
    const auto count
        = static_cast<std::size_t>(std::min<std::uint64_t>(available, static_cast<std::uint64_t>(size)));
    if (source->fd >= 0) {
        // Positional reads: a second handle on a duplicate of the descriptor (see openTwin)
        // keeps its own position instead of sharing the descriptor's.
        auto *out = static_cast<char *>(buffer);
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n
                = ::pread(source->fd, out + done, count - done, static_cast<off_t>(source->position + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        source->position += done;
        return static_cast<tmsize_t>(done);
    }
    std::memcpy(buffer, source->data + source->position, count);
    source->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t writeProc(thandle_t, void *, tmsize_t)
{
    return -1;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *source = static_cast<ByteSource *>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = source->position;
    else if (whence == SEEK_END)
        base = source->size;
    if (offset > UINT64_MAX - base || base + offset > static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<toff_t>(-1);
    source->position = base + offset;
    return source->position;
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return static_cast<ByteSource *>(handle)->size;
}

int mapProc(thandle_t, void **, toff_t *)
{
    return 0;
}

void unmapProc(thandle_t, void *, toff_t) { }

// True when the bytes begin with a TIFF or BigTIFF header, in either byte order. libtiff's
// own refusal of anything else names the file and the bytes it found, where "not a TIFF
// file" is all a user needs to hear.
bool startsLikeTiff(ByteSource &source)
{
    unsigned char head[4] = {};
    const bool complete = readProc(&source, head, sizeof head) == sizeof head;
    source.position = 0;
    const bool little = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
    const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    return complete && (little || big);
}

std::string format(const char *module, const char *fmt, va_list ap)
{
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    std::string text = buffer;
    if (module && *module && text.find(module) == std::string::npos)
        text = std::string(module) + ": " + text;
    return text;
}

int errorHandler(TIFF *, void *user, const char *module, const char *fmt, va_list ap)
{
    static_cast<TiffMessages *>(user)->addError(format(module, fmt, ap));
    return 1;
}

int warningHandler(TIFF *, void *user, const char *module, const char *fmt, va_list ap)
{
    static_cast<TiffMessages *>(user)->addWarning(format(module, fmt, ap));
    return 1;
}

struct TiffCloser
{
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};

struct OptionsDeleter
{
    void operator()(TIFFOpenOptions *options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

namespace {

std::string oneLine(std::string message)
{
    for (char &c : message) {
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    }
    return message;
}

} // namespace

void TiffMessages::clear()
{
    m_firstError.clear();
    m_firstWarning.clear();
    m_dataEndedEarly = false;
}

void TiffMessages::addError(std::string message)
{
    if (m_firstError.empty())
        m_firstError = oneLine(std::move(message));
}

void TiffMessages::addWarning(std::string message)
{
    if (message.find("Premature EOF") != std::string::npos && !m_dataEndedEarly) {
        m_dataEndedEarly = true;
        m_firstWarning.clear();
    }
    if (m_firstWarning.empty())
        m_firstWarning = oneLine(std::move(message));
}

struct TiffFile::Impl
{
    // Declared first so the handle is closed before the source it reads from goes away.
    ByteSource source;
    TiffMessages messages;
    std::unique_ptr<TIFF, TiffCloser> tif;
    TiffLimits limits;
    TiffFile::Reading reading = TiffFile::Reading::Pages;

    Status open(const char *name, const TiffLimits &openLimits, TiffFile::Reading openReading)
    {
        limits = openLimits;
        reading = openReading;
        if (!startsLikeTiff(source))
            return { ExitCode::CannotOpen, "not a TIFF file" };
        // Messages go to the handlers of this handle only; the process-wide ones would print.
        // Set once: a second handle may open on another thread while the first one decodes.
        static std::once_flag quietHandlers;
        std::call_once(quietHandlers, [] {
            TIFFSetErrorHandler(nullptr);
            TIFFSetWarningHandler(nullptr);
        });
        std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
        if (!options)
            return { ExitCode::Internal, "out of memory" };
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(limits.maxSingleAllocation));
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), errorHandler, &messages);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), warningHandler, &messages);
        // "m": no memory mapping, so that a large uncompressed page never counts against our
        // memory and a file truncated under us gives a read error instead of SIGBUS. "D": a walk
        // along the directories does not read every page's strip table, which can be megabytes.
        const char *mode = reading == TiffFile::Reading::Directories ? "rmD" : "rm";
        tif.reset(TIFFClientOpenExt(name, mode, &source, readProc, writeProc, seekProc, closeProc, sizeProc,
            mapProc, unmapProc, options.get()));
        if (!tif) {
            const std::string &why = messages.firstError();
            return { ExitCode::CannotOpen,
                why.empty() ? "not a TIFF file" : "not a readable TIFF file (" + why + ")" };
        }
        return {};
    }
};

TiffFile::TiffFile() = default;
TiffFile::~TiffFile() = default;
TiffFile::TiffFile(TiffFile &&) noexcept = default;
TiffFile &TiffFile::operator=(TiffFile &&) noexcept = default;

Status TiffFile::openFile(const std::string &path, const TiffLimits &limits, TiffFile &out, Reading reading)
{
    auto impl = std::make_unique<Impl>();
    // O_NONBLOCK: opening a FIFO must not wait for a writer; we refuse it right after.
    impl->source.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (impl->source.fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return { ExitCode::CannotOpen, "no such file" };
        return { ExitCode::CannotOpen, std::string("cannot open: ") + std::strerror(error) };
    }
    struct stat info
    {
    };
    if (::fstat(impl->source.fd, &info) != 0)
        return { ExitCode::CannotOpen, std::string("cannot read: ") + std::strerror(errno) };
    if (S_ISDIR(info.st_mode))
        return { ExitCode::CannotOpen, "is a directory, not a TIFF file" };
    if (!S_ISREG(info.st_mode))
        return { ExitCode::CannotOpen, "not a regular file" };
    if (info.st_size == 0)
        return { ExitCode::CannotOpen, "empty file, not a TIFF file" };
    const int flags = ::fcntl(impl->source.fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(impl->source.fd, F_SETFL, flags & ~O_NONBLOCK);
    impl->source.size = static_cast<std::uint64_t>(info.st_size);
    WFC_TRY(impl->open(path.c_str(), limits, reading));
    out.m_impl = std::move(impl);
    return {};
}

Status TiffFile::openMemory(
    const std::uint8_t *data, std::size_t size, const TiffLimits &limits, TiffFile &out, Reading reading)
{
    if (size == 0)
        return { ExitCode::CannotOpen, "empty file, not a TIFF file" };
    auto impl = std::make_unique<Impl>();
    impl->source.data = data;
    impl->source.size = size;
    WFC_TRY(impl->open("memory", limits, reading));
    out.m_impl = std::move(impl);
    return {};
}

Status TiffFile::openTwin(TiffFile &out) const
{
    if (!m_impl || !m_impl->tif)
        return { ExitCode::Internal, "no open file to open again" };
    const ByteSource &source = m_impl->source;
    auto impl = std::make_unique<Impl>();
    if (source.fd >= 0) {
        impl->source.fd = ::fcntl(source.fd, F_DUPFD_CLOEXEC, 0);
        if (impl->source.fd < 0)
            return { ExitCode::CannotOpen, std::string("cannot open again: ") + std::strerror(errno) };
    } else {
        impl->source.data = source.data;
    }
    impl->source.size = source.size;
    WFC_TRY(impl->open(TIFFFileName(m_impl->tif.get()), m_impl->limits, m_impl->reading));
    out.m_impl = std::move(impl);
    WFC_TRY(out.selectPage(static_cast<std::uint32_t>(TIFFCurrentDirectory(handle())) + 1));
    // The decoding settings made on this handle, so that the twin's strips decode the same.
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(handle(), TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_JPEG) {
        int colourMode = JPEGCOLORMODE_RAW;
        TIFFGetFieldDefaulted(handle(), TIFFTAG_JPEGCOLORMODE, &colourMode);
        TIFFSetField(out.handle(), TIFFTAG_JPEGCOLORMODE, colourMode);
    }
    return {};
}

Status TiffFile::selectPage(std::uint32_t page)
{
    TIFF *tif = handle();
    if (page == 0)
        return { ExitCode::CannotOpen, "no page 0 (pages count from 1)" };
    m_impl->messages.clear();
    if (page == 1 && TIFFCurrentDirectory(tif) == 0)
        return {};
    if (TIFFSetDirectory(tif, static_cast<tdir_t>(page - 1)))
        return {};
    m_impl->messages.clear();
    const tdir_t count = TIFFNumberOfDirectories(tif);
    return { ExitCode::CannotOpen,
        "no page " + std::to_string(page) + " (the file has " + std::to_string(count)
            + (count == 1 ? " page)" : " pages)") };
}

TIFF *TiffFile::handle() const
{
    return m_impl ? m_impl->tif.get() : nullptr;
}

TiffMessages &TiffFile::messages()
{
    return m_impl->messages;
}

Status TiffFile::libtiffFailure(ExitCode code, const std::string &fallback) const
{
    const TiffMessages &messages = m_impl->messages;
    const std::string &why = messages.firstError().empty() ? messages.firstWarning() : messages.firstError();
    if (why.empty())
        return { code, fallback };
    return { code, fallback + ": " + why };
}

} // namespace wfc
