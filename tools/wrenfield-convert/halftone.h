// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace wfc {

// A clustered-dot ordered screen at 45 degrees, turning grey rows into 1-bit rows.
//
// The dots sit on a 45-degree lattice, two per 8x8 pixel cell (spacing 4 * sqrt(2) pixels), and
// grow from their centres as the grey darkens until they join in a checkerboard at half
// coverage; past that the white holes between them shrink. One cell alone could show only 65
// tones, which leaves the first step above black at 14 L*; so the thresholds are laid out over
// a 64x64 supercell of 128 dots that take turns (in a dispersed order) to grow by their next
// pixel. Every dot stays a cluster at its lattice place, no two differ by more than one pixel,
// and a patch shows 4097 tones. The tone of a patch is the share of white pixels, which is set
// equal to the linear luminance of the input, so the screen reproduces lightness (CIE L*).
class Halftoner45
{
public:
    explicit Halftoner45(std::size_t width);

    // Screens one row of packed 8-bit RGB at row number y of the page. Writes
    // (width + 7) / 8 bytes to bits, most significant bit first, 1 = white, 0 = black; the
    // unused low bits of the last byte are 0.
    void screenRow(const std::uint8_t *rgb, std::size_t y, std::uint8_t *bits) const;

    // Side of the square of pixels over which the thresholds repeat.
    static constexpr std::size_t SupercellSide = 64;
    // Number of distinct tones the screen shows over a whole supercell, minus one.
    static constexpr unsigned ToneSteps = SupercellSide * SupercellSide;

    // Linear luminance of an sRGB colour in 1/65536: Rec. 709 weights (0.2126, 0.7152, 0.0722)
    // on the sRGB-decoded channels, so the result is 0 for black and 65536 for white.
    static std::uint32_t luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b);

private:
    std::size_t m_width;
};

} // namespace wfc
