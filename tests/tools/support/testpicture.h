// SPDX-License-Identifier: MIT
#pragma once

#include "rgbimage.h"

#include <cstdint>

namespace wfctest {

// A generated picture: every hue at falling saturation and at falling value, and a grey ramp.
// The colour tests and the colour-management bench measure on it, so that their figures speak
// of the same colours.
RgbImage testPicture(std::uint32_t width, std::uint32_t height);

} // namespace wfctest
