// SPDX-License-Identifier: MIT
#include "nearestcolour.h"

#include <algorithm>
#include <limits>

namespace wfc {

namespace {

// Squared distance from v to the interval [lo, hi], and to its far end.
int nearGap(int v, int lo, int hi)
{
    const int d = v < lo ? lo - v : (v > hi ? v - hi : 0);
    return d * d;
}

int farGap(int v, int lo, int hi)
{
    const int d = std::max(v - lo, hi - v);
    return d * d;
}

int red(std::uint32_t packed)
{
    return static_cast<int>(packed & 0xff);
}
int green(std::uint32_t packed)
{
    return static_cast<int>((packed >> 8) & 0xff);
}
int blue(std::uint32_t packed)
{
    return static_cast<int>((packed >> 16) & 0xff);
}

} // namespace

NearestColour::NearestColour(const std::vector<Rgb8> &palette)
    : m_coarse(std::size_t { 1 } << (3 * CoarseBits), Unlisted)
    , m_fine(std::size_t { 1 } << (3 * FineBits), Unlisted)
    , m_gap(std::min<std::size_t>(palette.size(), 256))
    , m_chosen(m_gap.size())
{
    const std::size_t count = m_gap.size();
    m_pool.reserve(count + 1 + 4096);
    m_pool.push_back(static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i)
        m_pool.push_back(pack(palette[i], i));
}

std::uint8_t NearestColour::search(std::uint32_t slot, int r, int g, int b)
{
    if (slot == Unlisted) {
        std::uint32_t &coarse = m_coarse[cellOf(CoarseBits, r, g, b)];
        if (coarse == Unlisted)
            coarse = narrow(0, CoarseBits, r, g, b);
        slot = coarse < Unlisted ? coarse : narrow(coarse - ListBase, FineBits, r, g, b);
        m_fine[cellOf(FineBits, r, g, b)] = slot;
        if (slot < Unlisted)
            return static_cast<std::uint8_t>(slot);
    }
    return nearestIn(&m_pool[slot - ListBase], r, g, b);
}

// Of the candidates in the list at parentOffset, those that can be nearest to some colour of
// the cell of a bits-per-axis grid holding (r, g, b). Every colour in the cell is within the
// smallest far-corner distance of some entry, so an entry whose nearest point of the cell is
// farther than that can never win there. Returns the index of a lone winner, else ListBase plus
// the offset of the new list in the pool.
std::uint32_t NearestColour::narrow(std::size_t parentOffset, int bits, int r, int g, int b)
{
    const int span = (1 << (8 - bits)) - 1;
    const int r0 = r & ~span;
    const int g0 = g & ~span;
    const int b0 = b & ~span;
    const std::uint32_t *parent = &m_pool[parentOffset];
    const std::uint32_t count = parent[0];
    int limit = std::numeric_limits<int>::max();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t e = parent[i + 1];
        const int far = farGap(red(e), r0, r0 + span) + farGap(green(e), g0, g0 + span)
            + farGap(blue(e), b0, b0 + span);
        limit = std::min(limit, far);
        m_gap[i] = nearGap(red(e), r0, r0 + span) + nearGap(green(e), g0, g0 + span)
            + nearGap(blue(e), b0, b0 + span);
    }
    std::size_t kept = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (m_gap[i] <= limit)
            m_chosen[kept++] = parent[i + 1];
    }
    if (kept == 1)
        return m_chosen[0] >> 24;
    // parent points into the pool, which this append may move; it is not used after.
    const auto offset = static_cast<std::uint32_t>(m_pool.size());
    m_pool.push_back(static_cast<std::uint32_t>(kept));
    m_pool.insert(m_pool.end(), m_chosen.begin(), m_chosen.begin() + static_cast<std::ptrdiff_t>(kept));
    return ListBase + offset;
}

std::uint8_t NearestColour::nearestIn(const std::uint32_t *list, int r, int g, int b) const
{
    const std::uint32_t count = list[0];
    std::uint32_t best = list[1];
    int bestDistance = std::numeric_limits<int>::max();
    for (std::uint32_t i = 1; i <= count; ++i) {
        const std::uint32_t e = list[i];
        const int dr = r - red(e);
        const int dg = g - green(e);
        const int db = b - blue(e);
        const int d = dr * dr + dg * dg + db * db;
        // Lists are in ascending index order, so keeping the first of equals gives the lowest.
        // Selects rather than branches: which candidate wins is as good as random.
        const bool closer = d < bestDistance;
        bestDistance = closer ? d : bestDistance;
        best = closer ? e : best;
    }
    return static_cast<std::uint8_t>(best >> 24);
}

} // namespace wfc
