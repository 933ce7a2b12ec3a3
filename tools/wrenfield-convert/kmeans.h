// SPDX-License-Identifier: MIT
#pragma once

#include "colourhistogram.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wfc {

// Refines centres by Lloyd's iterations on the weighted colours: each colour goes to its
// nearest centre, each centre moves to the weighted mean of its colours, or `step` times as
// far (over-relaxation: above 1 it speeds up the long tail of small moves). A centre left
// without colours is moved to the colour that is worst served (of equal ones, the least by
// red, green, blue), so that whole levels with whole weights, whose sums are exact, give the
// same centres in any order. Stops after maxIterations reassignments or when no colour
// changes centre; the centres end as the means of their colours. With `threads` of 2 or more
// the colours' searches are shared with a second thread; the centres come out the same.
// `owners`, when given, holds a first guess of each colour's centre (a good one saves
// searching; none or a wrong one costs only time) and receives the centre each colour was
// last assigned to.
void refineCentres(const std::vector<WeightedColour> &colours, std::vector<WeightedColour> &centres,
    int maxIterations, float step = 1.0f, int threads = 1, std::vector<std::uint32_t> *owners = nullptr);

// Moves each centre away from the mean of its `neighbours` nearest other centres by `share`
// of their distance. Error diffusion can only reproduce colours inside the palette's hull, and
// k-means pulls each centre in to the mean of its colours, which leaves the outermost colours
// of the page outside: there the diffused error cannot be paid back and stays as a colour
// error over the whole area. Inside the cloud of centres that mean lies close to the centre,
// which hardly moves; on the rim it lies inward, and the centre moves out.
void widenHull(std::vector<WeightedColour> &centres, float share, std::size_t neighbours);

} // namespace wfc
