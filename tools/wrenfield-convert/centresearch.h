// SPDX-License-Identifier: MIT
#pragma once

#include "colourhistogram.h"
#include "simd.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wfc {

// The nearest of a set of centres to a colour (the lowest index on a tie), and the squared
// distances to it and to the second nearest (the same as the nearest on a tie).
struct NearestTwo
{
    std::uint32_t owner = 0;
    float best = 0;
    float second = 0;
};

// A colour's squared distance to a centre, as every search measures it: the same float
// operations in the same order, so that vector and plain paths agree to the bit.
inline float squaredDistance(const WeightedColour &p, const WeightedColour &c)
{
    const float dr = p.r - c.r;
    const float dg = p.g - c.g;
    const float db = p.b - c.b;
    return dr * dr + dg * dg + db * db;
}

// Centres held channel by channel, so that one colour is measured against several at once.
// The count is padded to a whole number of vectors with centres too far away to be nearest or
// second nearest to any colour.
class CentreTable
{
public:
    explicit CentreTable(SimdLevel level);

    // Takes the centres' current positions.
    void assign(const std::vector<WeightedColour> &centres);
    // Takes these ids' positions, in this order (ids ascending, for the tie rule).
    void assign(const std::vector<WeightedColour> &centres, const std::uint32_t *ids, std::size_t count);

    // The nearest two of the centres to p; ids are positions in the table. Needs two centres.
    NearestTwo nearestTwo(const WeightedColour &p) const;
    // Squared distance from p to every centre, written to out, which holds size() rounded up
    // to a multiple of 8 (the padding gets huge distances).
    void distances(const WeightedColour &p, float *out) const;
    std::size_t size() const { return m_count; }

private:
    std::vector<float> m_r;
    std::vector<float> m_g;
    std::vector<float> m_b;
    std::size_t m_count = 0;
    SimdLevel m_level;
};

// Each centre's nearest other centres, with their positions as of the last refresh(). Most
// colours that must be searched again in k-means still belong to their last centre or to one
// of its neighbours, and a bound proves when they do: a centre not listed is at least
// `reach` from the last centre, so at least reach - d from the colour.
class NearCentres
{
public:
    NearCentres(const std::vector<WeightedColour> &centres, SimdLevel level);

    // Takes the centres' new positions (the neighbours listed stay the same).
    void refresh();
    // Lists each centre's nearest others afresh, once the centres have drifted far.
    void relist();
    // How far the centres may have moved since the lists were made: each at most this much.
    void addDrift(float move) { m_drift += move; }
    float drift() const { return m_drift; }
    // The largest of moves over the centres listed as neighbours of each centre.
    std::vector<float> neighbourMoves(const std::vector<float> &moved) const;
    // How far from a centre, at least, any centre not listed as its neighbour lies now.
    float reach(std::size_t centre) const { return m_reach[centre] - 2 * m_drift; }
    // Distance from a centre to its nearest other centre, or less.
    float closest(std::size_t centre) const;
    // The nearest two to p, measuring only `guess` and its neighbours; false when that does not
    // prove the answer, which leaves in `owner` the nearest of those measured. Distances are
    // square roots here, as k-means' bounds keep them.
    bool nearestTwo(const WeightedColour &p, std::uint32_t guess, std::uint32_t &owner, float &nearest,
        float &second) const;

    // Neighbours listed per centre.
    static constexpr std::size_t Listed = 16;

private:
    void list(bool reuse);

    const std::vector<WeightedColour> &m_centres;
    std::size_t m_count;
    SimdLevel m_level;
    // Each centre's neighbours, ascending by id, and their positions as of the last refresh:
    // per centre Listed reds, then as many greens and blues.
    std::vector<std::uint32_t> m_ids;
    std::vector<float> m_positions;
    std::vector<float> m_reach;
    float m_drift = 0;
};

} // namespace wfc
