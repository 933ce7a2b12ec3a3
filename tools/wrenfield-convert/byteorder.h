// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace wfc {

// Writes `count` pixels of 8-bit RGB from `rgb` to `bgr` in the BMP's order, blue first.
// The two may be the same buffer; otherwise they must not overlap.
void rgbToBgr(const std::uint8_t *rgb, std::uint8_t *bgr, std::size_t count);

} // namespace wfc
