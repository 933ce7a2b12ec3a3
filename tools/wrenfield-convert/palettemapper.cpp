// SPDX-License-Identifier: MIT
#include "nearestcolour.h"
#include "quantize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace wfc {

namespace {

// Errors are carried in 1/4096 of a level: the Floyd-Steinberg weights are sixteenths and the
// share passed on is in 1/256, so nothing is rounded away before it reaches a pixel.
constexpr int ErrorShift = 12;
constexpr int FullShare = 256;
// Squared error lengths whose shortening factor is kept in a table (32 KB): errors up to 128
// levels long, nearly all of them.
constexpr std::size_t FactorTable = std::size_t { 1 } << 14;

std::vector<Rgb8> firstEntries(std::vector<Rgb8> palette)
{
    if (palette.size() > 256)
        palette.resize(256);
    return palette;
}

// The factor in 1/65536 that shortens a vector of the given squared length to length limit;
// 65536 (none) when it is that short already.
std::uint32_t shortening(int squared, int limit)
{
    if (squared <= limit * limit)
        return 65536;
    return static_cast<std::uint32_t>(std::lround(65536.0 * limit / std::sqrt(static_cast<double>(squared))));
}

// Shortens the error vector (r, g, b) to length limit, keeping its direction. Each pixel of
// the diffusion waits for this, so it is integer arithmetic on a factor from a table (less 1,
// to fit 16 bits) for the common lengths: converting to float and back cost more than the
// rest of the pixel.
void limitLength(int &r, int &g, int &b, int limit, const std::vector<std::uint16_t> &factors)
{
    const int squared = r * r + g * g + b * b;
    if (squared <= limit * limit)
        return;
    const std::uint32_t factor = static_cast<std::size_t>(squared) < factors.size()
        ? factors[static_cast<std::size_t>(squared)] + 1u
        : shortening(squared, limit);
    // Rounded half away from zero, the same for both signs.
    const auto scaled = [factor](int v) {
        const auto size = static_cast<std::uint32_t>(v < 0 ? -v : v);
        const auto s = static_cast<int>((size * factor + 32768u) >> 16);
        return v < 0 ? -s : s;
    };
    r = scaled(r);
    g = scaled(g);
    b = scaled(b);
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
        , diffusion(tuning)
        , current(diffuse ? 3 * (w + 2) : 0)
        , next(diffuse ? 3 * (w + 2) : 0)
    {
        if (diffuse && tuning.errorLimit > 0) {
            factors.resize(FactorTable);
            for (std::size_t i = 0; i < FactorTable; ++i)
                factors[i]
                    = static_cast<std::uint16_t>(shortening(static_cast<int>(i), tuning.errorLimit) - 1);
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
    template<bool Capped> void mapDiffused(const std::uint8_t *rgb, std::uint8_t *indices);
    template<bool Capped> void mapGreyDiffused(const std::uint8_t *rgb, std::uint8_t *indices);
    bool greyRowAhead(const std::uint8_t *rgb);

    std::vector<Rgb8> palette;
    NearestColour nearest;
    std::size_t width;
    bool diffused;
    Diffusion diffusion;
    // Error carried into the current and the next row, one pixel of margin on each side.
    std::vector<int> current;
    std::vector<int> next;
    bool leftToRight = true;
    // Shortening factors by squared error length, for the cap (see limitLength).
    std::vector<std::uint16_t> factors;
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

// Serpentine Floyd-Steinberg: odd rows run right to left, so the error does not pile up
// towards one side of the page. The error for the pixel ahead and the two pending sums for
// the next row stay in registers; each next-row value is written once, when complete. Each
// pixel waits for the one before it, so the loop keeps that chain short: integer error, one
// table read for most look-ups, and the cap compiled in only when it is used.
template<bool Capped> void PaletteMapper::Impl::mapDiffused(const std::uint8_t *rgb, std::uint8_t *indices)
{
    const int *above = current.data();
    int *below = next.data();
    const Rgb8 *colours = palette.data();
    const std::ptrdiff_t step = leftToRight ? 1 : -1;
    const auto w = static_cast<std::ptrdiff_t>(width);
    std::ptrdiff_t x = leftToRight ? 0 : w - 1;
    constexpr int Half = 1 << (ErrorShift - 1);
    const int share = diffusion.share;
    const int ahead = 7 * share;
    const int limit = diffusion.errorLimit;
    int aheadR = 0, aheadG = 0, aheadB = 0;
    int hereR = 0, hereG = 0, hereB = 0; // next-row sums for x so far
    int nextR = 0, nextG = 0, nextB = 0; // next-row sums for x + step so far
    for (std::ptrdiff_t n = 0; n < w; ++n, x += step) {
        const std::uint8_t *px = rgb + 3 * x;
        const int *in = above + 3 * (x + 1);
        int wr, wg, wb;
        if constexpr (Capped) {
            int er = (in[0] + aheadR + Half) >> ErrorShift;
            int eg = (in[1] + aheadG + Half) >> ErrorShift;
            int eb = (in[2] + aheadB + Half) >> ErrorShift;
            limitLength(er, eg, eb, limit, factors);
            wr = clampLevel(px[0] + er);
            wg = clampLevel(px[1] + eg);
            wb = clampLevel(px[2] + eb);
        } else {
            // The same sums with the pixel folded in first, so that only one addition and the
            // shift wait for the pixel before.
            wr = clampLevel(((px[0] << ErrorShift) + in[0] + Half + aheadR) >> ErrorShift);
            wg = clampLevel(((px[1] << ErrorShift) + in[1] + Half + aheadG) >> ErrorShift);
            wb = clampLevel(((px[2] << ErrorShift) + in[2] + Half + aheadB) >> ErrorShift);
        }
        const std::uint8_t index = nearest.find(wr, wg, wb);
        indices[x] = index;
        const Rgb8 got = colours[index];
        const int qr = wr - got.r;
        const int qg = wg - got.g;
        const int qb = wb - got.b;
        aheadR = qr * ahead;
        aheadG = qg * ahead;
        aheadB = qb * ahead;
        const int dr = qr * share;
        const int dg = qg * share;
        const int db = qb * share;
        int *out = below + 3 * (x + 1 - step);
        out[0] = hereR + dr * 3;
        out[1] = hereG + dg * 3;
        out[2] = hereB + db * 3;
        hereR = nextR + dr * 5;
        hereG = nextG + dg * 5;
        hereB = nextB + db * 5;
        nextR = dr;
        nextG = dg;
        nextB = db;
    }
    int *last = below + 3 * (x + 1 - step);
    last[0] = hereR;
    last[1] = hereG;
    last[2] = hereB;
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
        for (std::size_t i = 0; i < current.size(); i += 3) {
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
    const int *above = current.data();
    int *below = next.data();
    const Rgb8 *colours = palette.data();
    const std::ptrdiff_t step = leftToRight ? 1 : -1;
    const auto w = static_cast<std::ptrdiff_t>(width);
    std::ptrdiff_t x = leftToRight ? 0 : w - 1;
    constexpr int Half = 1 << (ErrorShift - 1);
    const int share = diffusion.share;
    const int ahead = 7 * share;
    const int limit = diffusion.errorLimit;
    int aheadV = 0;
    int hereV = 0;
    int nextV = 0;
    for (std::ptrdiff_t n = 0; n < w; ++n, x += step) {
        const int v = rgb[3 * x];
        const int *in = above + 3 * (x + 1);
        int level;
        if constexpr (Capped) {
            int er = (in[0] + aheadV + Half) >> ErrorShift;
            int eg = er;
            int eb = er;
            limitLength(er, eg, eb, limit, factors);
            level = clampLevel(v + er);
        } else {
            level = clampLevel(((v << ErrorShift) + in[0] + Half + aheadV) >> ErrorShift);
        }
        const std::uint8_t index = greyNearest[static_cast<std::size_t>(level)];
        indices[x] = index;
        const int q = level - colours[index].r;
        aheadV = q * ahead;
        const int d = q * share;
        int *out = below + 3 * (x + 1 - step);
        out[0] = out[1] = out[2] = hereV + d * 3;
        hereV = nextV + d * 5;
        nextV = d;
    }
    int *last = below + 3 * (x + 1 - step);
    last[0] = last[1] = last[2] = hereV;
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
    const bool capped = d.diffusion.errorLimit > 0;
    if (d.greyRowAhead(rgb)) {
        if (capped)
            d.mapGreyDiffused<true>(rgb, indices);
        else
            d.mapGreyDiffused<false>(rgb, indices);
        return;
    }
    d.errorGrey = false;
    if (capped)
        d.mapDiffused<true>(rgb, indices);
    else
        d.mapDiffused<false>(rgb, indices);
}

} // namespace wfc
