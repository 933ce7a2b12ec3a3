// SPDX-License-Identifier: MIT
#pragma once

#include "quantize.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wfc {

// Maps a page held in memory to palette indices, on up to two cores.
//
// The page is cut into two bands at a row fixed by its height alone, and each band is mapped
// by its own PaletteMapper from its top row down: the error diffusion of the lower band starts
// afresh at the seam instead of waiting for the upper band's last row. The bands can then run
// side by side, and the indices are the same whether they do or not. The seam is one row where
// the diffused error of the row above is dropped, as at the top of a page; it does not show.
class PageMapper
{
public:
    // Pages with fewer rows than this are mapped as one band: a second thread would not pay.
    static constexpr std::size_t MinSplitRows = 64;

    PageMapper(std::vector<Rgb8> palette, std::size_t width, Dither dither);

    // Maps rows[y] (width pixels of packed 8-bit RGB) to indices[y] (width bytes) for every y,
    // on a second thread as well when `threads` is 2 or more and the system gives one. An
    // exception in the second thread (out of memory) is rethrown here.
    void map(const std::vector<const std::uint8_t *> &rows, const std::vector<std::uint8_t *> &indices,
        int threads) const;

    // The first row of the lower band of a page of the given height; the height itself when
    // the page is mapped as one band.
    static std::size_t seamRow(std::size_t height);

private:
    void mapBand(const std::vector<const std::uint8_t *> &rows, const std::vector<std::uint8_t *> &indices,
        std::size_t first, std::size_t end) const;

    std::vector<Rgb8> m_palette;
    std::size_t m_width;
    Dither m_dither;
};

} // namespace wfc
