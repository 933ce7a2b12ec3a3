// SPDX-License-Identifier: MIT
#pragma once

#include "colourhistogram.h"

#include <cstdint>
#include <vector>

namespace wfc {

// Splits the weighted colours into at most maxBoxes boxes of a 32x32x32 RGB grid, each time
// cutting the box with the largest squared error where the cut removes the most of it (Wu's
// greedy variance-minimising cut). Returns each box's weighted mean colour and weight, and in
// boxOf, when given, the number of the box each colour fell in.
std::vector<WeightedColour> boxCut(
    const std::vector<WeightedColour> &colours, int maxBoxes, std::vector<std::uint32_t> *boxOf = nullptr);

} // namespace wfc
