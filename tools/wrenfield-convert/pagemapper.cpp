// SPDX-License-Identifier: MIT
#include "pagemapper.h"

#include "splitwork.h"

#include <algorithm>
#include <utility>

namespace wfc {

PageMapper::PageMapper(std::vector<Rgb8> palette, std::size_t width, Dither dither)
    : m_palette(std::move(palette))
    , m_width(width)
    , m_dither(dither)
{ }

std::vector<std::size_t> PageMapper::seams(std::size_t height)
{
    const std::size_t bands = height >= 4 * MinSplitRows ? 4 : height >= 2 * MinSplitRows ? 2 : 1;
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i <= bands; ++i)
        out.push_back(height * i / bands);
    return out;
}

// Maps bands [band, band + count), one or two of them; two take turns pixel by pixel. A band
// below a seam starts its diffusion WarmUpRows rows higher, on rows whose indices are thrown
// away, so that its first row receives error as the rows of an unbroken page do. Each call has
// mappers of its own: the error rows and the nearest-colour cache they fill as they go are its
// own, so calls share nothing but the palette.
void PageMapper::mapBands(const std::vector<const std::uint8_t *> &rows,
    const std::vector<std::uint8_t *> &indices, const std::vector<std::size_t> &seams, std::size_t band,
    std::size_t count) const
{
    std::vector<std::uint8_t> scratch(m_width);
    // The band's rows from where its diffusion starts, and where each row's indices go.
    const auto start = [&](std::size_t b) { return b == 0 ? 0 : seams[b] - std::min(WarmUpRows, seams[b]); };
    const auto out = [&](std::size_t b, std::size_t y) { return y < seams[b] ? scratch.data() : indices[y]; };
    if (count == 1) {
        PaletteMapper mapper(m_palette, m_width, m_dither);
        for (std::size_t y = start(band); y < seams[band + 1]; ++y)
            mapper.mapRow(rows[y], out(band, y));
        return;
    }
    PaletteMapperPair pair(m_palette, m_width, m_dither);
    const std::size_t first = start(band);
    const std::size_t second = start(band + 1);
    const std::size_t firstRows = seams[band + 1] - first;
    const std::size_t secondRows = seams[band + 2] - second;
    std::vector<std::uint8_t> secondScratch(m_width);
    const auto outSecond
        = [&](std::size_t y) { return y < seams[band + 1] ? secondScratch.data() : indices[y]; };
    for (std::size_t i = 0; i < std::min(firstRows, secondRows); ++i)
        pair.mapRows(rows[first + i], out(band, first + i), rows[second + i], outSecond(second + i));
    for (std::size_t i = secondRows; i < firstRows; ++i)
        pair.mapFirst(rows[first + i], out(band, first + i));
    for (std::size_t i = firstRows; i < secondRows; ++i)
        pair.mapSecond(rows[second + i], outSecond(second + i));
}

void PageMapper::map(const std::vector<const std::uint8_t *> &rows,
    const std::vector<std::uint8_t *> &indices, int threads) const
{
    const std::size_t height = std::min(rows.size(), indices.size());
    const std::vector<std::size_t> bands = seams(height);
    const std::size_t count = bands.size() - 1;
    if (count == 1) {
        mapBands(rows, indices, bands, 0, 1);
        return;
    }
    // Two bands take a core each; four go in pairs. On one core two bands are a pair.
    const std::size_t perCore = count == 4 || threads < 2 ? 2 : 1;
    const std::size_t units = count / perCore;
    splitInTwo(units, units / 2, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t unit = begin; unit < end; ++unit)
            mapBands(rows, indices, bands, unit * perCore, perCore);
    });
}

} // namespace wfc
