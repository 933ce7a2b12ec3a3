// SPDX-License-Identifier: MIT
#include "nearestcolour.h"

#include "simd.h"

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
    , m_middle(std::size_t { 1 } << (3 * MiddleBits), Unlisted)
    , m_fine(std::size_t { 1 } << (3 * FineBits), Unlisted)
    , m_vector(simdLevel() != SimdLevel::Plain)
{
    const std::size_t count = std::min<std::size_t>(palette.size(), 256);
    m_pool.reserve(count + 4 + 4096);
    m_pool.push_back(static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i)
        m_pool.push_back(pack(palette[i], i));
    while (count > 0 && (m_pool.size() - 1) % 4 != 0)
        m_pool.push_back(m_pool[1]);
    m_lists.push_back(0);
    m_kept.resize(count + 3);
    m_far.resize(count);
}

std::uint16_t NearestColour::makeList(std::size_t cell, std::uint32_t rgb)
{
    const int r = static_cast<int>(rgb & 0xff);
    const int g = static_cast<int>((rgb >> 8) & 0xff);
    const int b = static_cast<int>((rgb >> 16) & 0xff);
    std::uint16_t &coarse = m_coarse[cellOf(CoarseBits, r, g, b)];
    if (coarse == Unlisted)
        coarse = narrow(ListBase, CoarseBits, r, g, b);
    std::uint16_t &middle = m_middle[cellOf(MiddleBits, r, g, b)];
    if (middle == Unlisted)
        middle = coarse < Unlisted ? coarse : narrow(coarse, MiddleBits, r, g, b);
    m_fine[cell] = middle < Unlisted ? middle : narrow(middle, FineBits, r, g, b);
    return m_fine[cell];
}

// Of the candidates in the list of slot `parent`, those that can be nearest to some colour of the cell
// of a bits-per-axis grid holding (r, g, b). First a bound: every colour in the cell is within
// the smallest far-corner distance of some entry, so an entry whose nearest point of the cell
// is farther than that can never win there. Then the entries nearest to the whole cell strike
// out the candidates they beat everywhere in it. Returns the index of a lone winner, else
// ListBase plus the number of the new list.
std::uint16_t NearestColour::narrow(std::uint16_t parent, int bits, int r, int g, int b)
{
    const int span = (1 << (8 - bits)) - 1;
    const int lo[3] = { r & ~span, g & ~span, b & ~span };
    const std::uint32_t *list = &m_pool[m_lists[parent - ListBase]];
    const std::uint32_t count = list[0];
    int limit = std::numeric_limits<int>::max();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t e = list[i + 1];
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
        const std::uint32_t e = list[i + 1];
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
    const std::size_t entries = left;
    while (left % 4 != 0)
        m_kept[left++] = m_kept[0];
    m_lists.push_back(static_cast<std::uint32_t>(m_pool.size()));
    m_pool.push_back(static_cast<std::uint32_t>(entries));
    m_pool.insert(m_pool.end(), m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(left));
    return static_cast<std::uint16_t>(ListBase + m_lists.size() - 1);
}

std::uint8_t NearestColour::nearestPlain(const std::uint32_t *list, std::uint32_t rgb)
{
    const std::uint32_t count = list[0];
    const int r = static_cast<int>(rgb & 0xff);
    const int g = static_cast<int>((rgb >> 8) & 0xff);
    const int b = static_cast<int>((rgb >> 16) & 0xff);
    std::uint32_t best = list[1];
    int bestDistance = std::numeric_limits<int>::max();
    // Lists are in ascending index order, so keeping the first of equals gives the lowest.
    for (std::uint32_t i = 1; i <= count; ++i) {
        const std::uint32_t e = list[i];
        const int dr = r - static_cast<int>(e & 0xff);
        const int dg = g - static_cast<int>((e >> 8) & 0xff);
        const int db = b - static_cast<int>((e >> 16) & 0xff);
        const int d = dr * dr + dg * dg + db * db;
        const bool closer = d < bestDistance;
        bestDistance = closer ? d : bestDistance;
        best = closer ? e : best;
    }
    return static_cast<std::uint8_t>(best >> 24);
}

} // namespace wfc
