// SPDX-License-Identifier: MIT
#pragma once

#include "quantize.h"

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
// follows the colours the page really has. Many cells of the fine table (64 KB, in the
// processor's cache) hold a single candidate and answer with one read; the others measure their
// short list four entries at a time, without a branch per candidate.
class NearestColour
{
public:
    explicit NearestColour(const std::vector<Rgb8> &palette);

    // Index of the nearest entry to (r, g, b), each 0..255; the lowest index on a tie.
    std::uint8_t find(int r, int g, int b)
    {
        return findPacked(static_cast<std::uint32_t>(r | (g << 8) | (b << 16)));
    }
    // find() for a colour packed as red | green << 8 | blue << 16. Lists are measured here,
    // inline: the diffusion loop calls this for every pixel, and a call would make it save and
    // restore its vector registers around each.
    std::uint8_t findPacked(std::uint32_t rgb)
    {
        static_assert(FineBits == 5);
        const std::size_t cell = ((rgb >> 3) & 0x1f) << 10 | ((rgb >> 11) & 0x1f) << 5 | ((rgb >> 19) & 0x1f);
        std::uint16_t slot = m_fine[cell];
        if (slot >= Unlisted) {
            if (slot == Unlisted)
                slot = makeList(cell, rgb);
            if (slot >= ListBase)
                return nearestIn(&m_pool[m_lists[slot - ListBase]], rgb);
        }
        return static_cast<std::uint8_t>(slot);
    }

private:
    static constexpr int CoarseBits = 3;
    static constexpr int MiddleBits = 4;
    static constexpr int FineBits = 5;
    // Slot values: below 256 = that entry alone; Unlisted = not made yet; above = ListBase plus
    // the number of a candidate list (at most one list per cell, so they fit 16 bits).
    static constexpr std::uint16_t Unlisted = 256;
    static constexpr std::uint16_t ListBase = 257;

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

    // Makes the lists of a fine cell and of the cells above it that have none yet, and notes
    // them in the tables; returns the fine cell's slot.
    std::uint16_t makeList(std::size_t cell, std::uint32_t rgb);
    std::uint16_t narrow(std::uint16_t parent, int bits, int r, int g, int b);
    // The index of the entry of a list nearest to rgb, the lowest on a tie.
    std::uint8_t nearestIn(const std::uint32_t *list, std::uint32_t rgb) const
    {
#if defined(__SSE2__)
        if (m_vector)
            return nearestSse2(list + 1, (list[0] + 3) / 4, rgb);
#endif
        return nearestPlain(list, rgb);
    }
    static std::uint8_t nearestPlain(const std::uint32_t *list, std::uint32_t rgb);
#if defined(__SSE2__)
    // nearestIn four entries at a time: each entry's squared distance from 16-bit differences
    // by multiply-adds, then the least of distance * 256 + index, which is the nearest entry
    // with the lowest index on a tie.
    static std::uint8_t nearestSse2(const std::uint32_t *entries, std::uint32_t blocks, std::uint32_t rgb)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i pixel = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(rgb)), zero);
        const __m128i channels = _mm_set1_epi32(0xffffff);
        __m128i best = _mm_set1_epi32(0x7fffffff);
        for (std::uint32_t i = 0; i < blocks; ++i) {
            const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i *>(entries + 4 * i));
            const __m128i c = _mm_and_si128(e, channels);
            const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(c, zero), pixel);
            const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(c, zero), pixel);
            const __m128 lowSquares = _mm_castsi128_ps(_mm_madd_epi16(low, low));
            const __m128 highSquares = _mm_castsi128_ps(_mm_madd_epi16(high, high));
            const __m128i d = _mm_add_epi32(
                _mm_castps_si128(_mm_shuffle_ps(lowSquares, highSquares, _MM_SHUFFLE(2, 0, 2, 0))),
                _mm_castps_si128(_mm_shuffle_ps(lowSquares, highSquares, _MM_SHUFFLE(3, 1, 3, 1))));
            best = smaller(best, _mm_or_si128(_mm_slli_epi32(d, 8), _mm_srli_epi32(e, 24)));
        }
        best = smaller(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(1, 0, 3, 2)));
        best = smaller(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(2, 3, 0, 1)));
        return static_cast<std::uint8_t>(_mm_cvtsi128_si32(best) & 0xff);
    }
    static __m128i smaller(__m128i a, __m128i b)
    {
        const __m128i less = _mm_cmplt_epi32(b, a);
        return _mm_or_si128(_mm_and_si128(less, b), _mm_andnot_si128(less, a));
    }
#endif

    std::vector<std::uint16_t> m_coarse;
    std::vector<std::uint16_t> m_middle;
    std::vector<std::uint16_t> m_fine;
    // Candidate lists: each a count, then that many packed entries in ascending index order,
    // padded to a multiple of four with copies of the first; found by number in m_lists. List
    // 0 holds the whole palette (its first 256 entries).
    std::vector<std::uint32_t> m_pool;
    std::vector<std::uint32_t> m_lists;
    std::vector<std::uint32_t> m_kept;
    std::vector<int> m_far;
    bool m_vector;
};

} // namespace wfc
