// SPDX-License-Identifier: MIT
// RowConverter, continued: the rows of a page whose colours a colour table (its ICC profile)
// turns into sRGB, gathered as the table takes them.
#include "colourtable.h"
#include "rowconverter.h"

#include <algorithm>
#include <cstring>

namespace wfc {

// A palette page's colours are transformed once, from the colormap's 16 bits.
void RowConverter::applyToPalette()
{
    const std::size_t entries = m_palette.size();
    std::vector<std::uint16_t> colours(entries * 3);
    for (std::size_t i = 0; i < entries; ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            const std::uint16_t v = m_info.colormap[c][i];
            colours[3 * i + c] = m_info.colormapEightBit ? static_cast<std::uint16_t>(v * 257u) : v;
        }
    }
    std::vector<std::uint8_t> rgb(entries * 3);
    m_profile->apply(colours.data(), entries, rgb.data());
    for (std::size_t i = 0; i < entries; ++i)
        m_palette[i] = { rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2] };
    m_paletteWords.clear();
}

// A grey page whose profile keeps greys grey (a matrix-shaper's curve does) needs no transform
// per pixel: the grey of each sample pattern is looked up once, into the level map itself, and
// the page then converts as fast as any grey page. False when the map has no table (samples of
// more than 16 bits) or the profile tints its greys.
bool RowConverter::foldGreyProfile()
{
    const std::vector<Rgb8> &levels = m_profile->levels();
    const auto tinted = [](const Rgb8 &c) { return c.r != c.g || c.g != c.b; };
    if (m_profile->kind() != ColourTable::Kind::Grey || !m_colour.hasTable()
        || std::any_of(levels.begin(), levels.end(), tinted))
        return false;
    // Every sample pattern once, as one row: 16-bit samples in the host's order, narrower ones
    // packed from the most significant bit, as libtiff leaves them.
    const unsigned bits = m_info.bitsPerSample;
    const std::size_t patterns = std::size_t { 1 } << bits;
    std::vector<std::uint8_t> row;
    if (bits == 16) {
        row.resize(patterns * 2);
        for (std::size_t i = 0; i < patterns; ++i) {
            const auto v = static_cast<std::uint16_t>(i);
            std::memcpy(row.data() + 2 * i, &v, 2);
        }
    } else {
        row.assign((patterns * bits + 7) / 8, 0);
        for (std::size_t i = 0; i < patterns; ++i) {
            for (unsigned b = 0; b < bits; ++b) {
                const std::size_t bit = i * bits + b;
                if ((i >> (bits - 1 - b)) & 1u)
                    row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (0x80u >> (bit % 8)));
            }
        }
    }
    const SampleView view { row.data(), 0, 1 };
    std::vector<std::uint8_t> grey(patterns);
    if (m_profile->bits() > 8) {
        std::vector<std::uint16_t> wide(patterns);
        m_wide.map(view, patterns, wide.data(), 1);
        for (std::size_t i = 0; i < patterns; ++i)
            grey[i] = levels[wide[i]].r;
    } else {
        m_colour.map(view, patterns, grey.data(), 1);
        for (std::size_t i = 0; i < patterns; ++i)
            grey[i] = levels[grey[i]].r;
    }
    m_colour.setTable(std::move(grey));
    return true;
}

bool RowConverter::transformsRows() const
{
    return m_profile && m_info.model != ColourModel::Palette;
}

bool RowConverter::hasAlpha() const
{
    return m_info.alphaSample >= 0;
}

void RowConverter::managedToRgb(const RawRow &row, std::uint8_t *rgb)
{
    const std::size_t width = m_info.width;
    if (m_info.model == ColourModel::Palette) {
        paletteToRgb(row.samples[0], rgb); // its colours were transformed once
        return;
    }
    if (m_profile->bits() > 8) {
        colourInput(row, m_levels16.data());
        m_profile->apply(m_levels16.data(), width, rgb);
    } else {
        colourInput(row, m_levels8.data());
        m_profile->apply(m_levels8.data(), width, rgb);
    }
}

void RowConverter::colourInput(const RawRow &row, std::uint8_t *levels)
{
    if (m_info.model == ColourModel::YCbCr)
        ycbcrToRgb(row, levels);
    else
        gatherLevels(row, levels);
}

void RowConverter::colourInput(const RawRow &row, std::uint16_t *levels)
{
    if (m_info.model == ColourModel::Lab)
        gatherLab(row, levels);
    else
        gatherWideLevels(row, levels);
}

// The colour samples of a grey, RGB or CMYK row as interleaved 8-bit levels.
void RowConverter::gatherLevels(const RawRow &row, std::uint8_t *out)
{
    const auto channels = static_cast<std::size_t>(m_colourCount);
    if (m_colour.identity() && !m_info.planarSeparate && m_info.samplesPerPixel == m_colourCount) {
        std::memcpy(out, row.samples[0].data, m_info.width * channels);
        return;
    }
    if (m_colour.identity() && channels > 1) {
        interleave(row, channels, out);
        return;
    }
    for (std::size_t c = 0; c < channels; ++c)
        m_colour.map(row.samples[c], m_info.width, out + c, channels);
}

void RowConverter::gatherWideLevels(const RawRow &row, std::uint16_t *out)
{
    const auto channels = static_cast<std::size_t>(m_colourCount);
    if (m_wide.identity() && !m_info.planarSeparate && m_info.samplesPerPixel == m_colourCount) {
        std::memcpy(out, row.samples[0].data, m_info.width * channels * sizeof *out);
        return;
    }
    for (std::size_t c = 0; c < channels; ++c)
        m_wide.map(row.samples[c], m_info.width, out + c, channels);
}

// CIE L*a*b* in the ICC's 16-bit encoding: L* 0 to 100 over 0 to 65535, a* and b* -128 to 127
// over 0 to 65535 with 0 at 32896. The TIFF stores a* and b* signed, in 1/256 at 16 bits.
void RowConverter::gatherLab(const RawRow &row, std::uint16_t *out)
{
    const std::size_t width = m_info.width;
    const unsigned bits = m_info.bitsPerSample;
    readRawLab(row);
    const std::uint32_t *l = m_raw.data();
    const std::uint32_t *a = l + width;
    const std::uint32_t *b = a + width;
    const auto chroma = [bits](std::uint32_t v) {
        if (bits == 8)
            return static_cast<std::uint16_t>((static_cast<std::int8_t>(v) + 128) * 257);
        const std::int32_t encoded = 32896 + static_cast<std::int16_t>(v) * 257 / 256;
        return static_cast<std::uint16_t>(std::clamp(encoded, 0, 65535));
    };
    for (std::size_t x = 0; x < width; ++x, out += 3) {
        out[0] = static_cast<std::uint16_t>(bits == 8 ? l[x] * 257 : l[x]);
        out[1] = chroma(a[x]);
        out[2] = chroma(b[x]);
    }
}

} // namespace wfc
