// SPDX-License-Identifier: MIT
#pragma once

#include "quantize.h"

#include <cstdint>
#include <vector>

namespace wfc {

// Exact nearest palette entry (Euclidean RGB distance) for any 8-bit colour, fast enough to be
// asked once per pixel. The RGB cube is cut into cells at three resolutions (8, 32 and 64 per
// axis). For a cell, only the entries that can be nearest to some colour inside it are kept;
// a cell's list is made the first time a colour falls in it, from its parent's list, so the
// cost follows the colours the page really has. Most cells of the finest grid end up with a
// single entry, and their look-up is one table read.
class NearestColour
{
public:
    explicit NearestColour(const std::vector<Rgb8> &palette);

    // Index of the nearest entry to (r, g, b), each 0..255; the lowest index on a tie.
    std::uint8_t find(int r, int g, int b)
    {
        const std::int32_t slot = m_fine[cellOf(FineBits, r, g, b)];
        if (slot <= Single)
            return static_cast<std::uint8_t>(Single - slot);
        return search(slot, r, g, b);
    }

private:
    static constexpr int CoarseBits = 3;
    static constexpr int MidBits = 5;
    static constexpr int FineBits = 6;
    // Slot values: Unlisted = not made yet; Single - i = entry i alone; >= 0 = offset of a
    // candidate list (count, then indices) in the pool.
    static constexpr std::int32_t Unlisted = -1;
    static constexpr std::int32_t Single = -2;

    static std::size_t cellOf(int bits, int r, int g, int b)
    {
        const int shift = 8 - bits;
        return static_cast<std::size_t>(((r >> shift) << (2 * bits)) | ((g >> shift) << bits) | (b >> shift));
    }

    std::uint8_t search(std::int32_t slot, int r, int g, int b);
    std::int32_t slotOf(
        int bits, std::vector<std::int32_t> &slots, const std::uint16_t *parent, int r, int g, int b);
    std::int32_t narrow(const std::uint16_t *parent, int bits, int r, int g, int b);
    std::uint8_t nearestIn(const std::uint16_t *list, int r, int g, int b) const;

    std::vector<int> m_r, m_g, m_b;
    std::vector<std::int32_t> m_coarse;
    std::vector<std::int32_t> m_mid;
    std::vector<std::int32_t> m_fine;
    std::vector<std::uint16_t> m_pool;
    std::vector<std::uint16_t> m_all;
    std::vector<int> m_gap;
    std::vector<std::uint16_t> m_chosen;
};

} // namespace wfc
