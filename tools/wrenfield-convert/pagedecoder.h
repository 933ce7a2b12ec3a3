// SPDX-License-Identifier: MIT
#pragma once

#include "colourbatches.h"
#include "convertlimits.h"
#include "pageinfo.h"
#include "quantize.h"
#include "rawrows.h"
#include "rgbarows.h"
#include "rowconverter.h"
#include "status.h"
#include "tifffile.h"

#include <cstdint>
#include <vector>

namespace wfc {

class ColourTable;

// The form in which a decoder hands out rows.
enum class RowFormat {
    Rgb, // 3 bytes per pixel, red first
    Bits, // 1 bit per pixel, most significant first, 1 = white (bilevel pages only)
    Indices, // 1 byte per pixel, an index into PageDecoder::indexColours() (indexable pages only)
};

// Decodes the rows of one TIFF page in stored order (top to bottom of the stored data, before
// the Orientation tag is applied) in the requested form.
class PageDecoder
{
public:
    // Prepares decoding the current page of `file`. Float and 24/32-bit pages are scanned once
    // here to find the range of their values. `colour`, when given and not empty, turns the
    // page's colours into sRGB (see RowConverter); it must outlive the decoder.
    Status init(TiffFile &file, const PageInfo &info, RowFormat format, const ConvertLimits &limits,
        ColourTable *colour = nullptr);
    // The next row; valid until the next call.
    Status next(const std::uint8_t *&row);
    // RowFormat::Rgb only: the next row written to `bgr` in the BMP's blue-green-red order,
    // saving the copies of next() where the row goes straight into the file.
    Status nextBgr(std::uint8_t *bgr);
    // Starts again from the top row (decoding again).
    Status rewind();
    // Bytes per row in the chosen form.
    std::size_t rowBytes() const;
    // The colour of each index (RowFormat::Indices).
    std::vector<Rgb8> indexColours() const;
    // True when the page can be handed out as indices of a palette of at most `maxEntries`.
    static bool indexable(const PageInfo &info, int maxEntries);

private:
    Status findValueRange(double &low, double &high);
    void startBatches(TiffFile &file, const ConvertLimits &limits);
    bool openTwin(TiffFile &file, const ConvertLimits &limits);
    ColourBatches::Shape batchShape(const ConvertLimits &limits) const;

    const PageInfo *m_info = nullptr;
    RowFormat m_format = RowFormat::Rgb;
    RawRowReader m_raw;
    RgbaRowReader m_rgba;
    RowConverter m_converter;
    ColourTable *m_colour = nullptr;
    std::vector<std::uint8_t> m_row;
    // The second thread's own handle on the file, reader and converter, when the batches are
    // split between the threads.
    TiffFile m_twinFile;
    RawRowReader m_twinRaw;
    RowConverter m_twinConverter;
    double m_low = 0;
    double m_high = 1;
    // Rows whose colours a colour table transforms come a batch at a time (see ColourBatches).
    // Declared after everything its second thread uses, so that it stops that thread before
    // they are destroyed.
    bool m_batched = false;
    ColourBatches m_batches;
};

} // namespace wfc
