// SPDX-License-Identifier: MIT
#include "errordiffusion.h"
#include "nearestcolour.h"
#include "quantize.h"

#include <algorithm>
#include <array>
#include <utility>

namespace wfc {

namespace {

constexpr int FullShare = 256;

std::vector<Rgb8> firstEntries(std::vector<Rgb8> palette)
{
    if (palette.size() > 256)
        palette.resize(256);
    return palette;
}

int clampLevel(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// What the rows of a page share: the palette and its look-up tables.
struct MappingTables
{
    MappingTables(std::vector<Rgb8> colours, std::size_t w, bool diffuse, Diffusion tuning)
        : palette(firstEntries(std::move(colours)))
        , nearest(palette)
        , width(w)
        , diffused(diffuse)
        , level(simdLevel())
    {
        tables.nearest = &nearest;
        tables.share = tuning.share;
        tables.limit = tuning.errorLimit;
        if (diffuse) {
            tables.factors = shorteningFactors(tuning.errorLimit);
            for (const Rgb8 &c : palette)
                tables.entries.insert(tables.entries.end(), { c.r, c.g, c.b, 0 });
        }
        greyPalette = !palette.empty() && std::all_of(palette.begin(), palette.end(), [](const Rgb8 &c) {
            return c.r == c.g && c.g == c.b;
        });
        if (greyPalette) {
            for (int v = 0; v < 256; ++v)
                greyNearest[static_cast<std::size_t>(v)] = nearest.find(v, v, v);
        }
    }
    MappingTables(const MappingTables &) = delete;
    MappingTables &operator=(const MappingTables &) = delete;

    std::vector<Rgb8> palette;
    NearestColour nearest;
    std::size_t width;
    bool diffused;
    SimdLevel level;
    DiffusionTables tables;
    // A palette of greys only, and the nearest entry to each grey. With such a palette a grey
    // page stays on the grey axis: the error of every pixel is the same on all three
    // channels, so the diffusion can follow one channel and look up a table of 256.
    bool greyPalette = false;
    std::array<std::uint8_t, 256> greyNearest {};
};

// One diffusion's state between rows.
struct Band
{
    Band(std::size_t width, bool diffuse)
        : current(diffuse ? ErrorLanes * (width + 2) : 0)
        , next(diffuse ? ErrorLanes * (width + 2) : 0)
    { }

    DiffusionRow row(const MappingTables &t, const std::uint8_t *rgb, std::uint8_t *indices)
    {
        return { rgb, indices, t.width, current.data(), next.data(), leftToRight };
    }
    // Moves on to the next row, which runs the other way.
    void advance()
    {
        std::swap(current, next);
        leftToRight = !leftToRight;
    }

    // Error carried into the current and the next row, one pixel of margin on each side.
    std::vector<std::int32_t> current;
    std::vector<std::int32_t> next;
    bool leftToRight = true;
    // The error carried into the current row is the same on all three channels.
    bool errorGrey = true;
};

void mapPlain(MappingTables &t, const std::uint8_t *rgb, std::uint8_t *indices)
{
    std::uint32_t lastKey = 0xffffffffu;
    std::uint8_t lastIndex = 0;
    for (std::size_t x = 0; x < t.width; ++x, rgb += 3) {
        const std::uint32_t key = (std::uint32_t { rgb[0] } << 16) | (std::uint32_t { rgb[1] } << 8) | rgb[2];
        if (key != lastKey) {
            lastKey = key;
            lastIndex = t.nearest.find(rgb[0], rgb[1], rgb[2]);
        }
        indices[x] = lastIndex;
    }
}

// True when the next row can take the grey path: a grey palette, a grey row, and an error
// carried from the row above that is grey too (it is not after a row with colours, until the
// error row happens to be grey again).
bool greyRowAhead(const MappingTables &t, Band &band, const std::uint8_t *rgb)
{
    if (!t.greyPalette)
        return false;
    for (std::size_t x = 0; x < t.width; ++x, rgb += 3) {
        if (rgb[0] != rgb[1] || rgb[1] != rgb[2])
            return false;
    }
    if (!band.errorGrey) {
        const std::vector<std::int32_t> &e = band.current;
        for (std::size_t i = 0; i < e.size(); i += ErrorLanes) {
            if (e[i] != e[i + 1] || e[i + 1] != e[i + 2])
                return false;
        }
        band.errorGrey = true;
    }
    return true;
}

// diffuseRow on the grey axis: the same sums on one channel, written to all three, and the
// nearest entry from a table. Gives the same indices as diffuseRow on the same row.
template<bool Capped>
void mapGreyDiffused(const MappingTables &t, Band &band, const std::uint8_t *rgb, std::uint8_t *indices)
{
    const std::int32_t *above = band.current.data();
    std::int32_t *below = band.next.data();
    const Rgb8 *colours = t.palette.data();
    const std::ptrdiff_t step = band.leftToRight ? 1 : -1;
    const auto w = static_cast<std::ptrdiff_t>(t.width);
    const auto lanes = static_cast<std::ptrdiff_t>(ErrorLanes);
    std::ptrdiff_t x = band.leftToRight ? 0 : w - 1;
    constexpr int Half = 1 << (ErrorShift - 1);
    const int share = t.tables.share;
    const int ahead = 7 * share;
    int aheadV = 0;
    int hereV = 0;
    int nextV = 0;
    const auto put = [](std::int32_t *out, int v) {
        out[0] = out[1] = out[2] = v;
        out[3] = 0;
    };
    for (std::ptrdiff_t n = 0; n < w; ++n, x += step) {
        int e = (above[lanes * (x + 1)] + aheadV + Half) >> ErrorShift;
        if constexpr (Capped) {
            int eg = e;
            int eb = e;
            limitLength(e, eg, eb, t.tables);
        }
        const int grey = clampLevel(rgb[3 * x] + e);
        const std::uint8_t index = t.greyNearest[static_cast<std::size_t>(grey)];
        indices[x] = index;
        const int q = grey - colours[index].r;
        aheadV = q * ahead;
        const int d = q * share;
        put(below + lanes * (x + 1 - step), hereV + d * 3);
        hereV = nextV + d * 5;
        nextV = d;
    }
    put(below + lanes * (x + 1 - step), hereV);
    band.advance();
}

// Maps one row of a band.
void mapRow(MappingTables &t, Band &band, const std::uint8_t *rgb, std::uint8_t *indices)
{
    if (t.palette.empty()) {
        std::fill(indices, indices + t.width, std::uint8_t { 0 });
        return;
    }
    if (!t.diffused) {
        mapPlain(t, rgb, indices);
        return;
    }
    if (greyRowAhead(t, band, rgb)) {
        if (t.tables.limit > 0)
            mapGreyDiffused<true>(t, band, rgb, indices);
        else
            mapGreyDiffused<false>(t, band, rgb, indices);
        return;
    }
    band.errorGrey = false;
    diffuseRow(t.tables, band.row(t, rgb, indices), t.level);
    band.advance();
}

Diffusion tuningFor(Dither dither, std::size_t colours)
{
    return dither == Dither::Tempered ? temperedDiffusion(colours) : Diffusion {};
}

} // namespace

Diffusion temperedDiffusion(std::size_t colours)
{
    // Measured on the corpus photographs at 16 and 256 colours (bench/colour/run.py --explore).
    // The cap of 20 levels suited all of them at 16 colours, better than one in proportion to
    // the palette's spacing. With eight colours or fewer they lie so far apart that the cap
    // would stop them mixing at all (such palettes come from pages that fit them, where no
    // error arises, or from a caller asking for so few), so diffusion stays classic there.
    // Large palettes come with their hull widened (see widenHull), so that the error that is
    // passed on can be paid back; passing on 180/256 of it then sits best between the noise
    // diffusion adds to each pixel and the error it leaves in the local mean.
    if (colours <= 8)
        return { FullShare, 0 };
    if (colours <= 48)
        return { FullShare, 20 };
    return { 180, 0 };
}

struct PaletteMapper::Impl
{
    Impl(std::vector<Rgb8> colours, std::size_t width, bool diffuse, Diffusion tuning)
        : tables(std::move(colours), width, diffuse, tuning)
        , band(width, diffuse)
    { }

    MappingTables tables;
    Band band;
};

PaletteMapper::PaletteMapper(std::vector<Rgb8> palette, std::size_t width, Dither dither)
    : m_impl(nullptr)
{
    const Diffusion tuning = tuningFor(dither, palette.size());
    m_impl = new Impl(std::move(palette), width, dither != Dither::None, tuning);
}

PaletteMapper::PaletteMapper(std::vector<Rgb8> palette, std::size_t width, Diffusion diffusion)
    : m_impl(new Impl(std::move(palette), width, true,
        { std::clamp(diffusion.share, 0, FullShare), std::max(diffusion.errorLimit, 0) }))
{ }

PaletteMapper::~PaletteMapper()
{
    delete m_impl;
}

void PaletteMapper::mapRow(const std::uint8_t *rgb, std::uint8_t *indices)
{
    wfc::mapRow(m_impl->tables, m_impl->band, rgb, indices);
}

struct PaletteMapperPair::Impl
{
    Impl(std::vector<Rgb8> colours, std::size_t width, Dither dither, Diffusion tuning)
        : tables(std::move(colours), width, dither != Dither::None, tuning)
        , first(width, dither != Dither::None)
        , second(width, dither != Dither::None)
    { }

    MappingTables tables;
    Band first;
    Band second;
};

PaletteMapperPair::PaletteMapperPair(std::vector<Rgb8> palette, std::size_t width, Dither dither)
    : m_impl(nullptr)
{
    const Diffusion tuning = tuningFor(dither, palette.size());
    m_impl = new Impl(std::move(palette), width, dither, tuning);
}

PaletteMapperPair::~PaletteMapperPair()
{
    delete m_impl;
}

void PaletteMapperPair::mapRows(const std::uint8_t *firstRgb, std::uint8_t *firstIndices,
    const std::uint8_t *secondRgb, std::uint8_t *secondIndices)
{
    MappingTables &t = m_impl->tables;
    Band &a = m_impl->first;
    Band &b = m_impl->second;
    // A palette of greys has a quicker path of its own for grey rows (mapRow), which looks at
    // each row first; only colour diffusion gains from taking turns.
    const bool together = !t.palette.empty() && t.diffused && !t.greyPalette;
    if (!together) {
        wfc::mapRow(t, a, firstRgb, firstIndices);
        wfc::mapRow(t, b, secondRgb, secondIndices);
        return;
    }
    a.errorGrey = false;
    b.errorGrey = false;
    const DiffusionRow rows[2] = { a.row(t, firstRgb, firstIndices), b.row(t, secondRgb, secondIndices) };
    diffuseRows(t.tables, rows, 2, t.level);
    a.advance();
    b.advance();
}

void PaletteMapperPair::mapFirst(const std::uint8_t *rgb, std::uint8_t *indices)
{
    wfc::mapRow(m_impl->tables, m_impl->first, rgb, indices);
}

void PaletteMapperPair::mapSecond(const std::uint8_t *rgb, std::uint8_t *indices)
{
    wfc::mapRow(m_impl->tables, m_impl->second, rgb, indices);
}

} // namespace wfc
