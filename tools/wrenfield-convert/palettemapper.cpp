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

} // namespace

struct PaletteMapper::Impl
{
    Impl(std::vector<Rgb8> colours, std::size_t w, bool diffuse, Diffusion tuning)
        : palette(firstEntries(std::move(colours)))
        , nearest(palette)
        , width(w)
        , diffused(diffuse)
        , current(diffuse ? ErrorLanes * (w + 2) : 0)
        , next(diffuse ? ErrorLanes * (w + 2) : 0)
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

    void mapPlain(const std::uint8_t *rgb, std::uint8_t *indices);
    void mapDiffused(const std::uint8_t *rgb, std::uint8_t *indices);
    template<bool Capped> void mapGreyDiffused(const std::uint8_t *rgb, std::uint8_t *indices);
    bool greyRowAhead(const std::uint8_t *rgb);

    std::vector<Rgb8> palette;
    NearestColour nearest;
    std::size_t width;
    bool diffused;
    DiffusionTables tables;
    // Error carried into the current and the next row, one pixel of margin on each side.
    std::vector<std::int32_t> current;
    std::vector<std::int32_t> next;
    bool leftToRight = true;
    SimdLevel level;
    // A palette of greys only, and the nearest entry to each grey. With such a palette a grey
    // page stays on the grey axis: the error of every pixel is the same on all three
    // channels, so the diffusion can follow one channel and look up a table of 256.
    bool greyPalette = false;
    std::array<std::uint8_t, 256> greyNearest {};
    // The error carried into the current row is the same on all three channels.
    bool errorGrey = true;
};

void PaletteMapper::Impl::mapPlain(const std::uint8_t *rgb, std::uint8_t *indices)
{
    std::uint32_t lastKey = 0xffffffffu;
    std::uint8_t lastIndex = 0;
    for (std::size_t x = 0; x < width; ++x, rgb += 3) {
        const std::uint32_t key = (std::uint32_t { rgb[0] } << 16) | (std::uint32_t { rgb[1] } << 8) | rgb[2];
        if (key != lastKey) {
            lastKey = key;
            lastIndex = nearest.find(rgb[0], rgb[1], rgb[2]);
        }
        indices[x] = lastIndex;
    }
}

void PaletteMapper::Impl::mapDiffused(const std::uint8_t *rgb, std::uint8_t *indices)
{
    diffuseRow(tables, { rgb, indices, width, current.data(), next.data(), leftToRight }, level);
    std::swap(current, next);
    leftToRight = !leftToRight;
}

// True when the next row can take the grey path: a grey palette, a grey row, and an error
// carried from the row above that is grey too (it is not after a row with colours, until the
// error row happens to be grey again).
bool PaletteMapper::Impl::greyRowAhead(const std::uint8_t *rgb)
{
    if (!greyPalette)
        return false;
    for (std::size_t x = 0; x < width; ++x, rgb += 3) {
        if (rgb[0] != rgb[1] || rgb[1] != rgb[2])
            return false;
    }
    if (!errorGrey) {
        for (std::size_t i = 0; i < current.size(); i += ErrorLanes) {
            if (current[i] != current[i + 1] || current[i + 1] != current[i + 2])
                return false;
        }
        errorGrey = true;
    }
    return true;
}

// mapDiffused on the grey axis: the same sums on one channel, written to all three, and the
// nearest entry from a table. Gives the same indices as mapDiffused on the same row.
template<bool Capped>
void PaletteMapper::Impl::mapGreyDiffused(const std::uint8_t *rgb, std::uint8_t *indices)
{
    const std::int32_t *above = current.data();
    std::int32_t *below = next.data();
    const Rgb8 *colours = palette.data();
    const std::ptrdiff_t step = leftToRight ? 1 : -1;
    const auto w = static_cast<std::ptrdiff_t>(width);
    const auto lanes = static_cast<std::ptrdiff_t>(ErrorLanes);
    std::ptrdiff_t x = leftToRight ? 0 : w - 1;
    constexpr int Half = 1 << (ErrorShift - 1);
    const int share = tables.share;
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
            limitLength(e, eg, eb, tables);
        }
        const int grey = clampLevel(rgb[3 * x] + e);
        const std::uint8_t index = greyNearest[static_cast<std::size_t>(grey)];
        indices[x] = index;
        const int q = grey - colours[index].r;
        aheadV = q * ahead;
        const int d = q * share;
        put(below + lanes * (x + 1 - step), hereV + d * 3);
        hereV = nextV + d * 5;
        nextV = d;
    }
    put(below + lanes * (x + 1 - step), hereV);
    std::swap(current, next);
    leftToRight = !leftToRight;
}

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

PaletteMapper::PaletteMapper(std::vector<Rgb8> palette, std::size_t width, Dither dither)
    : m_impl(nullptr)
{
    const Diffusion tuning = dither == Dither::Tempered ? temperedDiffusion(palette.size()) : Diffusion {};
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
    if (m_impl->palette.empty()) {
        std::fill(indices, indices + m_impl->width, std::uint8_t { 0 });
        return;
    }
    Impl &d = *m_impl;
    if (!d.diffused) {
        d.mapPlain(rgb, indices);
        return;
    }
    const bool capped = d.tables.limit > 0;
    if (d.greyRowAhead(rgb)) {
        if (capped)
            d.mapGreyDiffused<true>(rgb, indices);
        else
            d.mapGreyDiffused<false>(rgb, indices);
        return;
    }
    d.errorGrey = false;
    d.mapDiffused(rgb, indices);
}

} // namespace wfc
