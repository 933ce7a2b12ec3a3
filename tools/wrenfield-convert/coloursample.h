// SPDX-License-Identifier: MIT
#pragma once

#include "colourhistogram.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wfc {

// The exact colours of a sample of a page's pixels, with how many sampled pixels have each.
// One pixel in four is taken, in page order, so the sample does not depend on how the page is
// cut into rows. Memory is bounded (1 MB) whatever the page: when the table fills, half of the
// colours are dropped, chosen by a hash of the colour, and that half is not taken again. The
// palette is fitted to these colours once the histogram's cells have placed it roughly: a cell
// 8 levels wide is as wide as the spacing of a 256-colour palette in the busy parts of a photo.
class ColourSample
{
public:
    ColourSample();

    // Samples the width pixels of one packed 8-bit RGB row.
    void addRow(const std::uint8_t *rgb, std::size_t width);
    // One weighted colour per sampled colour (the colour, its count), in table order.
    std::vector<WeightedColour> colours() const;

private:
    static constexpr unsigned SlotBits = 17;
    static constexpr std::size_t Stride = 4;

    bool kept(std::uint32_t key) const;
    void insert(std::uint32_t key, std::uint64_t count);
    void thin();

    // Each slot: 0 = empty, else (key + 1) << 40 | count.
    std::vector<std::uint64_t> m_slots;
    std::size_t m_used = 0;
    // Colours whose hash has this many leading zero bits or more are kept.
    unsigned m_level = 0;
    // Pixels to pass over before the next sampled one.
    std::size_t m_skip = 0;
};

} // namespace wfc
