// SPDX-License-Identifier: MIT
#pragma once

#include "status.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct tiff;
typedef struct tiff TIFF;

namespace wfc {

// Collects what libtiff reports for one open file instead of letting it reach stderr, so that
// a failure can name libtiff's own reason in its one-line message.
class TiffMessages
{
public:
    // Forgets the messages seen so far; the accessors then report only later ones.
    void clear();
    // The first error libtiff reported since the last clear(), or empty.
    const std::string &firstError() const { return m_firstError; }
    // The first warning libtiff reported since the last clear(), or empty.
    const std::string &firstWarning() const { return m_firstWarning; }
    // Records an error (called from libtiff's handler).
    void addError(std::string message);
    // Records a warning (called from libtiff's handler).
    void addWarning(std::string message);
    // True when a warning since the last clear() said the compressed data ended before the
    // strip did. libtiff's fax decoder only warns about that and pads the page with white.
    bool dataEndedEarly() const { return m_dataEndedEarly; }

private:
    std::string m_firstError;
    std::string m_firstWarning;
    bool m_dataEndedEarly = false;
};

// Bounds that keep hostile files from making libtiff allocate without limit.
struct TiffLimits
{
    std::int64_t maxSingleAllocation = std::int64_t { 1 } << 30;
};

// An open TIFF file positioned on one page. Move-only; closes the file when destroyed.
class TiffFile
{
public:
    // What a handle is opened for.
    enum class Reading {
        Pages, // decoding pages: each directory's strip or tile tables are read with it
        Directories, // walking the directory chain: the tables are left until first used
    };

    TiffFile();
    ~TiffFile();
    TiffFile(TiffFile &&) noexcept;
    TiffFile &operator=(TiffFile &&) noexcept;

    // Opens a regular file read-only. Refuses directories, FIFOs, devices and empty files
    // without blocking on them.
    static Status openFile(
        const std::string &path, const TiffLimits &limits, TiffFile &out, Reading reading = Reading::Pages);
    // Opens a TIFF held in memory; the bytes must outlive the TiffFile.
    static Status openMemory(const std::uint8_t *data, std::size_t size, const TiffLimits &limits,
        TiffFile &out, Reading reading = Reading::Pages);

    // A second, independent handle on the same file (or bytes), on the same page and with the
    // same decoding settings, so that another thread can decode other strips of the page at
    // the same time.
    Status openTwin(TiffFile &out) const;

    // Makes page `page` (1-based) the current one.
    Status selectPage(std::uint32_t page);

    // The libtiff handle, or nullptr when nothing is open.
    TIFF *handle() const;
    // libtiff's messages for this file.
    TiffMessages &messages();
    // A failure of the given class: `fallback`, followed by libtiff's first error (or, when it
    // reported none, its first warning).
    Status libtiffFailure(ExitCode code, const std::string &fallback) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace wfc
