// SPDX-License-Identifier: MIT
#include "halftone.h"

namespace wfc {

Halftoner45::Halftoner45(std::size_t width)
    : m_width(width)
{ }

void Halftoner45::screenRow(const std::uint8_t *rgb, std::size_t, std::uint8_t *bits) const
{
    for (std::size_t x = 0; x < m_width; ++x) {
        const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
        if (rgb[3 * x + 1] >= 128)
            bits[x / 8] = static_cast<std::uint8_t>(bits[x / 8] | bit);
        else
            bits[x / 8] = static_cast<std::uint8_t>(bits[x / 8] & ~bit);
    }
}

} // namespace wfc
