// SPDX-License-Identifier: MIT
#pragma once

#include "colourhistogram.h"

#include <vector>

namespace wfc {

// Splits the weighted colours into at most maxBoxes boxes of a 32x32x32 RGB grid, each time
// cutting the box with the largest squared error where the cut removes the most of it (Wu's
// greedy variance-minimising cut). Returns each box's weighted mean colour and weight.
std::vector<WeightedColour> boxCut(const std::vector<WeightedColour> &colours, int maxBoxes);

} // namespace wfc
