// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace wfc {

// A clustered-dot ordered screen at 45 degrees, turning grey rows into 1-bit rows.
class Halftoner45
{
public:
    explicit Halftoner45(std::size_t width);

    // Screens one row of packed 8-bit RGB at row number y of the page. Writes
    // (width + 7) / 8 bytes to bits, most significant bit first, 1 = white, 0 = black.
    void screenRow(const std::uint8_t *rgb, std::size_t y, std::uint8_t *bits) const;

private:
    std::size_t m_width;
};

} // namespace wfc
