// SPDX-License-Identifier: MIT
#pragma once

#include "quantize.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wfc {

// Maps a page held in memory to palette indices, on up to two cores.
//
// The page is cut into bands at rows fixed by its height alone (up to four bands of at least
// MinSplitRows rows), and each band is mapped from its top row down by a diffusion of its own:
// the diffusion of a lower band starts afresh a few rows above its seam instead of waiting for
// the band above. The bands can then run side by side, two on each core taking turns pixel by
// pixel (see PaletteMapperPair), and the indices are the same whether they do or not. Starting
// on the rows above the seam, whose indices the band above writes, gives the seam row the kind
// of error an unbroken page would carry into it: started at the seam itself, the row receives
// none, as at the top of a page, which shows in the blurred PSNR of bench/colour.
class PageMapper
{
public:
    // Bands have at least this many rows: a second thread or a second band would not pay on
    // fewer.
    static constexpr std::size_t MinSplitRows = 64;
    // Rows above its seam on which a band's diffusion starts (see mapBands).
    static constexpr std::size_t WarmUpRows = 16;

    PageMapper(std::vector<Rgb8> palette, std::size_t width, Dither dither);

    // Maps rows[y] (width pixels of packed 8-bit RGB) to indices[y] (width bytes) for every y,
    // on a second thread as well when `threads` is 2 or more and the system gives one. An
    // exception in the second thread (out of memory) is rethrown here.
    void map(const std::vector<const std::uint8_t *> &rows, const std::vector<std::uint8_t *> &indices,
        int threads) const;

    // The first row of each band of a page of the given height, then the height itself: {0,
    // height} for a page mapped as one band.
    static std::vector<std::size_t> seams(std::size_t height);

private:
    void mapBands(const std::vector<const std::uint8_t *> &rows, const std::vector<std::uint8_t *> &indices,
        const std::vector<std::size_t> &seams, std::size_t band, std::size_t count) const;

    std::vector<Rgb8> m_palette;
    std::size_t m_width;
    Dither m_dither;
};

} // namespace wfc
