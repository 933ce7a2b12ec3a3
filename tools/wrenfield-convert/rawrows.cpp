// SPDX-License-Identifier: MIT
#include "rawrows.h"

#include "tifffile.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <tiffio.h>

namespace wfc {

namespace {

std::string sizeText(std::uint64_t bytes)
{
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

// Copies `bits` bits from src (starting at bit 0) to dst starting at bit `offset`.
void copyBits(const std::uint8_t *src, std::uint8_t *dst, std::uint64_t offset, std::uint64_t bits)
{
    if ((offset & 7) == 0) {
        std::memcpy(dst + offset / 8, src, static_cast<std::size_t>(bits / 8));
        for (std::uint64_t i = bits & ~std::uint64_t { 7 }; i < bits; ++i) {
            const auto mask = static_cast<std::uint8_t>(0x80u >> ((offset + i) & 7));
            std::uint8_t &d = dst[(offset + i) >> 3];
            d = (src[i >> 3] & (0x80u >> (i & 7))) ? (d | mask) : (d & ~mask);
        }
        return;
    }
    for (std::uint64_t i = 0; i < bits; ++i) {
        const auto mask = static_cast<std::uint8_t>(0x80u >> ((offset + i) & 7));
        std::uint8_t &d = dst[(offset + i) >> 3];
        d = static_cast<std::uint8_t>((src[i >> 3] & (0x80u >> (i & 7))) ? (d | mask) : (d & ~mask));
    }
}

// libtiff may give up on a strip with only a warning (a fax line too short), report an error
// yet hand the strip back (a bad fax code word part way down), or, in its fax decoder, report
// success when the data ends early and pad the page with white. Each would give a page that is
// blank, cut short or scrambled without a word, so each fails the page, with libtiff's own
// complaint as the reason.
Status checkRead(TiffFile &file, bool succeeded, const std::string &what)
{
    const TiffMessages &messages = file.messages();
    if (succeeded && messages.firstError().empty() && !messages.dataEndedEarly())
        return {};
    return file.libtiffFailure(ExitCode::Undecodable, what);
}

// Where a band of strips lies: its number, its rows, the planes it covers.
struct StripBand
{
    std::uint32_t band = 0;
    std::uint32_t rows = 0;
};

struct StripLayout
{
    std::uint32_t height = 0;
    std::uint32_t rowsPerStrip = 0;
    std::uint64_t rowBytes = 0;
    std::vector<int> planes;

    std::uint32_t bands() const { return (height + rowsPerStrip - 1) / rowsPerStrip; }
    StripBand band(std::uint32_t n) const { return { n, std::min(rowsPerStrip, height - n * rowsPerStrip) }; }
};

// Decodes one band of strips of every plane in `layout` into `buffers` (one per plane).
Status readStripBand(TiffFile &file, const StripLayout &layout, StripBand band,
    std::vector<std::vector<std::uint8_t>> &buffers)
{
    const auto bytes = static_cast<std::size_t>(layout.rowBytes * band.rows);
    for (std::size_t slot = 0; slot < layout.planes.size(); ++slot) {
        // Allocated once for the largest band; every read fills what it covers or fails.
        if (buffers[slot].size() < bytes)
            buffers[slot].resize(bytes);
        file.messages().clear();
        const std::uint32_t strip
            = static_cast<std::uint32_t>(layout.planes[slot]) * layout.bands() + band.band;
        WFC_TRY(checkRead(file,
            TIFFReadEncodedStrip(file.handle(), strip, buffers[slot].data(), static_cast<tmsize_t>(bytes))
                >= 0,
            "cannot decode strip " + std::to_string(strip)));
    }
    return {};
}

} // namespace

// Decodes the odd bands of strips (1, 3, 5 ...) on a thread of its own, through a second
// handle on the file, one band ahead of the reader: while the reader decodes band 2k and hands
// out its rows, band 2k + 1 is being decoded here. Each band is decoded by one handle from its
// own strips, so the rows are the same as when one thread decodes them all.
class BandPrefetcher
{
public:
    BandPrefetcher(const TiffFile &file, StripLayout layout)
        : m_layout(std::move(layout))
    {
        m_buffers.resize(m_layout.planes.size());
        TiffFile twin;
        if (!file.openTwin(twin).ok() || !sameLayout(file, twin)) {
            m_state = State::Unavailable;
            return;
        }
        try {
            m_thread = std::thread([this, handle = std::move(twin)]() mutable { run(handle); });
        } catch (const std::system_error &) {
            m_state = State::Unavailable; // no thread to be had: the reader decodes every band
        }
    }

    ~BandPrefetcher()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    BandPrefetcher(const BandPrefetcher &) = delete;
    BandPrefetcher &operator=(const BandPrefetcher &) = delete;

    // Hands over band `band` (odd) by swapping its buffers with `buffers`, and returns how its
    // decoding went. False in `served` when this band is not coming: the caller decodes it.
    Status take(std::uint32_t band, std::vector<std::vector<std::uint8_t>> &buffers, bool &served)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_state != State::Decoding || m_finished; });
        served = m_state == State::Ready && m_readyBand == band;
        if (!served)
            return {};
        std::swap(buffers, m_buffers);
        const Status status = m_status;
        m_state = State::Decoding;
        lock.unlock();
        m_changed.notify_all();
        return status;
    }

private:
    enum class State { Decoding, Ready, Unavailable };

    // The second handle reads the same bytes, so it sees the same page; a file that changed
    // between the two opens must not have its strips read with the other layout.
    static bool sameLayout(const TiffFile &a, const TiffFile &b)
    {
        TIFF *x = a.handle();
        TIFF *y = b.handle();
        return TIFFScanlineSize64(x) == TIFFScanlineSize64(y) && TIFFStripSize64(x) == TIFFStripSize64(y)
            && TIFFNumberOfStrips(x) == TIFFNumberOfStrips(y) && TIFFIsTiled(x) == TIFFIsTiled(y)
            && TIFFCurrentDirOffset(x) == TIFFCurrentDirOffset(y);
    }

    void run(TiffFile &file)
    {
        decodeOddBands(file);
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_changed.notify_all();
    }

    void decodeOddBands(TiffFile &file)
    {
        std::vector<std::vector<std::uint8_t>> buffers(m_layout.planes.size());
        for (std::uint32_t band = 1; band < m_layout.bands(); band += 2) {
            Status status;
            try {
                status = readStripBand(file, m_layout, m_layout.band(band), buffers);
            } catch (const std::bad_alloc &) {
                status = { ExitCode::Internal, "out of memory" };
            }
            std::unique_lock lock(m_mutex);
            // The reader has taken the band before (or is gone); then its buffers are free.
            m_changed.wait(lock, [&] { return m_stop || m_state == State::Decoding; });
            if (m_stop)
                return;
            std::swap(buffers, m_buffers);
            m_status = status;
            m_readyBand = band;
            m_state = State::Ready;
            lock.unlock();
            m_changed.notify_all();
            if (!status.ok())
                return;
        }
    }

    const StripLayout m_layout;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::Decoding;
    bool m_stop = false;
    bool m_finished = false;
    std::uint32_t m_readyBand = 0;
    Status m_status;
    std::vector<std::vector<std::uint8_t>> m_buffers; // the ready band's
    std::thread m_thread;
};

RawRowReader::RawRowReader() = default;
RawRowReader::~RawRowReader() = default;

Status RawRowReader::init(
    TiffFile &file, const PageInfo &info, const std::vector<int> &samples, const ConvertLimits &limits)
{
    TIFF *tif = file.handle();
    m_file = &file;
    m_info = info;
    m_samples = samples;
    m_planes.clear();
    if (info.planarSeparate) {
        for (int s : samples) {
            if (std::find(m_planes.begin(), m_planes.end(), s) == m_planes.end())
                m_planes.push_back(s);
        }
    } else {
        m_planes.push_back(0);
    }
    const std::uint64_t samplesPerRow
        = std::uint64_t { info.width } * (info.planarSeparate ? 1u : info.samplesPerPixel);
    m_rowBytes = (samplesPerRow * info.bitsPerSample + 7) / 8;
    if (m_rowBytes == 0 || m_rowBytes != static_cast<std::uint64_t>(TIFFScanlineSize64(tif)))
        return file.libtiffFailure(ExitCode::Undecodable, "inconsistent row size");

    m_bandRows = info.tiled ? info.tileHeight : info.rowsPerStrip;
    m_mode = info.tiled ? Mode::Tiles : Mode::Strips;
    if (!info.tiled && !info.planarSeparate && m_rowBytes * m_bandRows > limits.rowByRowThreshold) {
        m_mode = Mode::Rows;
        m_bandRows = 1;
    }
    const std::uint64_t rows = std::min<std::uint64_t>(m_bandRows, info.height);
    std::uint64_t band = m_rowBytes * rows * m_planes.size();
    if (m_mode == Mode::Tiles)
        band += static_cast<std::uint64_t>(TIFFTileSize64(tif));
    if (band > limits.maxBandBytes)
        return { ExitCode::TooLarge,
            "one band of the page needs " + sizeText(band) + ", more than the limit of "
                + sizeText(limits.maxBandBytes) };
    WFC_TRY(checkLayout(tif));
    m_band.assign(m_planes.size(), {});
    m_threads = limits.threads;
    m_parallelFrom = limits.parallelDecodeFrom;
    return rewind();
}

// The strips or tiles the file lists must be the ones its sizes call for; a file whose count
// disagrees (a rows-per-strip value that overflowed in its writer, say) would have each
// strip read as some other part of the picture.
Status RawRowReader::checkLayout(TIFF *tif) const
{
    const std::uint64_t planes = m_info.planarSeparate ? m_info.samplesPerPixel : 1;
    std::uint64_t expected = 0;
    std::uint64_t listed = 0;
    if (m_info.tiled) {
        const std::uint64_t across
            = (std::uint64_t { m_info.width } + m_info.tileWidth - 1) / m_info.tileWidth;
        const std::uint64_t down
            = (std::uint64_t { m_info.height } + m_info.tileHeight - 1) / m_info.tileHeight;
        expected = across * down * planes;
        listed = TIFFNumberOfTiles(tif);
    } else {
        expected = (std::uint64_t { m_info.height } + m_info.rowsPerStrip - 1) / m_info.rowsPerStrip * planes;
        listed = TIFFNumberOfStrips(tif);
    }
    if (listed != expected)
        return { ExitCode::Undecodable,
            "the file lists " + std::to_string(listed) + (m_info.tiled ? " tiles" : " strips")
                + " where its size needs " + std::to_string(expected) };
    // Uncompressed strips are read straight from their offset, so one shorter than its rows
    // would show whatever follows it in the file.
    if (m_info.compression == COMPRESSION_NONE && !m_info.tiled) {
        const auto perPlane = static_cast<std::uint32_t>(expected / planes);
        for (std::uint32_t strip = 0; strip < listed; ++strip) {
            const std::uint32_t first = strip % perPlane * m_info.rowsPerStrip;
            const std::uint64_t rows = std::min<std::uint64_t>(m_info.rowsPerStrip, m_info.height - first);
            const std::uint64_t bytes = TIFFGetStrileByteCount(tif, strip);
            if (bytes < rows * m_rowBytes)
                return { ExitCode::Undecodable,
                    "strip " + std::to_string(strip) + " holds " + std::to_string(bytes)
                        + " bytes where its rows need " + std::to_string(rows * m_rowBytes) };
        }
    }
    return {};
}

Status RawRowReader::rewind()
{
    m_prefetch.reset();
    m_row = 0;
    m_bandFirst = 0;
    m_bandCount = 0;
    return {};
}

Status RawRowReader::seek(std::uint32_t row)
{
    if (row == m_row)
        return {};
    if (!seekable() || row > m_info.height)
        return { ExitCode::Internal, "cannot move to row " + std::to_string(row) };
    // The prefetcher decodes the bands in turn from the top; a reader that jumps decodes its
    // own.
    m_prefetch.reset();
    m_row = row;
    return {};
}

Status RawRowReader::next(RawRow &row)
{
    if (m_row >= m_info.height)
        return { ExitCode::Internal, "read past the last row" };
    if (m_row < m_bandFirst || m_row >= m_bandFirst + m_bandCount) {
        m_bandFirst = m_row - m_row % m_bandRows;
        WFC_TRY(loadBand());
    }
    const std::uint64_t offset = (m_row - m_bandFirst) * m_rowBytes;
    for (std::size_t i = 0; i < m_samples.size(); ++i) {
        const int sample = m_samples[i];
        if (m_info.planarSeparate) {
            const auto plane = std::find(m_planes.begin(), m_planes.end(), sample) - m_planes.begin();
            row.samples[i] = { m_band[static_cast<std::size_t>(plane)].data() + offset, 0, 1 };
        } else {
            row.samples[i]
                = { m_band[0].data() + offset, static_cast<std::size_t>(sample), m_info.samplesPerPixel };
        }
    }
    ++m_row;
    return {};
}

// Worth a second thread: compressed strips (reading stored bytes costs little), in bands
// small enough that the extra two in flight stay a few megabytes, on a page large enough to
// repay starting a thread and opening the file again.
bool RawRowReader::wantsPrefetch() const
{
    constexpr std::uint64_t MaxBandBytes = std::uint64_t { 4 } << 20;
    const std::uint64_t bandBytes = m_rowBytes * m_bandRows * m_planes.size();
    return m_threads >= 2 && m_mode == Mode::Strips && m_info.height > m_bandRows
        && m_info.compression != COMPRESSION_NONE && m_info.compression != COMPRESSION_OJPEG
        && bandBytes <= MaxBandBytes && m_rowBytes * m_info.height * m_planes.size() >= m_parallelFrom;
}

Status RawRowReader::loadBand()
{
    const std::uint32_t band = m_bandFirst / m_bandRows;
    m_bandCount = std::min(m_bandRows, m_info.height - m_bandFirst);
    if (m_mode == Mode::Strips) {
        const StripLayout layout { m_info.height, m_bandRows, m_rowBytes, m_planes };
        if (band == 0 && !m_prefetch && wantsPrefetch())
            m_prefetch = std::make_unique<BandPrefetcher>(*m_file, layout);
        if (m_prefetch && band % 2 == 1) {
            bool served = false;
            const Status status = m_prefetch->take(band, m_band, served);
            if (served)
                return status;
        }
        return readStripBand(*m_file, layout, layout.band(band), m_band);
    }
    const auto bytes = static_cast<std::size_t>(m_rowBytes * m_bandCount);
    for (std::size_t slot = 0; slot < m_planes.size(); ++slot) {
        // Allocated once for the largest band; every read fills what it covers or fails.
        if (m_band[slot].size() < bytes)
            m_band[slot].resize(bytes);
        m_file->messages().clear();
        if (m_mode == Mode::Rows) {
            WFC_TRY(checkRead(*m_file,
                TIFFReadScanline(m_file->handle(), m_band[slot].data(), m_bandFirst, 0) >= 0,
                "cannot decode row " + std::to_string(m_bandFirst)));
        } else {
            WFC_TRY(loadTileBand(slot, band));
        }
    }
    return {};
}

Status RawRowReader::loadTileBand(std::size_t slot, std::uint32_t band)
{
    TIFF *tif = m_file->handle();
    const auto tileBytes = static_cast<std::size_t>(TIFFTileSize64(tif));
    const auto tileRowBytes = static_cast<std::uint64_t>(TIFFTileRowSize64(tif));
    if (tileBytes == 0 || tileRowBytes == 0)
        return m_file->libtiffFailure(ExitCode::Undecodable, "invalid tile size");
    m_tile.resize(tileBytes);
    const std::uint64_t pixelBits
        = std::uint64_t { m_info.bitsPerSample } * (m_info.planarSeparate ? 1u : m_info.samplesPerPixel);
    const std::uint32_t y = band * m_info.tileHeight;
    const auto plane = static_cast<std::uint16_t>(m_planes[slot]);
    for (std::uint32_t x = 0; x < m_info.width; x += m_info.tileWidth) {
        WFC_TRY(checkRead(*m_file, TIFFReadTile(tif, m_tile.data(), x, y, 0, plane) >= 0,
            "cannot decode the tile at " + std::to_string(x) + "," + std::to_string(y)));
        const std::uint32_t columns = std::min(m_info.tileWidth, m_info.width - x);
        const std::uint64_t bits = columns * pixelBits;
        for (std::uint32_t r = 0; r < m_bandCount; ++r) {
            std::uint8_t *dst = m_band[slot].data() + r * m_rowBytes;
            copyBits(m_tile.data() + r * tileRowBytes, dst, x * pixelBits, bits);
        }
        if (x > UINT32_MAX - m_info.tileWidth)
            break;
    }
    return {};
}

} // namespace wfc
