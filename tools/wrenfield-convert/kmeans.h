// SPDX-License-Identifier: MIT
#pragma once

#include "colourhistogram.h"

#include <vector>

namespace wfc {

// Refines centres by Lloyd's iterations on the weighted colours: each colour goes to its
// nearest centre, each centre moves to the weighted mean of its colours. A centre left without
// colours is moved to the colour that is worst served. Stops after maxIterations reassignments
// or when no colour changes centre; the centres end as the means of their colours.
void refineCentres(
    const std::vector<WeightedColour> &colours, std::vector<WeightedColour> &centres, int maxIterations);

} // namespace wfc
