// SPDX-License-Identifier: MIT
#include "kmeans.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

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

// Hamerly's bounds: for each colour an upper bound on the distance to its own centre and a
// lower bound on the distance to any other. Most colours keep their centre from one iteration
// to the next, and the bounds prove it without measuring all the other centres.
struct Bounds
{
    std::vector<std::uint32_t> owner;
    std::vector<float> upper;
    std::vector<float> lower;
};

float distanceTo(const WeightedColour &p, const WeightedColour &c)
{
    const float dr = p.r - c.r;
    const float dg = p.g - c.g;
    const float db = p.b - c.b;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

} // namespace

void refineCentres(
    const std::vector<WeightedColour> &colours, std::vector<WeightedColour> &centres, int maxIterations)
{
    const std::size_t k = centres.size();
    if (k < 2 || colours.empty())
        return;
    const std::size_t n = colours.size();
    Bounds bounds { std::vector<std::uint32_t>(n), std::vector<float>(n), std::vector<float>(n) };
    std::vector<float> halfGap(k);
    std::vector<double> sums(4 * k);

    auto grid = std::make_unique<CentreGrid>(centres);
    for (std::size_t i = 0; i < n; ++i)
        grid->nearestTwo(colours[i], bounds.owner[i], bounds.upper[i], bounds.lower[i]);

    for (int iteration = 0;; ++iteration) {
        // Move each centre to the mean of its colours.
        std::fill(sums.begin(), sums.end(), 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            const WeightedColour &p = colours[i];
            double *s = &sums[4 * bounds.owner[i]];
            s[0] += p.weight;
            s[1] += p.weight * p.r;
            s[2] += p.weight * p.g;
            s[3] += p.weight * p.b;
        }
        std::vector<float> moved(k, 0.0f);
        float maxMove = 0;
        for (std::size_t j = 0; j < k; ++j) {
            const double *s = &sums[4 * j];
            WeightedColour &c = centres[j];
            WeightedColour next = c;
            if (s[0] > 0) {
                next = { static_cast<float>(s[1] / s[0]), static_cast<float>(s[2] / s[0]),
                    static_cast<float>(s[3] / s[0]), s[0] };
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
        if (maxMove == 0 || iteration == maxIterations)
            break;
        grid = std::make_unique<CentreGrid>(centres);

        // Half the distance from each centre to its nearest other centre: a colour closer than
        // that to its own centre cannot belong to any other.
        for (std::size_t a = 0; a < k; ++a) {
            std::uint32_t unused = 0;
            float self = 0;
            float closest = 0;
            // The nearest centre to a centre is itself; the second nearest is its neighbour.
            grid->nearestTwo(centres[a], unused, self, closest);
            halfGap[a] = 0.5f * closest;
        }

        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t own = bounds.owner[i];
            bounds.upper[i] += moved[own];
            bounds.lower[i] -= maxMove;
            const float limit = std::max(halfGap[own], bounds.lower[i]);
            if (bounds.upper[i] <= limit)
                continue;
            bounds.upper[i] = distanceTo(colours[i], centres[own]);
            if (bounds.upper[i] <= limit)
                continue;
            grid->nearestTwo(colours[i], bounds.owner[i], bounds.upper[i], bounds.lower[i]);
            changed = changed || bounds.owner[i] != own;
        }
        if (!changed)
            break;
    }
}

} // namespace wfc
