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

// The nearest two over several lanes, each of which saw its own share of the positions in
// ascending order: the lowest position wins a tie, and the second is the second smallest of
// all the distances.
NearestTwo combine(const float *best, const float *second, const std::uint32_t *at, std::size_t lanes)
{
    NearestTwo out { 0, Infinite, Infinite };
    float runnerUp = Infinite;
    float seconds = Infinite;
    // Selects rather than branches: which lane wins is as good as random.
    for (std::size_t l = 0; l < lanes; ++l) {
        const bool better = best[l] < out.best || (best[l] == out.best && at[l] < out.owner);
        runnerUp = better ? out.best : std::min(runnerUp, best[l]);
        out.owner = better ? at[l] : out.owner;
        out.best = better ? best[l] : out.best;
        seconds = std::min(seconds, second[l]);
    }
    out.second = std::min(seconds, runnerUp);
    return out;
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

__m128 selectSse2(__m128 mask, __m128 yes, __m128 no)
{
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// The least of the four lanes, in every lane.
__m128 horizontalMin(__m128 v)
{
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
}

// Four lanes, each keeping its own nearest two; the distance is squaredDistance's, operation
// for operation.
template<std::size_t Fixed = 0>
NearestTwo nearestSse2(
    const float *r, const float *g, const float *b, std::size_t count, const WeightedColour &p)
{
    if constexpr (Fixed > 0)
        count = Fixed;
    const __m128 pr = _mm_set1_ps(p.r);
    const __m128 pg = _mm_set1_ps(p.g);
    const __m128 pb = _mm_set1_ps(p.b);
    __m128 best = _mm_set1_ps(Infinite);
    __m128 second = best;
    __m128 at = _mm_setzero_ps();
    __m128i position = _mm_setr_epi32(0, 1, 2, 3);
    for (std::size_t i = 0; i < count; i += 4) {
        const __m128 dr = _mm_sub_ps(pr, _mm_loadu_ps(r + i));
        const __m128 dg = _mm_sub_ps(pg, _mm_loadu_ps(g + i));
        const __m128 db = _mm_sub_ps(pb, _mm_loadu_ps(b + i));
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dr, dr), _mm_mul_ps(dg, dg)), _mm_mul_ps(db, db));
        const __m128 nearer = _mm_cmplt_ps(d, best);
        second = selectSse2(nearer, best, _mm_min_ps(second, d));
        at = selectSse2(nearer, _mm_castsi128_ps(position), at);
        best = _mm_min_ps(d, best);
        position = _mm_add_epi32(position, _mm_set1_epi32(4));
    }
    // Merge the lanes in registers when one lane holds the nearest, as nearly always; a tie
    // between lanes goes to combine(), which picks the lowest position.
    const __m128 least = horizontalMin(best);
    const int holders = _mm_movemask_ps(_mm_cmpeq_ps(best, least));
    if ((holders & (holders - 1)) == 0) {
        const int lane = __builtin_ctz(static_cast<unsigned>(holders));
        alignas(16) std::uint32_t ats[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(ats), _mm_castps_si128(at));
        // The second nearest: the least of the other lanes' nearest and of every lane's second.
        const __m128 others = _mm_or_ps(_mm_and_ps(_mm_cmpeq_ps(best, least), _mm_set1_ps(Infinite)),
            _mm_andnot_ps(_mm_cmpeq_ps(best, least), best));
        return { ats[lane], _mm_cvtss_f32(least), _mm_cvtss_f32(horizontalMin(_mm_min_ps(others, second))) };
    }
    alignas(16) float bests[4];
    alignas(16) float seconds[4];
    alignas(16) std::uint32_t ats[4];
    _mm_store_ps(bests, best);
    _mm_store_ps(seconds, second);
    _mm_store_si128(reinterpret_cast<__m128i *>(ats), _mm_castps_si128(at));
    return combine(bests, seconds, ats, 4);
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

template<std::size_t Fixed = 0>
NearestTwo nearestIn(const float *r, const float *g, const float *b, std::size_t count,
    const WeightedColour &p, SimdLevel level)
{
#if defined(__SSE2__)
    if (level != SimdLevel::Plain)
        return nearestSse2<Fixed>(r, g, b, count, p);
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
