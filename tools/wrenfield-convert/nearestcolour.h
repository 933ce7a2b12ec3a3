// SPDX-License-Identifier: MIT
#pragma once

#include "quantize.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wfc {

// Exact nearest palette entry (Euclidean RGB distance) for any 8-bit colour, fast enough to be
// asked once per pixel, also from the serial loop of error diffusion where each look-up waits
// for the one before. The RGB cube is cut into cells at three resolutions (8, 16 and 32 per
// axis). For a cell, only the entries that can be nearest to some colour inside it are kept; a
// cell's list is made the first time a colour falls in it, from its parent's list, so the cost
// follows the colours the page really has. Every cell of the fine table has a short list, which
// is measured four entries at a time; a cell with a single candidate shares that entry's list
// of one, so that a look-up takes the same steps whatever the cell, and the diffusion loop
// never waits for a mispredicted branch.
class NearestColour
{
public:
    explicit NearestColour(const std::vector<Rgb8> &palette);

    // Index of the nearest entry to (r, g, b), each 0..255; the lowest index on a tie.
    std::uint8_t find(int r, int g, int b)
    {
        const std::size_t cell = cellOf(FineBits, r, g, b);
        std::uint32_t slot = m_fine[cell];
        if (slot == Unmade)
            slot = makeList(cell, r, g, b);
#if defined(__SSE2__)
        if (m_vector)
            return nearestSse2(slot,
                _mm_setr_epi16(
                    static_cast<short>(r), static_cast<short>(g), static_cast<short>(b), 0, 0, 0, 0, 0));
#endif
        return nearestPlain(slot, r, g, b);
    }

#if defined(__SSE2__)
    // find() for a colour held as bytes red, green, blue, 0 in the low four of `level` (the
    // rest not read). The diffusion loop has its colours in that form and waits for this at
    // every pixel, so it is inline and takes no branch that depends on the colour: a call
    // would make the loop save and restore its vector registers, and a branch mispredicted
    // now and then would cost more than the few instructions it skips.
    std::uint8_t findSse2(__m128i level)
    {
        const auto packed = static_cast<std::uint32_t>(_mm_cvtsi128_si32(level));
        static_assert(FineBits == 5);
        const std::size_t cell = ((packed << 7) & 0x7c00) | ((packed >> 6) & 0x3e0) | ((packed >> 19) & 0x1f);
        std::uint32_t slot = m_fine[cell];
        if (slot == Unmade)
            slot = makeList(cell, static_cast<int>(packed & 0xff), static_cast<int>((packed >> 8) & 0xff),
                static_cast<int>((packed >> 16) & 0xff));
        return nearestSse2(slot, _mm_unpacklo_epi8(level, _mm_setzero_si128()));
    }
#endif

private:
    static constexpr int CoarseBits = 3;
    static constexpr int MiddleBits = 4;
    static constexpr int FineBits = 5;
    // Coarse and middle slots: below 256 = that entry alone; Unlisted = not made yet; above =
    // ListBase plus the number of a list of candidates (see ParentRef).
    static constexpr std::uint16_t Unlisted = 256;
    static constexpr std::uint16_t ListBase = 257;
    // Fine slots: Unmade, or the count of a list's blocks above 24 bits and the number of its
    // first block. A cell with one candidate shares that entry's list of one.
    static constexpr std::uint32_t Unmade = 0;
    static constexpr unsigned CountShift = 24;

    // Four entries of a fine cell's list, laid out to be measured against a colour in a few
    // vector steps: red and green alternating, then blue and index alternating.
    struct alignas(16) Block
    {
        std::int16_t rg[8];
        std::int16_t bi[8];
    };
    // A coarse or middle cell's candidates, as columns of 16-bit values (red, green, blue,
    // index), each padded to a multiple of eight with copies of the first entry.
    struct ParentRef
    {
        std::uint32_t offset = 0;
        std::uint32_t count = 0;
        std::uint32_t padded = 0;
    };

    static std::size_t cellOf(int bits, int r, int g, int b)
    {
        const int shift = 8 - bits;
        return static_cast<std::size_t>(((r >> shift) << (2 * bits)) | ((g >> shift) << bits) | (b >> shift));
    }

    // Makes the lists of a fine cell and of the cells above it that have none yet, and notes
    // them in the tables; returns the fine cell's slot.
    std::uint32_t makeList(std::size_t cell, int r, int g, int b);
    // The candidates of `parent` that can be nearest to some colour of the cell of a
    // bits-per-axis grid holding (r, g, b), into m_kept; returns their count.
    std::size_t narrow(std::uint16_t parent, int bits, int r, int g, int b);
    // A coarse or middle slot for the result of narrow().
    std::uint16_t parentSlot(std::size_t count);
    // Stores the first `count` entries of m_kept as the columns of a new parent.
    std::uint16_t addParent(std::size_t count);
    // A fine slot for the result of narrow(), or for the one entry `index`.
    std::uint32_t fineSlot(std::size_t count);
    std::uint32_t loneSlot(std::uint32_t index);
    // The squared distances from a parent's entries to the nearest and the farthest point of a
    // cell, into m_near and m_far.
    void measureGaps(const ParentRef &parent, const int lo[3], int span);

    std::uint8_t nearestPlain(std::uint32_t slot, int r, int g, int b) const;
#if defined(__SSE2__)
    // The nearest entry of a fine slot's list to the colour in words (16-bit lanes red, green,
    // blue, 0). Each entry's squared distance, shifted up 8 bits and or-ed with its index,
    // orders the entries by distance, then by index: the least of them gives the answer.
    std::uint8_t nearestSse2(std::uint32_t slot, __m128i words) const
    {
        const __m128i rg = _mm_shuffle_epi32(words, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128i b = _mm_shuffle_epi32(words, _MM_SHUFFLE(1, 1, 1, 1));
        const Block *block = &m_blocks[slot & ((1u << CountShift) - 1)];
        __m128i best = keysSse2(block[0], rg, b);
        for (std::uint32_t i = 1; i < (slot >> CountShift); ++i)
            best = smaller(best, keysSse2(block[i], rg, b));
        best = smaller(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(1, 0, 3, 2)));
        best = smaller(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(2, 3, 0, 1)));
        return static_cast<std::uint8_t>(_mm_cvtsi128_si32(best));
    }
    static __m128i keysSse2(const Block &block, __m128i rg, __m128i b)
    {
        const __m128i bi = _mm_load_si128(reinterpret_cast<const __m128i *>(block.bi));
        const __m128i drg = _mm_sub_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(block.rg)), rg);
        const __m128i db = _mm_and_si128(_mm_sub_epi16(bi, b), _mm_set1_epi32(0xffff));
        const __m128i d = _mm_add_epi32(_mm_madd_epi16(drg, drg), _mm_madd_epi16(db, db));
        return _mm_or_si128(_mm_slli_epi32(d, 8), _mm_srli_epi32(bi, 16));
    }
    static __m128i smaller(__m128i a, __m128i b)
    {
        const __m128i less = _mm_cmplt_epi32(b, a);
        return _mm_or_si128(_mm_and_si128(less, b), _mm_andnot_si128(less, a));
    }
#endif

    std::vector<std::uint16_t> m_coarse;
    std::vector<std::uint16_t> m_middle;
    std::vector<std::uint32_t> m_fine;
    // The coarse and middle cells' candidates (see ParentRef); parent 0 is the whole palette
    // (its first 256 entries).
    std::vector<std::int16_t> m_columns;
    std::vector<ParentRef> m_parents;
    // The fine cells' lists; block 0 is not used, so that no slot is Unmade.
    std::vector<Block> m_blocks;
    // The slot of each entry's list of one, once made.
    std::vector<std::uint32_t> m_lone;
    // Work space of narrow(): the gaps of a parent's entries, and the candidates kept.
    std::vector<std::int32_t> m_near;
    std::vector<std::int32_t> m_far;
    std::vector<std::uint32_t> m_kept;
    bool m_vector;
};

} // namespace wfc
