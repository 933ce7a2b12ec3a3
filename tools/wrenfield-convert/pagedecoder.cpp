// SPDX-License-Identifier: MIT
#include "pagedecoder.h"

#include "colourtable.h"
#include "splitwork.h"
#include "tifffile.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace wfc {

namespace {

// A batch holds about this many pixels: enough that starting a second thread for half of it
// costs little against the transform, little enough to stay in the caches.
constexpr std::uint64_t BatchPixels = std::uint64_t { 1 } << 17;
// Batches smaller than this (small pages) are transformed on one thread.
constexpr std::uint64_t ParallelBatchPixels = std::uint64_t { 1 } << 15;

} // namespace

bool PageDecoder::indexable(const PageInfo &info, int maxEntries)
{
    return info.path == DecodePath::Native
        && (info.model == ColourModel::Grey || info.model == ColourModel::Palette) && info.alphaSample < 0
        && info.bitsPerSample <= 8 && (1 << info.bitsPerSample) <= maxEntries;
}

Status PageDecoder::init(
    TiffFile &file, const PageInfo &info, RowFormat format, const ConvertLimits &limits, ColourTable *colour)
{
    m_info = &info;
    m_format = format;
    m_colour = colour && !colour->empty() ? colour : nullptr;
    if (format == RowFormat::Bits && !info.bilevel())
        return { ExitCode::Internal, "bit rows requested from a page that is not bilevel" };
    if (format == RowFormat::Indices && !indexable(info, 256))
        return { ExitCode::Internal, "index rows requested from a page without a small palette" };
    m_row.assign(rowBytes(), 0);
    m_batch = Batch {};
    if (m_colour && format == RowFormat::Rgb) {
        const std::uint64_t rows = std::clamp<std::uint64_t>(BatchPixels / info.width, 1, info.height);
        m_batch.capacity = static_cast<std::uint32_t>(rows);
        m_batch.threads = rows * info.width >= ParallelBatchPixels ? limits.threads : 1;
    }
    if (info.path == DecodePath::LibtiffRgba) {
        m_batch.used = m_batch.capacity > 0;
        return m_rgba.init(file, info, limits);
    }

    double low = 0;
    double high = 1;
    naturalRange(info.sampleKind, info.bitsPerSample, low, high);
    WFC_TRY(m_converter.init(file.handle(), info, low, high, m_colour));
    if ((info.sampleKind == SampleKind::Float || info.bitsPerSample > 16) && format == RowFormat::Rgb) {
        WFC_TRY(m_raw.init(file, info, m_converter.colourSamples(), limits));
        WFC_TRY(findValueRange(low, high));
        WFC_TRY(m_converter.init(file.handle(), info, low, high, m_colour));
    }
    m_batch.used = m_batch.capacity > 0 && m_converter.transformsRows();
    return m_raw.init(file, info, m_converter.samples(), limits);
}

Status PageDecoder::fillBatch()
{
    Batch &b = m_batch;
    const std::size_t width = m_info->width;
    const auto channels = static_cast<std::size_t>(m_colour->channels());
    const bool wide = m_colour->bits() > 8;
    const bool alpha = m_info->path == DecodePath::Native && m_converter.hasAlpha();
    const std::size_t samples = std::size_t { b.capacity } * width * channels;
    if (b.rgb.empty()) {
        if (wide)
            b.in16.resize(samples);
        else
            b.in8.resize(samples);
        b.alpha.resize(alpha ? std::size_t { b.capacity } * width : 0);
        b.rgb.resize(std::size_t { b.capacity } * width * 3);
    }
    b.count = std::min(b.capacity, m_info->height - b.decoded);
    b.next = 0;
    for (std::size_t i = 0; i < b.count; ++i) {
        const std::size_t at = i * width * channels;
        if (m_info->path == DecodePath::LibtiffRgba) {
            WFC_TRY(m_rgba.next(b.in8.data() + at));
            continue;
        }
        RawRow raw;
        WFC_TRY(m_raw.next(raw));
        if (wide)
            m_converter.colourInput(raw, b.in16.data() + at);
        else
            m_converter.colourInput(raw, b.in8.data() + at);
        if (alpha)
            m_converter.alphaLevels(raw, b.alpha.data() + i * width);
    }
    b.decoded += b.count;
    splitInTwo(b.count, b.count / 2, b.threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            std::uint8_t *rgb = b.rgb.data() + i * width * 3;
            if (wide)
                m_colour->apply(b.in16.data() + i * width * channels, width, rgb);
            else
                m_colour->apply(b.in8.data() + i * width * channels, width, rgb);
            if (alpha)
                m_converter.compositeAlpha(b.alpha.data() + i * width, rgb);
        }
    });
    return {};
}

// Floating-point samples have no fixed range, and 24- and 32-bit integer pages are
// measurements more often than pictures (a 16-bit scan stored in 32 bits would show black).
// Floats within 0 to 1 keep that range; everything else is stretched from its lowest to its
// highest value, so that the picture shows rather than clipping to black or white.
Status PageDecoder::findValueRange(double &low, double &high)
{
    double lowest = HUGE_VAL;
    double highest = -HUGE_VAL;
    std::vector<double> values(m_info->width);
    const int channels = static_cast<int>(m_converter.colourSamples().size());
    for (std::uint32_t y = 0; y < m_info->height; ++y) {
        RawRow row;
        WFC_TRY(m_raw.next(row));
        for (int c = 0; c < channels; ++c) {
            readNumericSamples(row.samples[static_cast<std::size_t>(c)], m_info->sampleKind,
                m_info->bitsPerSample, values.size(), values.data());
            for (double v : values) {
                if (std::isfinite(v)) {
                    lowest = std::min(lowest, v);
                    highest = std::max(highest, v);
                }
            }
        }
    }
    const bool unitRange = m_info->sampleKind == SampleKind::Float && lowest >= 0 && highest <= 1.0001;
    if (!unitRange && lowest < highest) {
        low = lowest;
        high = highest;
    }
    return m_raw.rewind();
}

std::size_t PageDecoder::rowBytes() const
{
    const std::size_t width = m_info->width;
    switch (m_format) {
    case RowFormat::Rgb:
        return width * 3;
    case RowFormat::Bits:
        return (width + 7) / 8;
    case RowFormat::Indices:
        return width;
    }
    return 0;
}

Status PageDecoder::next(const std::uint8_t *&row)
{
    if (m_batch.used) {
        if (m_batch.next == m_batch.count)
            WFC_TRY(fillBatch());
        row = m_batch.rgb.data() + std::size_t { m_batch.next++ } * m_info->width * 3;
        return {};
    }
    if (m_info->path == DecodePath::LibtiffRgba) {
        WFC_TRY(m_rgba.next(m_row.data()));
        row = m_row.data();
        return {};
    }
    RawRow raw;
    WFC_TRY(m_raw.next(raw));
    switch (m_format) {
    case RowFormat::Rgb:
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
    const std::uint8_t *rgb = bgr;
    if (m_batch.used) {
        WFC_TRY(next(rgb));
    } else if (m_info->path == DecodePath::LibtiffRgba) {
        WFC_TRY(m_rgba.next(bgr));
    } else {
        RawRow raw;
        WFC_TRY(m_raw.next(raw));
        rgb = m_converter.toRgb(raw, bgr);
    }
    if (rgb != bgr) {
        for (std::size_t x = 0; x < width; ++x, rgb += 3, bgr += 3) {
            bgr[0] = rgb[2];
            bgr[1] = rgb[1];
            bgr[2] = rgb[0];
        }
    } else if (m_info->path == DecodePath::LibtiffRgba || !m_converter.greyRows()) {
        for (std::size_t x = 0; x < width; ++x, bgr += 3)
            std::swap(bgr[0], bgr[2]);
    }
    return {};
}

Status PageDecoder::rewind()
{
    m_batch.count = 0;
    m_batch.next = 0;
    m_batch.decoded = 0;
    if (m_info->path == DecodePath::LibtiffRgba)
        return m_rgba.rewind();
    return m_raw.rewind();
}

std::vector<Rgb8> PageDecoder::indexColours() const
{
    return m_converter.indexColours();
}

} // namespace wfc
