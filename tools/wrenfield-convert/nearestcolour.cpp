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

} // namespace

NearestColour::NearestColour(const std::vector<Rgb8> &palette)
    : m_coarse(std::size_t { 1 } << (3 * CoarseBits), Unlisted)
    , m_mid(std::size_t { 1 } << (3 * MidBits), Unlisted)
    , m_fine(std::size_t { 1 } << (3 * FineBits), Unlisted)
    , m_gap(palette.size())
    , m_chosen(palette.size())
{
    m_all.push_back(static_cast<std::uint16_t>(palette.size()));
    for (std::size_t i = 0; i < palette.size(); ++i) {
        m_r.push_back(palette[i].r);
        m_g.push_back(palette[i].g);
        m_b.push_back(palette[i].b);
        m_all.push_back(static_cast<std::uint16_t>(i));
    }
}

std::uint8_t NearestColour::search(std::int32_t slot, int r, int g, int b)
{
    if (slot == Unlisted) {
        // Each step re-reads its parent through the pool offset: appending to the pool may
        // move it.
        const std::int32_t coarse = slotOf(CoarseBits, m_coarse, m_all.data(), r, g, b);
        if (coarse <= Single)
            slot = coarse;
        else {
            const std::int32_t mid
                = slotOf(MidBits, m_mid, &m_pool[static_cast<std::size_t>(coarse)], r, g, b);
            slot = mid <= Single ? mid : narrow(&m_pool[static_cast<std::size_t>(mid)], FineBits, r, g, b);
        }
        m_fine[cellOf(FineBits, r, g, b)] = slot;
        if (slot <= Single)
            return static_cast<std::uint8_t>(Single - slot);
    }
    return nearestIn(&m_pool[static_cast<std::size_t>(slot)], r, g, b);
}

// The slot of the cell of a bits-per-axis grid holding (r, g, b), made from the parent's
// candidate list on first use.
std::int32_t NearestColour::slotOf(
    int bits, std::vector<std::int32_t> &slots, const std::uint16_t *parent, int r, int g, int b)
{
    std::int32_t &slot = slots[cellOf(bits, r, g, b)];
    if (slot == Unlisted)
        slot = narrow(parent, bits, r, g, b);
    return slot;
}

// Of the parent's candidates, those that can be nearest to some colour of the cell of a
// bits-per-axis grid holding (r, g, b). Every colour in the cell is within the smallest
// far-corner distance of some entry, so an entry whose nearest point of the cell is farther
// than that can never win there. Returns Single - i for a lone winner, else the offset of the
// new list in the pool.
std::int32_t NearestColour::narrow(const std::uint16_t *parent, int bits, int r, int g, int b)
{
    const int span = (1 << (8 - bits)) - 1;
    const int r0 = r & ~span;
    const int g0 = g & ~span;
    const int b0 = b & ~span;
    const unsigned count = parent[0];
    int limit = std::numeric_limits<int>::max();
    for (unsigned i = 1; i <= count; ++i) {
        const unsigned e = parent[i];
        const int far
            = farGap(m_r[e], r0, r0 + span) + farGap(m_g[e], g0, g0 + span) + farGap(m_b[e], b0, b0 + span);
        limit = std::min(limit, far);
        m_gap[i - 1] = nearGap(m_r[e], r0, r0 + span) + nearGap(m_g[e], g0, g0 + span)
            + nearGap(m_b[e], b0, b0 + span);
    }
    unsigned kept = 0;
    for (unsigned i = 1; i <= count; ++i) {
        if (m_gap[i - 1] <= limit)
            m_chosen[kept++] = parent[i];
    }
    if (kept == 1)
        return Single - static_cast<std::int32_t>(m_chosen[0]);
    // parent may point into the pool, which this append can move; it is not used after.
    const auto offset = static_cast<std::int32_t>(m_pool.size());
    m_pool.push_back(static_cast<std::uint16_t>(kept));
    m_pool.insert(m_pool.end(), m_chosen.begin(), m_chosen.begin() + kept);
    return offset;
}

std::uint8_t NearestColour::nearestIn(const std::uint16_t *list, int r, int g, int b) const
{
    const unsigned count = list[0];
    unsigned best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (unsigned i = 1; i <= count; ++i) {
        const unsigned e = list[i];
        const int dr = r - m_r[e];
        const int dg = g - m_g[e];
        const int db = b - m_b[e];
        const int d = dr * dr + dg * dg + db * db;
        // Lists are in ascending index order, so keeping the first of equals gives the lowest.
        if (d < bestDistance) {
            bestDistance = d;
            best = e;
        }
    }
    return static_cast<std::uint8_t>(best);
}

} // namespace wfc
