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

} // namespace

NearestColour::NearestColour(const std::vector<Rgb8> &palette)
    : m_coarse(std::size_t { 1 } << (3 * CoarseBits), Unlisted)
    , m_fine(std::size_t { 1 } << (3 * FineBits), Unlisted)
{
    const std::size_t count = std::min<std::size_t>(palette.size(), 256);
    m_pool.reserve(count + 1 + 4096);
    m_pool.push_back(static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i)
        m_pool.push_back(pack(palette[i], i));
    m_lists.push_back(0);
    m_kept.resize(count);
    m_far.resize(count);
}

std::uint8_t NearestColour::search(std::uint16_t slot, int r, int g, int b)
{
    if (slot == Unlisted) {
        std::uint16_t &coarse = m_coarse[cellOf(CoarseBits, r, g, b)];
        if (coarse == Unlisted)
            coarse = narrow(0, CoarseBits, r, g, b);
        slot = coarse < Unlisted ? coarse
                                 : narrow(static_cast<std::uint32_t>(coarse - ListBase), FineBits, r, g, b);
        m_fine[cellOf(FineBits, r, g, b)] = slot;
        if (slot < Unlisted)
            return static_cast<std::uint8_t>(slot);
    }
    return nearestIn(static_cast<std::uint32_t>(slot - ListBase), r, g, b);
}

// Of the candidates in list parentList, those that can be nearest to some colour of the cell
// of a bits-per-axis grid holding (r, g, b). First a bound: every colour in the cell is within
// the smallest far-corner distance of some entry, so an entry whose nearest point of the cell
// is farther than that can never win there. Then the entries nearest to the whole cell strike
// out the candidates they beat everywhere in it. Returns the index of a lone winner, else
// ListBase plus the number of the new list.
std::uint16_t NearestColour::narrow(std::uint32_t parentList, int bits, int r, int g, int b)
{
    const int span = (1 << (8 - bits)) - 1;
    const int lo[3] = { r & ~span, g & ~span, b & ~span };
    const std::uint32_t *parent = &m_pool[m_lists[parentList]];
    const std::uint32_t count = parent[0];
    int limit = std::numeric_limits<int>::max();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t e = parent[i + 1];
        int far = 0;
        for (int c = 0; c < 3; ++c)
            far += farGap(channel(e, c), lo[c], lo[c] + span);
        m_far[i] = far;
        limit = std::min(limit, far);
    }
    std::size_t kept = 0;
    std::size_t nearest[Dominators] = {};
    std::size_t dominators = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t e = parent[i + 1];
        int near = 0;
        for (int c = 0; c < 3; ++c)
            near += nearGap(channel(e, c), lo[c], lo[c] + span);
        if (near > limit)
            continue;
        m_far[kept] = m_far[i];
        m_kept[kept] = e;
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
    std::size_t left = 0;
    for (std::size_t i = 0; i < kept; ++i) {
        bool beaten = false;
        for (std::size_t d = 0; d < dominators && !beaten; ++d)
            beaten = nearest[d] != i && dominates(m_kept[nearest[d]], m_kept[i], lo, span);
        if (!beaten)
            m_kept[left++] = m_kept[i];
    }
    if (left <= 1)
        return left == 1 ? static_cast<std::uint16_t>(m_kept[0] >> 24) : 0;
    m_lists.push_back(static_cast<std::uint32_t>(m_pool.size()));
    m_pool.push_back(static_cast<std::uint32_t>(left));
    m_pool.insert(m_pool.end(), m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(left));
    return static_cast<std::uint16_t>(ListBase + m_lists.size() - 1);
}

std::uint8_t NearestColour::nearestIn(std::uint32_t listNumber, int r, int g, int b) const
{
    const std::uint32_t *list = &m_pool[m_lists[listNumber]];
    const std::uint32_t count = list[0];
    std::uint32_t best = list[1];
    int bestDistance = std::numeric_limits<int>::max();
    for (std::uint32_t i = 1; i <= count; ++i) {
        const std::uint32_t e = list[i];
        const int dr = r - channel(e, 0);
        const int dg = g - channel(e, 1);
        const int db = b - channel(e, 2);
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
