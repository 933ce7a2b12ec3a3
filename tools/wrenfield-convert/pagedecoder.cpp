// SPDX-License-Identifier: MIT
#include "pagedecoder.h"

#include "byteorder.h"
#include "colourtable.h"
#include "tifffile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tiffio.h>
#include <utility>

namespace wfc {

// PageDecoder hands out a page's rows from one of three sources: libtiff's RGBA reader, the native
// raw-row reader feeding a RowConverter, or ColourBatches, which gather rows through either of
// those and pass them through a colour table, sometimes on a second thread with a twin handle on
// the file. init must run first. It checks the requested format against the page, sizes the row
// buffer, and for float or deep pages scans the page once to fix the value range before any
// batching starts. next and nextBgr then give rows in stored order, and rewind restarts whichever
// source is active.
bool PageDecoder::indexable(const PageInfo &info, int maxEntries)
{
    // An index row uses one byte per pixel from a palette of 2^bits entries, so 4-bit grey (16
    // entries) passes with maxEntries 256, while 9-bit samples fail both the depth and the size
    // test.
    return info.path == DecodePath::Native
        && (info.model == ColourModel::Grey || info.model == ColourModel::Palette) && info.alphaSample < 0
        && info.bitsPerSample <= 8 && (1 << info.bitsPerSample) <= maxEntries;
}

Status PageDecoder::init(
    TiffFile &file, const PageInfo &info, RowFormat format, const ConvertLimits &limits, ColourTable *colour)
{
    // A decoder used before may still have its second thread at work on the page before.
    m_batches.rewind();
    m_info = &info;
    m_format = format;
    // An empty table counts as none, so the code below only needs to test m_colour for null.
    m_colour = colour && !colour->empty() ? colour : nullptr;
    if (format == RowFormat::Bits && !info.bilevel())
        return { ExitCode::Internal, "bit rows requested from a page that is not bilevel" };
    if (format == RowFormat::Indices && !indexable(info, 256))
        return { ExitCode::Internal, "index rows requested from a page without a small palette" };
    // rowBytes reads m_info and m_format, which are set just above. For width 10 it gives 30 for
    // Rgb, 2 for Bits and 10 for Indices.
    m_row.assign(rowBytes(), 0);
    // A reused decoder may have batched the previous page; startBatches sets this again only when
    // this page batches.
    m_batched = false;
    // The RGBA path yields 8-bit RGB itself, so it needs no value range and no converter.
    if (info.path == DecodePath::LibtiffRgba) {
        WFC_TRY(m_rgba.init(file, info, limits));
        startBatches(file, limits);
        return {};
    }

    double low = 0;
    double high = 1;
    // The range starts at 0 to 1, and naturalRange sets it from the sample kind and depth.
    naturalRange(info.sampleKind, info.bitsPerSample, low, high);
    // The converter is set up first with the natural range, because the reader needs its sample
    // lists.
    WFC_TRY(m_converter.init(file.handle(), info, low, high, m_colour));
    // Only RGB output of float or deeper-than-16-bit pages measures its range. The reader is
    // opened on the colour samples alone, the page is scanned, and the converter is rebuilt with
    // the measured low and high.
    if ((info.sampleKind == SampleKind::Float || info.bitsPerSample > 16) && format == RowFormat::Rgb) {
        WFC_TRY(m_raw.init(file, info, m_converter.colourSamples(), limits));
        WFC_TRY(findValueRange(low, high));
        WFC_TRY(m_converter.init(file.handle(), info, low, high, m_colour));
    }
    // The reader is opened again, now on every sample the converter uses, replacing the
    // colour-only reader used for the scan.
    WFC_TRY(m_raw.init(file, info, m_converter.samples(), limits));
    // These are kept so that openTwin can give the twin converter the same mapping of values.
    m_low = low;
    m_high = high;
    // This comes last because batching reads m_raw, m_converter, m_low and m_high as set above.
    startBatches(file, limits);
    return {};
}

namespace {

// One row of a native page, gathered as a colour table takes it.
Status gatherRow(RawRowReader &reader, RowConverter &converter, std::uint32_t y, std::uint8_t *in8,
    std::uint16_t *in16, std::uint8_t *alpha)
{
    RawRow raw;
    // The gather callback names the row it wants, so each read seeks to row y first instead of
    // taking the next row.
    WFC_TRY(reader.seek(y));
    WFC_TRY(reader.next(raw));
    // A 16-bit input buffer is passed when the table takes 16-bit colours; otherwise 8-bit input
    // is filled.
    if (in16)
        converter.colourInput(raw, in16);
    else
        converter.colourInput(raw, in8);
    // Alpha levels are gathered only when the batch supplies a buffer for them.
    if (alpha)
        converter.alphaLevels(raw, alpha);
    return {};
}

} // namespace

void PageDecoder::startBatches(TiffFile &file, const ConvertLimits &limits)
{
    const bool native = m_info->path == DecodePath::Native;
    // Batching needs a table, RGB output, and, on native pages, a converter that actually
    // transforms rows. Otherwise next() converts each row directly.
    if (!m_colour || m_format != RowFormat::Rgb || (native && !m_converter.transformsRows()))
        return;
    m_batched = true;
    // The pixel count is computed in 64 bits, since 65536 × 65536 already overflows 32.
    m_colour->prepareFor(std::uint64_t { m_info->width } * m_info->height);
    ColourBatches::Gather gather;
    ColourBatches::Gather second;
    // The band height stays 1 unless a twin reader exists.
    std::uint32_t bandRows = 1;
    if (native) {
        gather = [this](std::uint32_t y, std::uint8_t *in8, std::uint16_t *in16, std::uint8_t *alpha) {
            return gatherRow(m_raw, m_converter, y, in8, in16, alpha);
        };
        if (openTwin(file, limits)) {
            second = [this](std::uint32_t y, std::uint8_t *in8, std::uint16_t *in16, std::uint8_t *alpha) {
                return gatherRow(m_twinRaw, m_twinConverter, y, in8, in16, alpha);
            };
            // With a twin, the band height comes from the reader, so each thread's bands start on
            // the reader's own band boundaries.
            bandRows = m_raw.bandRows();
            m_raw.keepToOneThread();
        }
    } else {
        // The RGBA reader ignores the row number and the 16-bit and alpha buffers; it yields rows
        // strictly in order, and there is never a second gatherer.
        gather = [this](std::uint32_t, std::uint8_t *in8, std::uint16_t *, std::uint8_t *) {
            return m_rgba.next(in8);
        };
    }
    ColourBatches::Finish finish;
    // Alpha is composited only after the table has transformed the colours, and only on native
    // pages that have alpha.
    if (native && m_converter.hasAlpha())
        finish = [this](const std::uint8_t *alpha, std::uint8_t *rgb) {
            m_converter.compositeAlpha(alpha, rgb);
        };
    m_batches.init(
        *m_colour, batchShape(limits), std::move(gather), std::move(finish), std::move(second), bandRows);
}

ColourBatches::Shape PageDecoder::batchShape(const ConvertLimits &limits) const
{
    return { m_info->width, m_info->height, limits.threads, limits.colourBatchPixels };
}

// For pages large enough to split their batches between two threads: a second handle on the
// file, on the same page, with a reader and converter of its own, so that each thread decodes
// its own bands. False where the page stays with one reader.
bool PageDecoder::openTwin(TiffFile &file, const ConvertLimits &limits)
{
    // There is no twin when the reader cannot seek, or when splitRows finds no split for this
    // page's shape and bands.
    if (!m_raw.seekable() || ColourBatches::splitRows(batchShape(limits), m_raw.bandRows()) == 0)
        return false;
    // The twin handle must sit on the same directory as the main one, which the directory offsets
    // confirm.
    if (!file.openTwin(m_twinFile).ok()
        || TIFFCurrentDirOffset(file.handle()) != TIFFCurrentDirOffset(m_twinFile.handle()))
        return false;
    ConvertLimits one = limits;
    one.threads = 1;
    // Both converters use the range saved in init. The twin reader must also seek and share the
    // band height, or the two threads' bands would not line up.
    return m_twinConverter.init(m_twinFile.handle(), *m_info, m_low, m_high, m_colour).ok()
        && m_twinRaw.init(m_twinFile, *m_info, m_twinConverter.samples(), one).ok() && m_twinRaw.seekable()
        && m_twinRaw.bandRows() == m_raw.bandRows();
}

// Floating-point samples have no fixed range, and 24- and 32-bit integer pages are
// measurements more often than pictures (a 16-bit scan stored in 32 bits would show black).
// Floats within 0 to 1 keep that range; everything else is stretched from its lowest to its
// highest value, so that the picture shows rather than clipping to black or white.
Status PageDecoder::findValueRange(double &low, double &high)
{
    // The bounds start inverted, so the first finite value sets both.
    double lowest = HUGE_VAL;
    double highest = -HUGE_VAL;
    std::vector<double> values(m_info->width);
    const int channels = static_cast<int>(m_converter.colourSamples().size());
    for (std::uint32_t y = 0; y < m_info->height; ++y) {
        RawRow row;
        WFC_TRY(m_raw.next(row));
        // Each colour sample is unpacked separately into values. The reader was opened on colour
        // samples only, so alpha never enters the range.
        for (int c = 0; c < channels; ++c) {
            readNumericSamples(row.samples[static_cast<std::size_t>(c)], m_info->sampleKind,
                m_info->bitsPerSample, values.size(), values.data());
            for (double v : values) {
                // NaN and infinities are skipped, so they cannot widen the range.
                if (std::isfinite(v)) {
                    lowest = std::min(lowest, v);
                    highest = std::max(highest, v);
                }
            }
        }
    }
    // The small tolerance keeps floats that overshoot 1 by rounding inside the unit range. Floats
    // in 0 to 0.8 keep 0 to 1, while −0.2 to 0.9 is stretched.
    const bool unitRange = m_info->sampleKind == SampleKind::Float && lowest >= 0 && highest <= 1.0001;
    // A flat page, or one with no finite values (lowest is still HUGE_VAL), keeps its natural
    // range.
    if (!unitRange && lowest < highest) {
        low = lowest;
        high = highest;
    }
    // Rewinding here lets the first next() start again from the top row.
    return m_raw.rewind();
}

std::size_t PageDecoder::rowBytes() const
{
    const std::size_t width = m_info->width;
    switch (m_format) {
    case RowFormat::Rgb:
        return width * 3;
    case RowFormat::Bits:
        // Bits are rounded up to whole bytes, so width 10 needs 2 bytes.
        return (width + 7) / 8;
    case RowFormat::Indices:
        return width;
    }
    return 0;
}

Status PageDecoder::next(const std::uint8_t *&row)
{
    // While batching, rows come only from the batches.
    if (m_batched)
        return m_batches.next(row);
    if (m_info->path == DecodePath::LibtiffRgba) {
        WFC_TRY(m_rgba.next(m_row.data()));
        row = m_row.data();
        return {};
    }
    RawRow raw;
    WFC_TRY(m_raw.next(raw));
    switch (m_format) {
    case RowFormat::Rgb:
        // toRgb's returned pointer is the row, and it may differ from the buffer passed in.
        row = m_converter.toRgb(raw, m_row.data());
        break;
    case RowFormat::Bits:
        m_converter.toBits(raw, m_row.data());
        row = m_row.data();
        break;
    case RowFormat::Indices:
        m_converter.toIndices(raw, m_row.data());
        row = m_row.data();
        break;
    }
    return {};
}

Status PageDecoder::nextBgr(std::uint8_t *bgr)
{
    const std::size_t width = m_info->width;
    if (m_batched) {
        // The batches are transformed straight into the file's order.
        const std::uint8_t *row = nullptr;
        WFC_TRY(m_batches.next(row, PixelOrder::Bgr));
        std::memcpy(bgr, row, width * 3);
        return {};
    }
    // The RGBA reader writes into bgr itself, so rgb starts out pointing there.
    const std::uint8_t *rgb = bgr;
    if (m_info->path == DecodePath::LibtiffRgba) {
        WFC_TRY(m_rgba.next(bgr));
    } else {
        RawRow raw;
        WFC_TRY(m_raw.next(raw));
        rgb = m_converter.toRgb(raw, bgr);
    }
    // The swap is skipped only for a native row written in place while greyRows() holds. Otherwise
    // rgbToBgr moves or reorders the row into bgr.
    if (rgb != bgr || m_info->path == DecodePath::LibtiffRgba || !m_converter.greyRows())
        rgbToBgr(rgb, bgr, width);
    return {};
}

Status PageDecoder::rewind()
{
    // The batches are rewound first, then the reader they gather through.
    if (m_batched)
        m_batches.rewind();
    if (m_info->path == DecodePath::LibtiffRgba)
        return m_rgba.rewind();
    return m_raw.rewind();
}

std::vector<Rgb8> PageDecoder::indexColours() const
{
    return m_converter.indexColours();
}

} // namespace wfc
