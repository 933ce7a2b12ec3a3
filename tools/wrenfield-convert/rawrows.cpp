// SPDX-License-Identifier: MIT
#include "rawrows.h"

#include "tifffile.h"

#include <algorithm>
#include <cstring>
#include <string>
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

} // namespace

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
    m_row = 0;
    m_bandFirst = 0;
    m_bandCount = 0;
    return {};
}

Status RawRowReader::next(RawRow &row)
{
    if (m_row >= m_info.height)
        return { ExitCode::Internal, "read past the last row" };
    if (m_row >= m_bandFirst + m_bandCount) {
        m_bandFirst = m_row;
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

Status RawRowReader::loadBand()
{
    const std::uint32_t band = m_bandFirst / m_bandRows;
    m_bandCount = std::min(m_bandRows, m_info.height - m_bandFirst);
    const auto bytes = static_cast<std::size_t>(m_rowBytes * m_bandCount);
    for (std::size_t slot = 0; slot < m_planes.size(); ++slot) {
        // Allocated once for the largest band; every read fills what it covers or fails.
        if (m_band[slot].size() < bytes)
            m_band[slot].resize(bytes);
        m_file->messages().clear();
        if (m_mode == Mode::Rows) {
            WFC_TRY(checkRead(TIFFReadScanline(m_file->handle(), m_band[slot].data(), m_bandFirst, 0) >= 0,
                "cannot decode row " + std::to_string(m_bandFirst)));
        } else if (m_mode == Mode::Strips) {
            WFC_TRY(loadStripBand(slot, band));
        } else {
            WFC_TRY(loadTileBand(slot, band));
        }
    }
    return {};
}

// libtiff may give up on a strip with only a warning (a fax line too short), report an error
// yet hand the strip back (a bad fax code word part way down), or, in its fax decoder, report
// success when the data ends early and pad the page with white. Each would give a page that is
// blank, cut short or scrambled without a word, so each fails the page, with libtiff's own
// complaint as the reason.
Status RawRowReader::checkRead(bool succeeded, const std::string &what)
{
    const TiffMessages &messages = m_file->messages();
    if (succeeded && messages.firstError().empty() && !messages.dataEndedEarly())
        return {};
    return m_file->libtiffFailure(ExitCode::Undecodable, what);
}

Status RawRowReader::loadStripBand(std::size_t slot, std::uint32_t band)
{
    TIFF *tif = m_file->handle();
    const std::uint32_t stripsPerPlane = (m_info.height + m_info.rowsPerStrip - 1) / m_info.rowsPerStrip;
    const auto plane = static_cast<std::uint32_t>(m_planes[slot]);
    const std::uint32_t strip = plane * stripsPerPlane + band;
    const auto bytes = static_cast<tmsize_t>(m_rowBytes * m_bandCount);
    return checkRead(TIFFReadEncodedStrip(tif, strip, m_band[slot].data(), bytes) >= 0,
        "cannot decode strip " + std::to_string(strip));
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
        WFC_TRY(checkRead(TIFFReadTile(tif, m_tile.data(), x, y, 0, plane) >= 0,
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
