// SPDX-License-Identifier: MIT
#include "nearestcolour.h"

#include "simd.h"

#include <algorithm>
#include <limits>

namespace wfc {

namespace {

int channel(std::uint32_t packed, int c)
{
    return static_cast<int>((packed >> (8 * c)) & 0xff);
}

// True when entry f beats entry e at every colour of the cell [lo, lo + span] on each axis:
// nearer, or as near with the lower index. The difference of the squared distances to f and
// to e is linear in the colour, so its largest value over the cell is at a corner, chosen
// axis by axis.
bool dominates(std::uint32_t f, std::uint32_t e, const int lo[3], int span)
{
    int most = 0;
    for (int c = 0; c < 3; ++c) {
        const int fc = channel(f, c);
        const int ec = channel(e, c);
        // (p - fc)^2 - (p - ec)^2 = (ec - fc) * (2p - ec - fc)
        const int slope = ec - fc;
        const int p = slope > 0 ? lo[c] + span : lo[c];
        most += slope * (2 * p - ec - fc);
    }
    return most < 0 || (most == 0 && (f >> 24) < (e >> 24));
}

// Entries tried as dominators of the others in a cell: those with the smallest far gaps,
// which are the ones nearest to the whole cell.
constexpr std::size_t Dominators = 3;
// Parents' columns are padded to a whole number of vectors of 16-bit values.
constexpr std::size_t ColumnStep = 8;

void gapsPlain(const std::int16_t *columns, std::size_t padded, const int lo[3], int span, std::int32_t *near,
    std::int32_t *far)
{
    for (std::size_t i = 0; i < padded; ++i) {
        int n = 0;
        int f = 0;
        for (int c = 0; c < 3; ++c) {
            const int v = columns[static_cast<std::size_t>(c) * padded + i];
            const int above = v - lo[c];
            const int below = lo[c] + span - v;
            const int nearest = std::min(std::min(above, below), 0);
            const int farthest = std::max(above, below);
            n += nearest * nearest;
            f += farthest * farthest;
        }
        near[i] = n;
        far[i] = f;
    }
}

#if defined(__SSE2__)
// The sum of the squares of three columns of 16-bit values, as two vectors of four sums.
void sumOfSquares(__m128i r, __m128i g, __m128i b, std::int32_t *out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgLow = _mm_unpacklo_epi16(r, g);
    const __m128i rgHigh = _mm_unpackhi_epi16(r, g);
    const __m128i bLow = _mm_unpacklo_epi16(b, zero);
    const __m128i bHigh = _mm_unpackhi_epi16(b, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
        _mm_add_epi32(_mm_madd_epi16(rgLow, rgLow), _mm_madd_epi16(bLow, bLow)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4),
        _mm_add_epi32(_mm_madd_epi16(rgHigh, rgHigh), _mm_madd_epi16(bHigh, bHigh)));
}

// gapsPlain eight entries at a time: the same integers.
void gapsSse2(const std::int16_t *columns, std::size_t padded, const int lo[3], int span, std::int32_t *near,
    std::int32_t *far)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i low[3];
    __m128i high[3];
    for (int c = 0; c < 3; ++c) {
        low[c] = _mm_set1_epi16(static_cast<short>(lo[c]));
        high[c] = _mm_set1_epi16(static_cast<short>(lo[c] + span));
    }
    for (std::size_t i = 0; i < padded; i += ColumnStep) {
        __m128i nearest[3];
        __m128i farthest[3];
        for (std::size_t c = 0; c < 3; ++c) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(columns + c * padded + i));
            const __m128i above = _mm_sub_epi16(v, low[c]);
            const __m128i below = _mm_sub_epi16(high[c], v);
            nearest[c] = _mm_min_epi16(_mm_min_epi16(above, below), zero);
            farthest[c] = _mm_max_epi16(above, below);
        }
        sumOfSquares(nearest[0], nearest[1], nearest[2], near + i);
        sumOfSquares(farthest[0], farthest[1], farthest[2], far + i);
    }
}
#endif

} // namespace

NearestColour::NearestColour(const std::vector<Rgb8> &palette)
    : m_coarse(std::size_t { 1 } << (3 * CoarseBits), Unlisted)
    , m_middle(std::size_t { 1 } << (3 * MiddleBits), Unlisted)
    , m_fine(std::size_t { 1 } << (3 * FineBits), Unmade)
    , m_blocks(1)
    , m_lone(256, Unmade)
    , m_vector(simdLevel() != SimdLevel::Plain)
{
    const std::size_t count = std::min<std::size_t>(palette.size(), 256);
    const std::size_t padded = (count + ColumnStep - 1) / ColumnStep * ColumnStep;
    m_kept.resize(padded + ColumnStep);
    m_near.resize(padded);
    m_far.resize(padded);
    for (std::size_t i = 0; i < count; ++i) {
        const Rgb8 &c = palette[i];
        m_kept[i] = std::uint32_t { c.r } | (std::uint32_t { c.g } << 8) | (std::uint32_t { c.b } << 16)
            | (static_cast<std::uint32_t>(i) << 24);
    }
    // An empty palette gives a list of one entry 0, so that every look-up has an answer.
    if (count == 0)
        m_kept[0] = 0;
    addParent(std::max<std::size_t>(count, 1));
}

std::uint32_t NearestColour::makeList(std::size_t cell, int r, int g, int b)
{
    std::uint16_t &coarse = m_coarse[cellOf(CoarseBits, r, g, b)];
    if (coarse == Unlisted)
        coarse = parentSlot(narrow(ListBase, CoarseBits, r, g, b));
    std::uint16_t &middle = m_middle[cellOf(MiddleBits, r, g, b)];
    if (middle == Unlisted)
        middle = coarse < Unlisted ? coarse : parentSlot(narrow(coarse, MiddleBits, r, g, b));
    m_fine[cell] = middle < Unlisted ? loneSlot(middle) : fineSlot(narrow(middle, FineBits, r, g, b));
    return m_fine[cell];
}

void NearestColour::measureGaps(const ParentRef &parent, const int lo[3], int span)
{
    const std::int16_t *columns = &m_columns[parent.offset];
#if defined(__SSE2__)
    if (m_vector) {
        gapsSse2(columns, parent.padded, lo, span, m_near.data(), m_far.data());
        return;
    }
#endif
    gapsPlain(columns, parent.padded, lo, span, m_near.data(), m_far.data());
}

// First a bound: every colour in the cell is within the smallest far-corner distance of some
// entry, so an entry whose nearest point of the cell is farther than that can never win there.
// Then the entries nearest to the whole cell strike out the candidates they beat everywhere in
// it. The candidates kept stay in ascending index order.
std::size_t NearestColour::narrow(std::uint16_t parent, int bits, int r, int g, int b)
{
    const ParentRef from = m_parents[parent - ListBase];
    const int span = (1 << (8 - bits)) - 1;
    const int lo[3] = { r & ~span, g & ~span, b & ~span };
    measureGaps(from, lo, span);
    int limit = std::numeric_limits<int>::max();
    for (std::uint32_t i = 0; i < from.count; ++i)
        limit = std::min(limit, m_far[i]);
    const std::int16_t *columns = &m_columns[from.offset];
    std::size_t kept = 0;
    std::size_t nearest[Dominators] = {};
    std::size_t dominators = 0;
    for (std::uint32_t i = 0; i < from.count; ++i) {
        if (m_near[i] > limit)
            continue;
        const auto column = [&](std::size_t c) {
            return static_cast<std::uint32_t>(columns[c * from.padded + i]) << (8 * c);
        };
        m_far[kept] = m_far[i];
        m_kept[kept] = column(0) | column(1) | column(2) | column(3);
        // Keep the few kept entries of smallest far gap, in order.
        std::size_t at = std::min(dominators, Dominators - 1);
        if (dominators < Dominators || m_far[kept] < m_far[nearest[at]]) {
            while (at > 0 && m_far[kept] < m_far[nearest[at - 1]]) {
                nearest[at] = nearest[at - 1];
                --at;
            }
            nearest[at] = kept;
            dominators = std::min(dominators + 1, Dominators);
        }
        ++kept;
    }
    // A fine cell's list is measured a block of four at a time: striking out candidates of a
    // list that fits one block would not make its look-ups any quicker.
    if (bits == FineBits && kept <= 4)
        return kept;
    std::size_t left = 0;
    for (std::size_t i = 0; i < kept; ++i) {
        bool beaten = false;
        for (std::size_t d = 0; d < dominators && !beaten; ++d)
            beaten = nearest[d] != i && dominates(m_kept[nearest[d]], m_kept[i], lo, span);
        if (!beaten)
            m_kept[left++] = m_kept[i];
    }
    return left;
}

std::uint16_t NearestColour::parentSlot(std::size_t count)
{
    return count == 1 ? static_cast<std::uint16_t>(m_kept[0] >> 24) : addParent(count);
}

std::uint16_t NearestColour::addParent(std::size_t count)
{
    const std::size_t padded = (count + ColumnStep - 1) / ColumnStep * ColumnStep;
    const auto offset = static_cast<std::uint32_t>(m_columns.size());
    m_columns.resize(m_columns.size() + 4 * padded);
    std::int16_t *columns = &m_columns[offset];
    for (std::size_t i = 0; i < padded; ++i) {
        const std::uint32_t e = m_kept[i < count ? i : 0];
        for (std::size_t c = 0; c < 4; ++c)
            columns[c * padded + i] = static_cast<std::int16_t>((e >> (8 * c)) & 0xff);
    }
    m_parents.push_back({ offset, static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(padded) });
    return static_cast<std::uint16_t>(ListBase + m_parents.size() - 1);
}

std::uint32_t NearestColour::fineSlot(std::size_t count)
{
    if (count == 1)
        return loneSlot(m_kept[0] >> 24);
    const auto first = static_cast<std::uint32_t>(m_blocks.size());
    const std::size_t blocks = (count + 3) / 4;
    m_blocks.resize(m_blocks.size() + blocks);
    for (std::size_t i = 0; i < 4 * blocks; ++i) {
        // The last block is padded with copies of the first entry, which change no answer.
        const std::uint32_t e = m_kept[i < count ? i : 0];
        Block &block = m_blocks[first + i / 4];
        const std::size_t lane = 2 * (i % 4);
        block.rg[lane] = static_cast<std::int16_t>(channel(e, 0));
        block.rg[lane + 1] = static_cast<std::int16_t>(channel(e, 1));
        block.bi[lane] = static_cast<std::int16_t>(channel(e, 2));
        block.bi[lane + 1] = static_cast<std::int16_t>(channel(e, 3));
    }
    return static_cast<std::uint32_t>(blocks) << CountShift | first;
}

std::uint32_t NearestColour::loneSlot(std::uint32_t index)
{
    if (m_lone[index] == Unmade) {
        // The entry's colour from the whole palette's columns, where it sits at its index.
        const ParentRef &all = m_parents[0];
        const std::int16_t *columns = &m_columns[all.offset];
        Block block {};
        for (std::size_t lane = 0; lane < 8; lane += 2) {
            block.rg[lane] = columns[index];
            block.rg[lane + 1] = columns[all.padded + index];
            block.bi[lane] = columns[2 * all.padded + index];
            block.bi[lane + 1] = static_cast<std::int16_t>(index);
        }
        m_blocks.push_back(block);
        m_lone[index] = 1u << CountShift | static_cast<std::uint32_t>(m_blocks.size() - 1);
    }
    return m_lone[index];
}

std::uint8_t NearestColour::nearestPlain(std::uint32_t slot, int r, int g, int b) const
{
    const Block *blocks = &m_blocks[slot & ((1u << CountShift) - 1)];
    std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
    for (std::uint32_t i = 0; i < (slot >> CountShift); ++i) {
        const Block &block = blocks[i];
        for (std::size_t lane = 0; lane < 8; lane += 2) {
            const int dr = block.rg[lane] - r;
            const int dg = block.rg[lane + 1] - g;
            const int db = block.bi[lane] - b;
            const auto key = static_cast<std::uint32_t>(dr * dr + dg * dg + db * db) << 8
                | static_cast<std::uint32_t>(block.bi[lane + 1]);
            best = std::min(best, key);
        }
    }
    return static_cast<std::uint8_t>(best & 0xff);
}

} // namespace wfc
