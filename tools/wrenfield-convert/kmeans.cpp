// SPDX-License-Identifier: MIT
#include "kmeans.h"

#include "nearestcolour.h"
#include "splitwork.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

namespace wfc {

namespace {

// The centres bucketed by an 8x8x8 grid over the RGB cube. The search for the two nearest
// centres visits the cells in growing shells around the colour's own cell and stops once no
// centre outside the shells visited can be closer than the second best found: with many
// centres it measures a few dozen instead of all of them.
class CentreGrid
{
public:
    explicit CentreGrid(const std::vector<WeightedColour> &centres)
        : m_centres(centres)
        , m_start(CellCount + 1, 0)
    {
        for (const WeightedColour &c : centres)
            ++m_start[cellOf(c) + 1];
        for (std::size_t i = 0; i < CellCount; ++i)
            m_start[i + 1] += m_start[i];
        m_ids.resize(centres.size());
        std::vector<std::uint32_t> fill(m_start.begin(), m_start.end() - 1);
        for (std::size_t k = 0; k < centres.size(); ++k)
            m_ids[fill[cellOf(centres[k])]++] = static_cast<std::uint32_t>(k);
    }

    // The nearest centre to p (lowest index on a tie) and the distances to the nearest and the
    // second nearest.
    void nearestTwo(const WeightedColour &p, std::uint32_t &owner, float &nearest, float &second) const
    {
        Search s { p };
        if (m_centres.size() <= FewCentres) {
            // Too few for the shells to pay off: they would have to reach far.
            for (std::size_t k = 0; k < m_centres.size(); ++k)
                consider(s, static_cast<std::uint32_t>(k));
            owner = s.bestId;
            nearest = std::sqrt(s.best);
            second = std::sqrt(s.next);
            return;
        }
        const int cx = axisCell(p.r);
        const int cy = axisCell(p.g);
        const int cz = axisCell(p.b);
        // Distance from p to the nearest face of its own cell: anything outside the first
        // `shell` shells is at least (shell - 1) * CellSize + face away.
        const float face = std::min({ faceGap(p.r, cx), faceGap(p.g, cy), faceGap(p.b, cz) });
        for (int shell = 0; shell < Side; ++shell) {
            visitShell(s, cx, cy, cz, shell);
            const float reach = static_cast<float>(shell) * CellSize + face;
            if (reach * reach >= s.next)
                break;
        }
        owner = s.bestId;
        nearest = std::sqrt(s.best);
        second = std::sqrt(s.next);
    }

private:
    static constexpr int Side = 8;
    static constexpr float CellSize = 256.0f / Side;
    static constexpr std::size_t CellCount = Side * Side * Side;
    static constexpr std::size_t FewCentres = 48;

    struct Search
    {
        const WeightedColour &p;
        float best = std::numeric_limits<float>::max();
        float next = std::numeric_limits<float>::max();
        std::uint32_t bestId = 0;
    };

    static int axisCell(float v) { return std::clamp(static_cast<int>(v / CellSize), 0, Side - 1); }
    static float faceGap(float v, int cell)
    {
        const float lo = static_cast<float>(cell) * CellSize;
        return std::max(0.0f, std::min(v - lo, lo + CellSize - v));
    }
    static std::size_t cellOf(const WeightedColour &c)
    {
        return static_cast<std::size_t>((axisCell(c.r) * Side + axisCell(c.g)) * Side + axisCell(c.b));
    }

    void visitShell(Search &s, int cx, int cy, int cz, int shell) const
    {
        for (int x = std::max(0, cx - shell); x <= std::min(Side - 1, cx + shell); ++x)
            for (int y = std::max(0, cy - shell); y <= std::min(Side - 1, cy + shell); ++y) {
                const bool inner = std::abs(x - cx) < shell && std::abs(y - cy) < shell;
                // Inside the shell's x-y footprint only the two z faces belong to the shell.
                for (int z = std::max(0, cz - shell); z <= std::min(Side - 1, cz + shell);
                     z += (inner && shell > 0 && z == cz - shell) ? 2 * shell : 1) {
                    if (inner && std::abs(z - cz) < shell)
                        continue;
                    visitCell(s, static_cast<std::size_t>((x * Side + y) * Side + z));
                }
            }
    }

    void visitCell(Search &s, std::size_t cell) const
    {
        for (std::uint32_t i = m_start[cell]; i < m_start[cell + 1]; ++i)
            consider(s, m_ids[i]);
    }

    void consider(Search &s, std::uint32_t k) const
    {
        const WeightedColour &c = m_centres[k];
        const float dr = s.p.r - c.r;
        const float dg = s.p.g - c.g;
        const float db = s.p.b - c.b;
        const float d = dr * dr + dg * dg + db * db;
        if (d < s.best || (d == s.best && k < s.bestId)) {
            s.next = s.best;
            s.best = d;
            s.bestId = k;
        } else if (d < s.next) {
            s.next = d;
        }
    }

    const std::vector<WeightedColour> &m_centres;
    std::vector<std::uint32_t> m_start;
    std::vector<std::uint32_t> m_ids;
};

// Each centre's nearest other centres. Most colours that must be searched again still belong
// to their last centre or to one of its neighbours, and a bound proves when they do: a centre
// not listed is at least `reach` from the last centre, so at least reach - d from the colour.
class NearCentres
{
public:
    explicit NearCentres(const std::vector<WeightedColour> &centres)
        : m_centres(centres)
        , m_count(std::min(Listed, centres.size() - 1))
        , m_ids(centres.size() * m_count)
        , m_reach(centres.size(), std::numeric_limits<float>::infinity())
    {
        const std::size_t k = centres.size();
        // Channels apart, so the distances to all centres are computed several at a time.
        std::vector<float> r(k), g(k), b(k), distance(k);
        for (std::size_t i = 0; i < k; ++i) {
            r[i] = centres[i].r;
            g[i] = centres[i].g;
            b[i] = centres[i].b;
        }
        std::vector<float> order(k);
        for (std::size_t a = 0; a < k; ++a) {
            for (std::size_t i = 0; i < k; ++i) {
                const float dr = r[i] - r[a];
                const float dg = g[i] - g[a];
                const float db = b[i] - b[a];
                distance[i] = dr * dr + dg * dg + db * db;
            }
            distance[a] = std::numeric_limits<float>::infinity();
            // The distance of the m_count-th nearest other: those nearer are listed, then as
            // many at exactly that distance as fit, lowest index first.
            order = distance;
            const auto last = order.begin() + static_cast<std::ptrdiff_t>(m_count - 1);
            std::nth_element(order.begin(), last, order.end());
            const float edge = *last;
            std::uint32_t *ids = &m_ids[a * m_count];
            std::size_t listed = 0;
            for (std::size_t i = 0; i < k; ++i) {
                if (distance[i] < edge)
                    ids[listed++] = static_cast<std::uint32_t>(i);
            }
            for (std::size_t i = 0; i < k && listed < m_count; ++i) {
                if (distance[i] == edge)
                    ids[listed++] = static_cast<std::uint32_t>(i);
            }
            // Any centre not listed is at least as far as the last one listed.
            if (m_count < k - 1)
                m_reach[a] = std::sqrt(edge);
        }
    }

    // How far the centres may have moved since the lists were made: each at most this much.
    void addDrift(float move) { m_drift += move; }
    float drift() const { return m_drift; }

    // The largest of moves over the centres listed as neighbours of each centre.
    std::vector<float> neighbourMoves(const std::vector<float> &moved) const
    {
        std::vector<float> out(m_reach.size(), 0.0f);
        for (std::size_t a = 0; a < out.size(); ++a) {
            const std::uint32_t *ids = &m_ids[a * m_count];
            for (std::size_t i = 0; i < m_count; ++i)
                out[a] = std::max(out[a], moved[ids[i]]);
        }
        return out;
    }

    // How far from a centre, at least, any centre not listed as its neighbour lies now.
    float reach(std::size_t centre) const { return m_reach[centre] - 2 * m_drift; }

    // Distance from a centre to its nearest other centre, or less.
    float closest(std::size_t centre) const
    {
        // A listed neighbour is measured as it is now; one not listed was at least reach away
        // when the lists were made, and both may have moved since.
        float nearest = m_reach[centre] - 2 * m_drift;
        const std::uint32_t *ids = &m_ids[centre * m_count];
        for (std::size_t i = 0; i < m_count; ++i)
            nearest = std::min(nearest, std::sqrt(squared(m_centres[centre], m_centres[ids[i]])));
        return std::max(nearest, 0.0f);
    }

    // Like CentreGrid::nearestTwo, measuring only `guess` and its neighbours; false when that
    // does not prove the answer.
    bool nearestTwo(const WeightedColour &p, std::uint32_t guess, std::uint32_t &owner, float &nearest,
        float &second) const
    {
        float best = squared(p, m_centres[guess]);
        const float own = std::sqrt(best);
        float next = std::numeric_limits<float>::max();
        std::uint32_t bestId = guess;
        const std::uint32_t *ids = &m_ids[guess * m_count];
        for (std::size_t i = 0; i < m_count; ++i) {
            const std::uint32_t id = ids[i];
            const float d = squared(p, m_centres[id]);
            // Without branches: which neighbour wins is as good as random.
            const bool better = (d < best) | ((d == best) & (id < bestId));
            next = std::min(next, better ? best : d);
            best = better ? d : best;
            bestId = better ? id : bestId;
        }
        second = std::sqrt(next);
        if (!(second < m_reach[guess] - 2 * m_drift - own))
            return false;
        owner = bestId;
        nearest = std::sqrt(best);
        return true;
    }

private:
    static constexpr std::size_t Listed = 16;

    static float squared(const WeightedColour &p, const WeightedColour &c)
    {
        const float dr = p.r - c.r;
        const float dg = p.g - c.g;
        const float db = p.b - c.b;
        return dr * dr + dg * dg + db * db;
    }

    const std::vector<WeightedColour> &m_centres;
    std::size_t m_count;
    std::vector<std::uint32_t> m_ids;
    std::vector<float> m_reach;
    float m_drift = 0;
};

// Hamerly's bounds: for each colour an upper bound on the distance to its own centre and a
// lower bound on the distance to any other. Most colours keep their centre from one iteration
// to the next, and the bounds prove it without measuring all the other centres.
constexpr float RelistDrift = 3.0f;
// Colours per centre from which refineCentres looks near each colour's last centre first.
constexpr std::size_t LocalFrom = 32;
// Colours from which refineCentres shares its searches with a second thread.
constexpr std::size_t ThreadsFrom = 4096;

struct Bounds
{
    std::vector<std::uint32_t> owner;
    std::vector<float> upper;
    std::vector<float> lower;
};

std::uint8_t toLevel(float v)
{
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v + 0.5f), 0, 255));
}

float distanceTo(const WeightedColour &p, const WeightedColour &c)
{
    const float dr = p.r - c.r;
    const float dg = p.g - c.g;
    const float db = p.b - c.b;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

} // namespace

void refineCentres(const std::vector<WeightedColour> &colours, std::vector<WeightedColour> &centres,
    int maxIterations, float step, int threads)
{
    const std::size_t k = centres.size();
    if (k < 2 || colours.empty())
        return;
    const std::size_t n = colours.size();
    Bounds bounds { std::vector<std::uint32_t>(n), std::vector<float>(n), std::vector<float>(n) };
    std::vector<float> halfGap(k);
    std::vector<double> sums(4 * k);

    // With many colours per centre (a sample of a page's exact colours), each colour is first
    // looked for near its last centre. With few (the histogram's cells at 256 colours), making
    // those lists would cost more than it saves.
    const bool local = n >= LocalFrom * k;
    auto grid = std::make_unique<CentreGrid>(centres);
    std::unique_ptr<NearCentres> near;
    const auto search = [&](std::size_t i, std::uint32_t guess) {
        if (!near || !near->nearestTwo(colours[i], guess, bounds.owner[i], bounds.upper[i], bounds.lower[i]))
            grid->nearestTwo(colours[i], bounds.owner[i], bounds.upper[i], bounds.lower[i]);
    };
    // The searches of the colours are independent of each other, so the colours are split in
    // two halves, the second on another thread when there is one; on few colours a thread
    // would cost more than it saves.
    const int useThreads = n >= ThreadsFrom ? threads : 1;
    if (local && k <= 256) {
        near = std::make_unique<NearCentres>(centres);
        // First guesses from the exact nearest entry of the rounded centres, which is cheap
        // to ask for many colours and nearly always the right one.
        std::vector<Rgb8> rounded;
        rounded.reserve(k);
        for (const WeightedColour &c : centres)
            rounded.push_back({ toLevel(c.r), toLevel(c.g), toLevel(c.b) });
        splitInTwo(n, n / 2, useThreads, [&](std::size_t begin, std::size_t end) {
            // Each half fills a cache of its own.
            NearestColour guesses(rounded);
            for (std::size_t i = begin; i < end; ++i) {
                const WeightedColour &p = colours[i];
                search(i, guesses.find(toLevel(p.r), toLevel(p.g), toLevel(p.b)));
            }
        });
    } else {
        splitInTwo(n, n / 2, useThreads, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                grid->nearestTwo(colours[i], bounds.owner[i], bounds.upper[i], bounds.lower[i]);
        });
    }

    std::vector<float> moved(k);
    bool settled = false;
    for (int iteration = 0;; ++iteration) {
        // Move each centre to the mean of its colours, or past it by `step` until the last
        // iteration, which is also the one after the colours stop changing centre.
        const bool last = iteration == maxIterations || settled;
        std::fill(sums.begin(), sums.end(), 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            const WeightedColour &p = colours[i];
            double *s = &sums[4 * bounds.owner[i]];
            s[0] += p.weight;
            s[1] += p.weight * p.r;
            s[2] += p.weight * p.g;
            s[3] += p.weight * p.b;
        }
        float maxMove = 0;
        for (std::size_t j = 0; j < k; ++j) {
            const double *s = &sums[4 * j];
            WeightedColour &c = centres[j];
            WeightedColour next = c;
            if (s[0] > 0) {
                next = { static_cast<float>(s[1] / s[0]), static_cast<float>(s[2] / s[0]),
                    static_cast<float>(s[3] / s[0]), s[0] };
                if (!last && step != 1.0f) {
                    next.r = std::clamp(c.r + step * (next.r - c.r), 0.0f, 255.0f);
                    next.g = std::clamp(c.g + step * (next.g - c.g), 0.0f, 255.0f);
                    next.b = std::clamp(c.b + step * (next.b - c.b), 0.0f, 255.0f);
                }
            } else {
                // An empty centre is wasted palette space: move it onto the colour that is
                // worst served, weighted by how many pixels it stands for.
                double worst = -1;
                std::size_t worstI = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    const double e = colours[i].weight * bounds.upper[i] * bounds.upper[i];
                    if (e > worst) {
                        worst = e;
                        worstI = i;
                    }
                }
                next = colours[worstI];
                bounds.owner[worstI] = static_cast<std::uint32_t>(j);
                bounds.upper[worstI] = 0;
            }
            const float dr = next.r - c.r;
            const float dg = next.g - c.g;
            const float db = next.b - c.b;
            moved[j] = std::sqrt(dr * dr + dg * dg + db * db);
            maxMove = std::max(maxMove, moved[j]);
            c = next;
        }
        if (maxMove == 0 || last)
            break;
        grid = std::make_unique<CentreGrid>(centres);
        std::vector<float> lowerDrop(k, maxMove);
        if (near) {
            // The lists stay usable while the centres drift a little, and are remade after
            // they have moved a few levels.
            near->addDrift(maxMove);
            if (near->drift() > RelistDrift)
                near = std::make_unique<NearCentres>(centres);
            // Once the palette settles most centres barely move while a few still do. The
            // distance from a colour to its centre's listed neighbours shrank by at most their
            // largest move, and any other centre lies beyond the neighbours' reach, so the lower
            // bound need not lose the largest move of all.
            lowerDrop = near->neighbourMoves(moved);
        }

        // Half the distance from each centre to its nearest other centre: a colour closer than
        // that to its own centre cannot belong to any other.
        for (std::size_t a = 0; a < k; ++a) {
            if (near) {
                halfGap[a] = 0.5f * near->closest(a);
                continue;
            }
            std::uint32_t unused = 0;
            float self = 0;
            float closest = 0;
            // The nearest centre to a centre is itself; the second nearest is its neighbour.
            grid->nearestTwo(centres[a], unused, self, closest);
            halfGap[a] = 0.5f * closest;
        }

        bool changedIn[2] = { false, false };
        splitInTwo(n, n / 2, useThreads, [&](std::size_t begin, std::size_t end) {
            bool changed = false;
            for (std::size_t i = begin; i < end; ++i) {
                const std::uint32_t own = bounds.owner[i];
                bounds.upper[i] += moved[own];
                bounds.lower[i] -= lowerDrop[own];
                if (near)
                    bounds.lower[i] = std::min(bounds.lower[i], near->reach(own) - bounds.upper[i]);
                const float limit = std::max(halfGap[own], bounds.lower[i]);
                if (bounds.upper[i] <= limit)
                    continue;
                bounds.upper[i] = distanceTo(colours[i], centres[own]);
                if (bounds.upper[i] <= limit)
                    continue;
                search(i, own);
                changed = changed || bounds.owner[i] != own;
            }
            changedIn[begin == 0 ? 0 : 1] = changed;
        });
        const bool changed = changedIn[0] || changedIn[1];
        if (!changed && step == 1.0f)
            break;
        settled = !changed;
    }
}

void widenHull(std::vector<WeightedColour> &centres, float share, std::size_t neighbours)
{
    const std::size_t k = std::min(neighbours, centres.empty() ? 0 : centres.size() - 1);
    if (k == 0)
        return;
    const std::vector<WeightedColour> before = centres;
    std::vector<std::pair<float, std::size_t>> others;
    others.reserve(before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        others.clear();
        for (std::size_t j = 0; j < before.size(); ++j) {
            if (j == i)
                continue;
            const float dr = before[i].r - before[j].r;
            const float dg = before[i].g - before[j].g;
            const float db = before[i].b - before[j].b;
            others.emplace_back(dr * dr + dg * dg + db * db, j);
        }
        const auto end = others.begin() + static_cast<std::ptrdiff_t>(k);
        std::partial_sort(others.begin(), end, others.end());
        float r = 0, g = 0, b = 0;
        for (auto it = others.begin(); it != end; ++it) {
            r += before[it->second].r;
            g += before[it->second].g;
            b += before[it->second].b;
        }
        const float n = static_cast<float>(k);
        centres[i].r = std::clamp(before[i].r + share * (before[i].r - r / n), 0.0f, 255.0f);
        centres[i].g = std::clamp(before[i].g + share * (before[i].g - g / n), 0.0f, 255.0f);
        centres[i].b = std::clamp(before[i].b + share * (before[i].b - b / n), 0.0f, 255.0f);
    }
}

} // namespace wfc
