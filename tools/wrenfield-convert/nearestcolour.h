// SPDX-License-Identifier: MIT
#pragma once

#include "quantize.h"

#include <cstdint>
#include <vector>

namespace wfc {

// Exact nearest palette entry (Euclidean RGB distance) for any 8-bit colour, fast enough to be
// asked once per pixel, also from the serial loop of error diffusion where each look-up waits
// for the one before. The RGB cube is cut into cells at two resolutions (8 and 32 per axis).
// For a cell, only the entries that can be nearest to some colour inside it are kept; a cell's
// list is made the first time a colour falls in it, from its parent's list, so the cost follows
// the colours the page really has. The fine table (128 KB) stays in the processor's cache; a
// cell with a single candidate answers with one read, the others scan a short list of entries
// packed one to a word, without a branch per candidate.
class NearestColour
{
public:
    explicit NearestColour(const std::vector<Rgb8> &palette);

    // Index of the nearest entry to (r, g, b), each 0..255; the lowest index on a tie.
    std::uint8_t find(int r, int g, int b)
    {
        const std::uint32_t slot = m_fine[cellOf(FineBits, r, g, b)];
        if (slot < Unlisted)
            return static_cast<std::uint8_t>(slot);
        return search(slot, r, g, b);
    }

private:
    static constexpr int CoarseBits = 3;
    static constexpr int FineBits = 5;
    // Slot values: below 256 = that entry alone; Unlisted = not made yet; from ListBase on =
    // ListBase plus the offset of a candidate list in the pool.
    static constexpr std::uint32_t Unlisted = 256;
    static constexpr std::uint32_t ListBase = 257;

    static std::size_t cellOf(int bits, int r, int g, int b)
    {
        const int shift = 8 - bits;
        return static_cast<std::size_t>(((r >> shift) << (2 * bits)) | ((g >> shift) << bits) | (b >> shift));
    }
    // An entry as one word: red, green, blue and index, one byte each.
    static std::uint32_t pack(const Rgb8 &c, std::size_t index)
    {
        return std::uint32_t { c.r } | (std::uint32_t { c.g } << 8) | (std::uint32_t { c.b } << 16)
            | (static_cast<std::uint32_t>(index) << 24);
    }

    std::uint8_t search(std::uint32_t slot, int r, int g, int b);
    std::uint32_t narrow(std::size_t parentOffset, int bits, int r, int g, int b);
    std::uint8_t nearestIn(const std::uint32_t *list, int r, int g, int b) const;

    std::vector<std::uint32_t> m_coarse;
    std::vector<std::uint32_t> m_fine;
    // Candidate lists: a count, then that many packed entries in ascending index order. The
    // first list holds the whole palette (at most its first 256 entries).
    std::vector<std::uint32_t> m_pool;
    std::vector<int> m_gap;
    std::vector<std::uint32_t> m_chosen;
};

} // namespace wfc
