// SPDX-License-Identifier: MIT
#pragma once

#include "quantize.h"
#include "status.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wfc {

// The sizes of a BMP with a 40-byte BITMAPINFOHEADER and bottom-up rows padded to 4 bytes.
struct BmpLayout
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned bitsPerPixel = 24; // 1, 4, 8 or 24
    std::uint32_t paletteEntries = 0; // 2, 16, 256, or 0 for 24-bit
    std::uint64_t rowBytes = 0; // pixel bytes of one row, without padding
    std::uint64_t rowStride = 0; // bytes per row in the file
    std::uint64_t pixelOffset = 0; // where the bottom row starts
    std::uint64_t fileSize = 0;

    // Plans a BMP of the given size and depth; refuses dimensions beyond 32-bit signed and
    // files over `maxBytes`, with a reason that gives the size and the limit.
    static Status plan(std::uint64_t width, std::uint64_t height, unsigned bitsPerPixel,
        std::uint64_t maxBytes, BmpLayout &out);
};

// The 14-byte file header, 40-byte info header and full palette (padded with black).
std::vector<std::uint8_t> bmpHeaders(const BmpLayout &layout, const std::vector<Rgb8> &palette,
    double xPixelsPerMetre, double yPixelsPerMetre);

// Where BMP bytes go: a file, or memory in tests and fuzzing.
class ByteSink
{
public:
    virtual ~ByteSink() = default;
    // Makes room for `size` bytes before anything is written.
    virtual Status reserve(std::uint64_t size) = 0;
    // Writes `size` bytes at `offset`, within the reserved size.
    virtual Status writeAt(std::uint64_t offset, const std::uint8_t *data, std::size_t size) = 0;
};

// Writes a BMP row by row in any order (rows arrive top-down, the file stores them
// bottom-up), gathering runs of adjacent rows into large writes.
class BmpWriter
{
public:
    BmpWriter(ByteSink &sink, const BmpLayout &layout);

    // Reserves the file and writes the headers and palette.
    Status begin(const std::vector<Rgb8> &palette, double xPixelsPerMetre, double yPixelsPerMetre);
    // Writes output row y (0 = top): layout.rowBytes bytes of packed pixels.
    Status writeRow(std::uint32_t y, const std::uint8_t *pixels);
    // The place for output row y's layout.rowBytes bytes, to fill before the next call; saves
    // a copy when the caller builds the row anyway. The row counts as written.
    Status rowBuffer(std::uint32_t y, std::uint8_t *&pixels);
    // Writes what is still gathered; call once all rows are written.
    Status finish();

private:
    Status flush();

    ByteSink &m_sink;
    BmpLayout m_layout;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_capacityRows = 1; // rows the buffer gathers
    std::size_t m_count = 0; // rows gathered
    bool m_descending = true; // gathered rows run downwards in the image
    std::uint32_t m_firstRow = 0; // file rows (0 = bottom) of the first and last gathered rows
    std::uint32_t m_lastRow = 0;
    std::uint64_t m_rowsWritten = 0;
};

} // namespace wfc
