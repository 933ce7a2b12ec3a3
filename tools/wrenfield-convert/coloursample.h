// SPDX-License-Identifier: MIT
#pragma once

#include "colourhistogram.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wfc {

// The exact colours of a sample of a page's pixels, with about how many pixels have each. Every
// pixel of the first 32K is taken (all of a small page), then one in four, each counted for the
// four it stands for; which pixels are taken depends on their place in the page only, not on
// how it is cut into rows. Memory is bounded (1 MB) whatever the page: when the table fills,
// half of the colours are dropped, chosen by a hash of the colour, and that half is not taken
// again. The palette is fitted to these colours once the histogram's cells have placed it
// roughly: a cell 8 levels wide is as wide as the spacing of a 256-colour palette in the busy
// parts of a photo.
class ColourSample
{
public:
    ColourSample();

    // Samples the width pixels of one packed 8-bit RGB row, the next of the page.
    void addRow(const std::uint8_t *rgb, std::size_t width);
    // Samples a row whose first pixel is the page's pixel number `position`, in the order the
    // rows would be given to addRow.
    void addRowAt(const std::uint8_t *rgb, std::size_t width, std::uint64_t position);
    // Adds the colours of another sample of other rows of the same page, given to addRowAt:
    // the colours and counts are then those of one sample of all the rows. (Which colours a
    // full table drops depends on how many there are, not on the order they came in.)
    void merge(const ColourSample &other);
    // One weighted colour per sampled colour (the colour, its count), in table order, which
    // depends on the order the colours came in.
    std::vector<WeightedColour> colours() const;

private:
    static constexpr unsigned SlotBits = 17;
    // Pixels taken one by one, then every Stride-th.
    static constexpr std::uint64_t AllUpTo = std::uint64_t { 1 } << 15;
    static constexpr std::uint64_t Stride = 4;

    bool kept(std::uint32_t key) const;
    void insert(std::uint32_t key, std::uint64_t count);
    void thin();

    // Each slot: 0 = empty, else key << 40 | count.
    std::vector<std::uint64_t> m_slots;
    std::size_t m_used = 0;
    // Colours whose hash has this many leading zero bits or more are kept.
    unsigned m_level = 0;
    // Pixels seen so far.
    std::uint64_t m_position = 0;
};

} // namespace wfc
