// SPDX-License-Identifier: MIT
#include "centresearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wfc {

namespace {

// Tables are padded to a whole number of the widest vectors, with centres this far outside
// the cube: their squared distance (about 3e18) is larger than any real one, and finite.
constexpr std::size_t Lanes = 8;
constexpr float Far = 1e9f;
constexpr float Infinite = std::numeric_limits<float>::infinity();

std::size_t padded(std::size_t count)
{
    return (count + Lanes - 1) / Lanes * Lanes;
}

NearestTwo nearestPlain(
    const float *r, const float *g, const float *b, std::size_t count, const WeightedColour &p)
{
    NearestTwo out { 0, Infinite, Infinite };
    for (std::size_t i = 0; i < count; ++i) {
        const float d = squaredDistance(p, { r[i], g[i], b[i], 0 });
        if (d < out.best) {
            out.second = out.best;
            out.best = d;
            out.owner = static_cast<std::uint32_t>(i);
        } else if (d < out.second) {
            out.second = d;
        }
    }
    return out;
}

void distancesPlain(
    const float *r, const float *g, const float *b, std::size_t count, const WeightedColour &p, float *out)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = squaredDistance(p, { r[i], g[i], b[i], 0 });
}

#if defined(__SSE2__)

// The least of the four lanes, in every lane.
__m128 horizontalMin(__m128 v)
{
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
}

__m128 distanceSse2(
    const float *r, const float *g, const float *b, std::size_t i, __m128 pr, __m128 pg, __m128 pb)
{
    const __m128 dr = _mm_sub_ps(pr, _mm_loadu_ps(r + i));
    const __m128 dg = _mm_sub_ps(pg, _mm_loadu_ps(g + i));
    const __m128 db = _mm_sub_ps(pb, _mm_loadu_ps(b + i));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(dr, dr), _mm_mul_ps(dg, dg)), _mm_mul_ps(db, db));
}

// nearestPlain four lanes at a time, the distance squaredDistance's, operation for operation.
// Each lane keeps only its two least distances, with a minimum and a maximum; the lowest
// position of the least is found after, by measuring again up to it.
NearestTwo nearestSse2(
    const float *r, const float *g, const float *b, std::size_t count, const WeightedColour &p)
{
    const __m128 pr = _mm_set1_ps(p.r);
    const __m128 pg = _mm_set1_ps(p.g);
    const __m128 pb = _mm_set1_ps(p.b);
    __m128 best = _mm_set1_ps(Infinite);
    __m128 second = best;
    for (std::size_t i = 0; i < count; i += 4) {
        const __m128 d = distanceSse2(r, g, b, i, pr, pg, pb);
        second = _mm_min_ps(second, _mm_max_ps(best, d));
        best = _mm_min_ps(best, d);
    }
    const __m128 least = horizontalMin(best);
    const __m128 holding = _mm_cmpeq_ps(best, least);
    const auto holders = static_cast<unsigned>(_mm_movemask_ps(holding));
    NearestTwo out { 0, _mm_cvtss_f32(least), _mm_cvtss_f32(least) };
    // Unless two lanes hold the least, the second is the least of the lanes' seconds and of
    // the other lanes' least.
    if ((holders & (holders - 1)) == 0) {
        const __m128 others
            = _mm_or_ps(_mm_and_ps(holding, _mm_set1_ps(Infinite)), _mm_andnot_ps(holding, best));
        out.second = _mm_cvtss_f32(horizontalMin(_mm_min_ps(others, second)));
    }
    for (std::size_t i = 0; i < count; i += 4) {
        const auto at = static_cast<unsigned>(
            _mm_movemask_ps(_mm_cmpeq_ps(distanceSse2(r, g, b, i, pr, pg, pb), least)));
        if (at != 0) {
            out.owner = static_cast<std::uint32_t>(i + static_cast<std::size_t>(__builtin_ctz(at)));
            break;
        }
    }
    return out;
}

void distancesSse2(
    const float *r, const float *g, const float *b, std::size_t count, const WeightedColour &p, float *out)
{
    const __m128 pr = _mm_set1_ps(p.r);
    const __m128 pg = _mm_set1_ps(p.g);
    const __m128 pb = _mm_set1_ps(p.b);
    for (std::size_t i = 0; i < count; i += 4) {
        const __m128 dr = _mm_sub_ps(pr, _mm_loadu_ps(r + i));
        const __m128 dg = _mm_sub_ps(pg, _mm_loadu_ps(g + i));
        const __m128 db = _mm_sub_ps(pb, _mm_loadu_ps(b + i));
        _mm_storeu_ps(
            out + i, _mm_add_ps(_mm_add_ps(_mm_mul_ps(dr, dr), _mm_mul_ps(dg, dg)), _mm_mul_ps(db, db)));
    }
}

#endif

NearestTwo nearestIn(const float *r, const float *g, const float *b, std::size_t count,
    const WeightedColour &p, SimdLevel level)
{
#if defined(__SSE2__)
    if (level != SimdLevel::Plain)
        return nearestSse2(r, g, b, count, p);
#else
    (void)level;
#endif
    return nearestPlain(r, g, b, count, p);
}

// The nearest two of Listed positions (Listed reds, then as many greens and blues) to p, as
// nearestIn measures them, with the fewest steps: the distances kept in four registers, the
// least of them, the lowest position holding it, then the least of the others.
NearestTwo nearestOfListed(const float *positions, const WeightedColour &p, SimdLevel level)
{
    static_assert(NearCentres::Listed == 16);
#if defined(__SSE2__)
    if (level != SimdLevel::Plain) {
        const __m128 pr = _mm_set1_ps(p.r);
        const __m128 pg = _mm_set1_ps(p.g);
        const __m128 pb = _mm_set1_ps(p.b);
        __m128 d[4];
        for (std::size_t i = 0; i < 4; ++i) {
            const __m128 dr = _mm_sub_ps(pr, _mm_loadu_ps(positions + 4 * i));
            const __m128 dg = _mm_sub_ps(pg, _mm_loadu_ps(positions + 16 + 4 * i));
            const __m128 db = _mm_sub_ps(pb, _mm_loadu_ps(positions + 32 + 4 * i));
            d[i] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dr, dr), _mm_mul_ps(dg, dg)), _mm_mul_ps(db, db));
        }
        const __m128 least = horizontalMin(_mm_min_ps(_mm_min_ps(d[0], d[1]), _mm_min_ps(d[2], d[3])));
        __m128 at[4];
        unsigned holders = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            at[i] = _mm_cmpeq_ps(d[i], least);
            holders |= static_cast<unsigned>(_mm_movemask_ps(at[i])) << (4 * i);
        }
        const float best = _mm_cvtss_f32(least);
        const auto position = static_cast<std::uint32_t>(__builtin_ctz(holders));
        // On a tie the second is as near as the nearest; else it is the least of the others.
        if ((holders & (holders - 1)) != 0)
            return { position, best, best };
        const __m128 infinite = _mm_set1_ps(Infinite);
        for (std::size_t i = 0; i < 4; ++i)
            d[i] = _mm_or_ps(_mm_and_ps(at[i], infinite), _mm_andnot_ps(at[i], d[i]));
        const __m128 second = horizontalMin(_mm_min_ps(_mm_min_ps(d[0], d[1]), _mm_min_ps(d[2], d[3])));
        return { position, best, _mm_cvtss_f32(second) };
    }
#else
    (void)level;
#endif
    return nearestPlain(positions, positions + 16, positions + 32, 16, p);
}

// The distances of `count` at most `bound`, with their positions, all but `skip`'s.
void gatherWithin(const float *distance, std::size_t count, float bound, std::uint32_t skip,
    std::vector<std::pair<float, std::uint32_t>> &out)
{
#if defined(__SSE2__)
    const __m128 limit = _mm_set1_ps(bound);
    for (std::size_t i = 0; i < count; i += 4) {
        auto within = static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(_mm_loadu_ps(distance + i), limit)));
        for (; within != 0; within &= within - 1) {
            const auto at = static_cast<std::uint32_t>(i + static_cast<std::size_t>(__builtin_ctz(within)));
            if (at < count && at != skip)
                out.emplace_back(distance[at], at);
        }
    }
#else
    for (std::size_t i = 0; i < count; ++i) {
        if (distance[i] <= bound && i != skip)
            out.emplace_back(distance[i], static_cast<std::uint32_t>(i));
    }
#endif
}

} // namespace

CentreTable::CentreTable(SimdLevel level)
    : m_level(level)
{ }

void CentreTable::assign(const std::vector<WeightedColour> &centres)
{
    m_count = centres.size();
    m_r.assign(padded(m_count), Far);
    m_g.assign(padded(m_count), Far);
    m_b.assign(padded(m_count), Far);
    for (std::size_t i = 0; i < m_count; ++i) {
        m_r[i] = centres[i].r;
        m_g[i] = centres[i].g;
        m_b[i] = centres[i].b;
    }
}

NearestTwo CentreTable::nearestTwo(const WeightedColour &p) const
{
    return nearestIn(m_r.data(), m_g.data(), m_b.data(), m_r.size(), p, m_level);
}

void CentreTable::distances(const WeightedColour &p, float *out) const
{
#if defined(__SSE2__)
    if (m_level != SimdLevel::Plain) {
        distancesSse2(m_r.data(), m_g.data(), m_b.data(), m_r.size(), p, out);
        return;
    }
#endif
    distancesPlain(m_r.data(), m_g.data(), m_b.data(), m_r.size(), p, out);
}

NearCentres::NearCentres(const std::vector<WeightedColour> &centres, SimdLevel level)
    : m_centres(centres)
    , m_count(std::min(Listed, centres.size() - 1))
    , m_level(level)
    , m_ids(centres.size() * Listed, 0)
    , m_positions(centres.size() * 3 * Listed, Far)
    , m_reach(centres.size(), Infinite)
{
    list(false);
}

void NearCentres::relist()
{
    list(true);
}

// Lists each centre's m_count nearest others: those nearer than the m_count-th nearest, then
// as many at exactly its distance as fit, lowest index first. Remaking the lists, the old
// neighbours' new distances bound the new m_count-th nearest from above, so only the centres
// within that bound need sorting out.
void NearCentres::list(bool reuse)
{
    const std::size_t k = m_centres.size();
    CentreTable all(m_level);
    all.assign(m_centres);
    std::vector<float> distance(padded(k));
    std::vector<std::pair<float, std::uint32_t>> candidates;
    candidates.reserve(k);
    for (std::size_t a = 0; a < k; ++a) {
        all.distances(m_centres[a], distance.data());
        std::uint32_t *ids = &m_ids[a * Listed];
        float bound = reuse ? 0.0f : Infinite;
        for (std::size_t i = 0; reuse && i < m_count; ++i)
            bound = std::max(bound, distance[ids[i]]);
        candidates.clear();
        gatherWithin(distance.data(), k, bound, static_cast<std::uint32_t>(a), candidates);
        // The m_count nearest by distance, then by index: those nearer than the m_count-th,
        // then the lowest indices at its distance.
        const auto last = candidates.begin() + static_cast<std::ptrdiff_t>(m_count - 1);
        std::nth_element(candidates.begin(), last, candidates.end());
        const float edge = last->first;
        for (std::size_t i = 0; i < m_count; ++i)
            ids[i] = candidates[i].second;
        std::sort(ids, ids + m_count);
        // Any centre not listed is at least as far as the last one listed.
        m_reach[a] = m_count < k - 1 ? std::sqrt(edge) : Infinite;
    }
    m_drift = 0;
    refresh();
}

void NearCentres::refresh()
{
    for (std::size_t a = 0; a < m_centres.size(); ++a) {
        float *r = &m_positions[a * 3 * Listed];
        for (std::size_t i = 0; i < m_count; ++i) {
            const WeightedColour &c = m_centres[m_ids[a * Listed + i]];
            r[i] = c.r;
            r[Listed + i] = c.g;
            r[2 * Listed + i] = c.b;
        }
    }
}

std::vector<float> NearCentres::neighbourMoves(const std::vector<float> &moved) const
{
    std::vector<float> out(m_reach.size(), 0.0f);
    for (std::size_t a = 0; a < out.size(); ++a) {
        const std::uint32_t *ids = &m_ids[a * Listed];
        for (std::size_t i = 0; i < m_count; ++i)
            out[a] = std::max(out[a], moved[ids[i]]);
    }
    return out;
}

float NearCentres::closest(std::size_t centre) const
{
    // A listed neighbour is measured as it is now; one not listed was at least reach away
    // when the lists were made, and both may have moved since.
    float nearest = m_reach[centre] - 2 * m_drift;
    const std::uint32_t *ids = &m_ids[centre * Listed];
    for (std::size_t i = 0; i < m_count; ++i)
        nearest = std::min(nearest, std::sqrt(squaredDistance(m_centres[centre], m_centres[ids[i]])));
    return std::max(nearest, 0.0f);
}

bool NearCentres::nearestTwo(
    const WeightedColour &p, std::uint32_t guess, std::uint32_t &owner, float &nearest, float &second) const
{
    const float own = squaredDistance(p, m_centres[guess]);
    const float *r = &m_positions[guess * 3 * Listed];
    const NearestTwo listed = nearestOfListed(r, p, m_level);
    const std::uint32_t listedId = m_ids[guess * Listed + listed.owner];
    float best = listed.best;
    float next = std::min(listed.second, own);
    std::uint32_t bestId = listedId;
    if (own < listed.best || (own == listed.best && guess < listedId)) {
        best = own;
        next = listed.best;
        bestId = guess;
    }
    second = std::sqrt(next);
    owner = bestId;
    nearest = std::sqrt(best);
    return second < m_reach[guess] - 2 * m_drift - std::sqrt(own);
}

} // namespace wfc
