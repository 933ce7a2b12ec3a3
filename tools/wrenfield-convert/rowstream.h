// SPDX-License-Identifier: MIT
#pragma once

#include "convertlimits.h"
#include "status.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace wfc {

class PageDecoder;

// Where a stored pixel lands once the TIFF Orientation tag (1 to 8) is applied.
struct Orientation
{
    std::uint16_t tag = 1;

    // True for 5 to 8, whose stored rows become output columns.
    bool swapsAxes() const { return tag >= 5; }
    // True when a stored row is reversed left to right (orientations 2 and 3).
    bool mirrorsRows() const { return tag == 2 || tag == 3; }
    // True when stored rows go bottom to top (orientations 3 and 4).
    bool flipsRows() const { return tag == 3 || tag == 4; }
    // The output position of stored pixel (x, y) of a width x height page.
    void map(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height, std::uint32_t &outX,
        std::uint32_t &outY) const;
};

// One row of the output image: its position (0 = top) and its pixels.
struct OutputRow
{
    std::uint32_t y = 0;
    const std::uint8_t *data = nullptr;
};

// The rows of a page with its orientation applied, each row once, adjacent rows one after
// another (top to bottom, or bottom to top for flipped pages).
class RowStream
{
public:
    virtual ~RowStream() = default;
    // The next row, valid until the next call.
    virtual Status next(OutputRow &row) = 0;
    // Starts again from the first row.
    virtual Status rewind() = 0;
    // True when every row handed out stays valid as long as the stream (the page is held in
    // memory); false when a row is valid only until the next call.
    virtual bool keepsRows() const { return false; }
};

// Makes a stream over `decoder`'s rows of `pixelBits` (1, 8 or 24) bits. With `buffered`, or
// when the orientation swaps the axes, the whole output page is decoded into memory once
// (at most limits.maxBufferedPageBytes) and rewinding costs no second decode.
Status makeRowStream(PageDecoder &decoder, std::uint32_t width, std::uint32_t height, Orientation orientation,
    unsigned pixelBits, bool buffered, const ConvertLimits &limits, std::unique_ptr<RowStream> &out);

} // namespace wfc
