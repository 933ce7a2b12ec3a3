// SPDX-License-Identifier: MIT
#include "bmpwriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace wfc {

namespace {

// The 14-byte file header plus the 40-byte info header; the palette starts at this offset.
constexpr std::uint64_t headerBytes = 14 + 40;
// The target size of one gathered write, 1 MiB.
constexpr std::size_t gatherBytes = std::size_t { 1 } << 20;

// Stores the low 16 bits of v little-endian at byte `at`; the bytes must already exist in out.
void put16(std::vector<std::uint8_t> &out, std::size_t at, std::uint32_t v)
{
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::vector<std::uint8_t> &out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Rounds to whole pixels per metre, capped at the largest signed 32-bit value; zero, negative and
// NaN give 0, since the negated comparison is true for NaN.
std::uint32_t resolutionField(double pixelsPerMetre)
{
    if (!(pixelsPerMetre > 0))
        return 0;
    return static_cast<std::uint32_t>(std::min(std::round(pixelsPerMetre), 2147483647.0));
}

} // namespace

Status BmpLayout::plan(
    std::uint64_t width, std::uint64_t height, unsigned bitsPerPixel, std::uint64_t maxBytes, BmpLayout &out)
{
    BmpLayout layout;
    layout.bitsPerPixel = bitsPerPixel;
    // For example, 4 bits gives 16 entries and 8 bits gives 256; 24 bits has no palette.
    layout.paletteEntries = bitsPerPixel <= 8 ? 1u << bitsPerPixel : 0u;
    // For example, width 5 at 4 bits is 20 bits: rowBytes = 27 / 8 = 3 and rowStride = 51 / 32 * 4
    // = 4, the row padded to a multiple of 4 bytes.
    layout.rowBytes = (width * bitsPerPixel + 7) / 8;
    layout.rowStride = (width * bitsPerPixel + 31) / 32 * 4;
    layout.pixelOffset = headerBytes + 4 * std::uint64_t { layout.paletteEntries };
    // Dimensions are at most 2^32 - 1, so none of these products overflow 64 bits.
    layout.fileSize = layout.pixelOffset + layout.rowStride * height;
    const std::string shape = std::to_string(width) + " x " + std::to_string(height) + " x "
        + std::to_string(bitsPerPixel) + " bits";
    // Both checks come after the sizes are computed, and out is assigned only when both pass, so a
    // refused plan leaves out unchanged.
    if (width > 0x7fffffffu || height > 0x7fffffffu)
        return { ExitCode::TooLarge,
            "image too large for BMP: " + shape + "; width and height are limited to 2147483647" };
    // The file-size field has 32 bits, so the limit never exceeds 0xffffffff whatever maxBytes is.
    const std::uint64_t limit = std::min<std::uint64_t>(maxBytes, 0xffffffffu);
    if (layout.fileSize > limit)
        return { ExitCode::TooLarge,
            "image too large for BMP: " + shape + " = " + std::to_string(layout.fileSize) + " bytes, limit "
                + std::to_string(limit) + " bytes" };
    layout.width = static_cast<std::uint32_t>(width);
    layout.height = static_cast<std::uint32_t>(height);
    out = layout;
    return {};
}

std::vector<std::uint8_t> bmpHeaders(
    const BmpLayout &layout, const std::vector<Rgb8> &palette, double xPixelsPerMetre, double yPixelsPerMetre)
{
    // Zero-filled to pixelOffset, so palette entries past the given colours stay black and each
    // entry's fourth byte stays 0.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(layout.pixelOffset), 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, static_cast<std::uint32_t>(layout.fileSize));
    put32(out, 10, static_cast<std::uint32_t>(layout.pixelOffset));
    put32(out, 14, 40);
    put32(out, 18, layout.width);
    put32(out, 22, layout.height); // positive: rows stored bottom-up
    put16(out, 26, 1);
    put16(out, 28, layout.bitsPerPixel);
    put32(out, 30, 0); // BI_RGB
    // Fits 32 bits because fileSize, which includes it, passed the limit in plan.
    put32(out, 34, static_cast<std::uint32_t>(layout.rowStride * layout.height));
    put32(out, 38, resolutionField(xPixelsPerMetre));
    put32(out, 42, resolutionField(yPixelsPerMetre));
    put32(out, 46, layout.paletteEntries);
    put32(out, 50, 0);
    // Entries are stored blue, green, red; colours past paletteEntries are ignored.
    for (std::size_t i = 0; i < layout.paletteEntries && i < palette.size(); ++i) {
        const std::size_t at = headerBytes + 4 * i;
        out[at] = palette[i].b;
        out[at + 1] = palette[i].g;
        out[at + 2] = palette[i].r;
    }
    return out;
}

BmpWriter::BmpWriter(ByteSink &sink, const BmpLayout &layout)
    : m_sink(sink)
    , m_layout(layout)
{
    // Rows per gathered write, at least one; the inner max keeps a zero stride from dividing by
    // zero. For example, stride 12 gives 87381 rows, then the next line caps this at the height.
    m_capacityRows = std::max<std::size_t>(
        1, gatherBytes / static_cast<std::size_t>(std::max<std::uint64_t>(layout.rowStride, 1)));
    m_capacityRows = std::min<std::size_t>(m_capacityRows, std::max<std::uint32_t>(layout.height, 1));
}

Status BmpWriter::begin(const std::vector<Rgb8> &palette, double xPixelsPerMetre, double yPixelsPerMetre)
{
    // Reserves the whole file before the headers are written.
    WFC_TRY(m_sink.reserve(m_layout.fileSize));
    const std::vector<std::uint8_t> headers = bmpHeaders(m_layout, palette, xPixelsPerMetre, yPixelsPerMetre);
    WFC_TRY(m_sink.writeAt(0, headers.data(), headers.size()));
    // begin must run before any row call, since rowBuffer hands out slots of this buffer.
    m_buffer.assign(static_cast<std::size_t>(m_layout.rowStride) * m_capacityRows, 0);
    m_count = 0;
    return {};
}

Status BmpWriter::writeRow(std::uint32_t y, const std::uint8_t *pixels)
{
    std::uint8_t *target = nullptr;
    WFC_TRY(rowBuffer(y, target));
    // Only rowBytes are copied; rowBuffer has already zeroed the padding.
    std::memcpy(target, pixels, static_cast<std::size_t>(m_layout.rowBytes));
    return {};
}

Status BmpWriter::rowBuffer(std::uint32_t y, std::uint8_t *&pixels)
{
    if (y >= m_layout.height)
        return { ExitCode::Internal, "row " + std::to_string(y) + " outside the image" };
    // A positive height stores rows bottom-up, so with height 10, output row 0 is file row 9.
    const std::uint32_t fileRow = m_layout.height - 1 - y;
    const std::size_t stride = static_cast<std::size_t>(m_layout.rowStride);
    // A run of adjacent rows goes out in one write. Rows usually come top-down, so the run is
    // gathered from the end of the buffer towards its start, which leaves it in file order.
    if (m_count > 0) {
        // down extends a run that goes downward in the file, as top-down output does; up extends
        // one going upward. A single-row run can turn either way.
        const bool down = fileRow + 1 == m_lastRow && (m_count == 1 || m_descending);
        const bool up = fileRow == m_lastRow + 1 && (m_count == 1 || !m_descending);
        if ((!down && !up) || m_count == m_capacityRows)
            WFC_TRY(flush());
        else if (m_count == 1 && up) {
            // The single row sits in the last slot, so it moves to slot 0 and the upward run grows
            // from the start.
            std::memcpy(m_buffer.data(), m_buffer.data() + (m_capacityRows - 1) * stride, stride);
            m_descending = false;
        }
    }
    if (m_count == 0)
        m_descending = true;
    // Descending runs fill from the end: with capacity 4, counts 0, 1 and 2 take slots 3, 2 and 1,
    // leaving the lowest file row at the lowest address.
    const std::size_t slot = m_descending ? m_capacityRows - 1 - m_count : m_count;
    pixels = m_buffer.data() + slot * stride;
    // A slot may hold an earlier row, so its padding is cleared each time.
    std::memset(pixels + m_layout.rowBytes, 0, stride - static_cast<std::size_t>(m_layout.rowBytes));
    if (m_count == 0)
        m_firstRow = fileRow;
    m_lastRow = fileRow;
    ++m_count;
    // Counts rows handed out, not rows flushed; a repeated y also counts.
    ++m_rowsWritten;
    return {};
}

Status BmpWriter::flush()
{
    if (m_count == 0)
        return {};
    const std::size_t stride = static_cast<std::size_t>(m_layout.rowStride);
    // Descending runs occupy the last m_count slots, ascending runs the first.
    const std::size_t firstSlot = m_descending ? m_capacityRows - m_count : 0;
    // The run's lowest file row sets the offset, since the run's bytes are contiguous in the file
    // from there.
    const std::uint32_t lowestRow = m_descending ? m_lastRow : m_firstRow;
    const std::uint64_t offset = m_layout.pixelOffset + std::uint64_t { lowestRow } * m_layout.rowStride;
    const std::size_t count = m_count;
    // Cleared before the write, so rows from a failed write are not sent again.
    m_count = 0;
    return m_sink.writeAt(offset, m_buffer.data() + firstSlot * stride, count * stride);
}

Status BmpWriter::finish()
{
    WFC_TRY(flush());
    // Only the total is compared, so missing rows balanced by repeated ones go unnoticed.
    if (m_rowsWritten != m_layout.height)
        return { ExitCode::Internal,
            "wrote " + std::to_string(m_rowsWritten) + " of " + std::to_string(m_layout.height) + " rows" };
    return {};
}

} // namespace wfc
