// SPDX-License-Identifier: MIT
#include "kmeans.h"

#include "centresearch.h"
#include "simd.h"
#include "splitwork.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>

namespace wfc {

namespace {

// Hamerly's bounds: for each colour an upper bound on the distance to its own centre and a
// lower bound on the distance to any other. Most colours keep their centre from one iteration
// to the next, and the bounds prove it without measuring all the other centres.
constexpr float RelistDrift = 2.0f;
// A search looks among the last centre's neighbours first when there are this many centres and
// this many colours per centre: with fewer centres, measuring them all is as quick, and with
// fewer colours, remaking the lists as the centres move would cost more than it saves.
constexpr std::size_t NeighboursFrom = 49;
constexpr std::size_t LocalFrom = 4;
// The searches are shared with a second thread when there are ThreadsFrom colours or more and
// ThreadsFromWork colours times centres or more. Starting and joining the thread costs about
// 50 us, about what a pass over ten thousand colours takes with 16 centres: with so few
// centres the histogram's cells (a few thousand on a photograph) are searched on one thread.
constexpr std::size_t ThreadsFrom = 4096;
constexpr std::size_t ThreadsFromWork = std::size_t { 1 } << 20;

// Lloyd's iterations over weighted colours, one step at a time.
class Lloyd
{
public:
    Lloyd(const std::vector<WeightedColour> &colours, std::vector<WeightedColour> &centres, int threads)
        : m_colours(colours)
        , m_centres(centres)
        , m_owner(colours.size())
        , m_upper(colours.size())
        , m_lower(colours.size())
        , m_halfGap(centres.size())
        , m_moved(centres.size())
        , m_level(simdLevel())
        , m_all(m_level)
        , m_threads(colours.size() >= ThreadsFrom && colours.size() * centres.size() >= ThreadsFromWork
                  ? threads
                  : 1)
    {
        m_all.assign(centres);
        if (centres.size() >= NeighboursFrom && colours.size() >= LocalFrom * centres.size())
            m_near = std::make_unique<NearCentres>(centres, m_level);
    }

    const std::vector<std::uint32_t> &owners() const { return m_owner; }

    // Finds every colour's centre, starting from the guesses where there are any.
    void assignAll(const std::vector<std::uint32_t> &guesses)
    {
        const bool guessed = guesses.size() == m_colours.size();
        forColours([&](std::size_t i) {
            if (guessed)
                search(i, std::min<std::uint32_t>(guesses[i], lastCentre()));
            else
                measureAll(i);
            return false;
        });
    }

    // Moves each centre to the mean of its colours, or `step` times as far; returns the
    // largest move.
    float moveCentres(float step);

    // Finds the centre of each colour whose bounds no longer prove it; true when one changed.
    bool reassign(float maxMove);

private:
    std::uint32_t lastCentre() const { return static_cast<std::uint32_t>(m_centres.size() - 1); }

    // Runs visit(i) for every colour, on two threads when worth it; true when any call was.
    template<typename Visit> bool forColours(const Visit &visit)
    {
        const std::size_t n = m_colours.size();
        bool any[2] = { false, false };
        splitInTwo(n, n / 2, m_threads, [&](std::size_t begin, std::size_t end) {
            bool found = false;
            for (std::size_t i = begin; i < end; ++i)
                found = visit(i) || found;
            any[begin == 0 ? 0 : 1] = found;
        });
        return any[0] || any[1];
    }

    // Looks near the guess, then near the nearest centre found there (a colour whose centre
    // moved away from the guess is usually next to it), then among all.
    void search(std::size_t i, std::uint32_t guess)
    {
        if (m_near) {
            const WeightedColour &p = m_colours[i];
            if (m_near->nearestTwo(p, guess, m_owner[i], m_upper[i], m_lower[i]))
                return;
            const std::uint32_t closer = m_owner[i];
            if (closer != guess && m_near->nearestTwo(p, closer, m_owner[i], m_upper[i], m_lower[i]))
                return;
        }
        measureAll(i);
    }

    void measureAll(std::size_t i)
    {
        const NearestTwo found = m_all.nearestTwo(m_colours[i]);
        m_owner[i] = found.owner;
        m_upper[i] = std::sqrt(found.best);
        m_lower[i] = std::sqrt(found.second);
    }

    std::vector<double> servedErrors() const;
    std::size_t worstOf(const std::vector<double> &errors) const;
    void prepareBounds(float maxMove, std::vector<float> &lowerDrop);

    const std::vector<WeightedColour> &m_colours;
    std::vector<WeightedColour> &m_centres;
    std::vector<std::uint32_t> m_owner;
    std::vector<float> m_upper;
    std::vector<float> m_lower;
    std::vector<float> m_halfGap;
    std::vector<float> m_moved;
    SimdLevel m_level;
    CentreTable m_all;
    std::unique_ptr<NearCentres> m_near;
    int m_threads;
};

float Lloyd::moveCentres(float step)
{
    const std::size_t k = m_centres.size();
    std::vector<double> sums(4 * k, 0.0);
    for (std::size_t i = 0; i < m_colours.size(); ++i) {
        const WeightedColour &p = m_colours[i];
        double *s = &sums[4 * m_owner[i]];
        s[0] += p.weight;
        s[1] += p.weight * p.r;
        s[2] += p.weight * p.g;
        s[3] += p.weight * p.b;
    }
    std::vector<WeightedColour> next = m_centres;
    std::vector<double> errors;
    for (std::size_t j = 0; j < k; ++j) {
        const double *s = &sums[4 * j];
        const WeightedColour &c = m_centres[j];
        if (s[0] > 0) {
            next[j] = { static_cast<float>(s[1] / s[0]), static_cast<float>(s[2] / s[0]),
                static_cast<float>(s[3] / s[0]), s[0] };
            if (step != 1.0f) {
                next[j].r = std::clamp(c.r + step * (next[j].r - c.r), 0.0f, 255.0f);
                next[j].g = std::clamp(c.g + step * (next[j].g - c.g), 0.0f, 255.0f);
                next[j].b = std::clamp(c.b + step * (next[j].b - c.b), 0.0f, 255.0f);
            }
            continue;
        }
        // An empty centre is wasted palette space: move it onto the colour that is worst
        // served, weighted by how many pixels it stands for. The errors are measured, not
        // taken from the bounds, so that the choice does not depend on how the searches were
        // skipped.
        if (errors.empty())
            errors = servedErrors();
        const std::size_t worst = worstOf(errors);
        next[j] = m_colours[worst];
        errors[worst] = 0;
        m_owner[worst] = static_cast<std::uint32_t>(j);
        m_upper[worst] = 0;
    }
    float maxMove = 0;
    for (std::size_t j = 0; j < k; ++j) {
        m_moved[j] = std::sqrt(squaredDistance(next[j], m_centres[j]));
        maxMove = std::max(maxMove, m_moved[j]);
    }
    m_centres = next;
    return maxMove;
}

// The colour of the largest error; of equal errors, the one of least red, then green, then
// blue, so that the choice does not depend on the order the colours are listed in.
std::size_t Lloyd::worstOf(const std::vector<double> &errors) const
{
    std::size_t worst = 0;
    for (std::size_t i = 1; i < errors.size(); ++i) {
        const WeightedColour &c = m_colours[i];
        const WeightedColour &w = m_colours[worst];
        if (errors[i] > errors[worst]
            || (errors[i] == errors[worst] && std::tie(c.r, c.g, c.b) < std::tie(w.r, w.g, w.b)))
            worst = i;
    }
    return worst;
}

// Each colour's weight times its squared distance to its centre.
std::vector<double> Lloyd::servedErrors() const
{
    std::vector<double> errors(m_colours.size());
    for (std::size_t i = 0; i < m_colours.size(); ++i)
        errors[i] = m_colours[i].weight * squaredDistance(m_colours[i], m_centres[m_owner[i]]);
    return errors;
}

// After the centres moved: the tables of their positions, how much each colour's lower bound
// must drop, and half the distance from each centre to its nearest other centre (a colour
// closer than that to its own centre cannot belong to any other).
void Lloyd::prepareBounds(float maxMove, std::vector<float> &lowerDrop)
{
    m_all.assign(m_centres);
    lowerDrop.assign(m_centres.size(), maxMove);
    if (!m_near) {
        for (std::size_t a = 0; a < m_centres.size(); ++a)
            m_halfGap[a] = 0.5f * std::sqrt(m_all.nearestTwo(m_centres[a]).second);
        return;
    }
    // The lists stay usable while the centres drift a little, and are remade after they have
    // moved a few levels.
    m_near->addDrift(maxMove);
    if (m_near->drift() > RelistDrift)
        m_near->relist();
    else
        m_near->refresh();
    // Once the palette settles most centres barely move while a few still do. The distance
    // from a colour to its centre's listed neighbours shrank by at most their largest move,
    // and any other centre lies beyond the neighbours' reach, so the lower bound need not
    // lose the largest move of all.
    lowerDrop = m_near->neighbourMoves(m_moved);
    for (std::size_t a = 0; a < m_centres.size(); ++a)
        m_halfGap[a] = 0.5f * m_near->closest(a);
}

bool Lloyd::reassign(float maxMove)
{
    std::vector<float> lowerDrop;
    prepareBounds(maxMove, lowerDrop);
    return forColours([&](std::size_t i) {
        const std::uint32_t own = m_owner[i];
        m_upper[i] += m_moved[own];
        m_lower[i] -= lowerDrop[own];
        if (m_near)
            m_lower[i] = std::min(m_lower[i], m_near->reach(own) - m_upper[i]);
        const float limit = std::max(m_halfGap[own], m_lower[i]);
        if (m_upper[i] <= limit)
            return false;
        m_upper[i] = std::sqrt(squaredDistance(m_colours[i], m_centres[own]));
        if (m_upper[i] <= limit)
            return false;
        search(i, own);
        return m_owner[i] != own;
    });
}

} // namespace

void refineCentres(const std::vector<WeightedColour> &colours, std::vector<WeightedColour> &centres,
    int maxIterations, float step, int threads, std::vector<std::uint32_t> *owners)
{
    if (centres.size() < 2 || colours.empty())
        return;
    Lloyd lloyd(colours, centres, threads);
    lloyd.assignAll(owners ? *owners : std::vector<std::uint32_t> {});
    bool settled = false;
    for (int iteration = 0;; ++iteration) {
        // Move each centre to the mean of its colours, or past it by `step` until the last
        // iteration, which is also the one after the colours stop changing centre.
        const bool last = iteration == maxIterations || settled;
        const float maxMove = lloyd.moveCentres(last ? 1.0f : step);
        if (maxMove == 0 || last)
            break;
        const bool changed = lloyd.reassign(maxMove);
        if (!changed && step == 1.0f)
            break;
        settled = !changed;
    }
    if (owners)
        *owners = lloyd.owners();
}

void widenHull(std::vector<WeightedColour> &centres, float share, std::size_t neighbours)
{
    const std::size_t k = std::min(neighbours, centres.empty() ? 0 : centres.size() - 1);
    if (k == 0)
        return;
    const std::vector<WeightedColour> before = centres;
    CentreTable table(simdLevel());
    table.assign(before);
    std::vector<float> distance(table.size() + 8);
    // The k nearest others of each centre, nearest first (the lower index first on a tie).
    std::vector<std::pair<float, std::size_t>> nearest(k + 1);
    for (std::size_t i = 0; i < before.size(); ++i) {
        table.distances(before[i], distance.data());
        std::size_t kept = 0;
        for (std::size_t j = 0; j < before.size(); ++j) {
            if (j == i || (kept == k && !(std::pair { distance[j], j } < nearest[k - 1])))
                continue;
            std::size_t at = kept < k ? kept++ : k - 1;
            for (; at > 0 && std::pair { distance[j], j } < nearest[at - 1]; --at)
                nearest[at] = nearest[at - 1];
            nearest[at] = { distance[j], j };
        }
        float r = 0, g = 0, b = 0;
        for (std::size_t m = 0; m < k; ++m) {
            r += before[nearest[m].second].r;
            g += before[nearest[m].second].g;
            b += before[nearest[m].second].b;
        }
        const float n = static_cast<float>(k);
        centres[i].r = std::clamp(before[i].r + share * (before[i].r - r / n), 0.0f, 255.0f);
        centres[i].g = std::clamp(before[i].g + share * (before[i].g - g / n), 0.0f, 255.0f);
        centres[i].b = std::clamp(before[i].b + share * (before[i].b - b / n), 0.0f, 255.0f);
    }
}

} // namespace wfc
