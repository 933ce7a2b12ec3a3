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

std::size_t PageMapper::seamRow(std::size_t height)
{
    return height < 2 * MinSplitRows ? height : height / 2;
}

void PageMapper::mapBand(const std::vector<const std::uint8_t *> &rows,
    const std::vector<std::uint8_t *> &indices, std::size_t first, std::size_t end) const
{
    if (first >= end)
        return;
    // Each band has its own mapper: the error rows and the nearest-colour cache it fills as
    // it goes are its own, so the bands share nothing but the palette.
    PaletteMapper mapper(m_palette, m_width, m_dither);
    for (std::size_t y = first; y < end; ++y)
        mapper.mapRow(rows[y], indices[y]);
}

void PageMapper::map(const std::vector<const std::uint8_t *> &rows,
    const std::vector<std::uint8_t *> &indices, int threads) const
{
    const std::size_t height = std::min(rows.size(), indices.size());
    const std::size_t seam = seamRow(height);
    splitInTwo(height, seam, threads,
        [&](std::size_t first, std::size_t end) { mapBand(rows, indices, first, end); });
}

} // namespace wfc
