// SPDX-License-Identifier: MIT
#pragma once

#include "nearestcolour.h"
#include "quantize.h"
#include "simd.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wfc {

// Errors are carried in 1/4096 of a level: the Floyd-Steinberg weights are sixteenths and the
// share passed on is in 1/256, so nothing is rounded away before it reaches a pixel.
inline constexpr int ErrorShift = 12;
// Ints per pixel in a row of carried error: red, green, blue and one that stays 0, so that a
// pixel's error is one vector of four.
inline constexpr std::size_t ErrorLanes = 4;

// What serpentine Floyd-Steinberg needs of the palette, fixed for the page.
struct DiffusionTables
{
    // Each entry as ErrorLanes ints: red, green, blue, 0.
    std::vector<std::int32_t> entries;
    NearestColour *nearest = nullptr;
    // Share of each pixel's error passed on, in 1/256.
    int share = 256;
    // Longest error vector a pixel may receive (see limitLength); 0 = no limit.
    int limit = 0;
    // Shortening factors less 1 by squared error length, for the lengths below their count.
    std::vector<std::uint16_t> factors;
};

// One row of the diffusion: its pixels, where its indices go, the error carried into it and
// the error it passes to the next row. Both error rows hold width + 2 pixels of ErrorLanes
// ints: a pixel of margin on each side.
struct DiffusionRow
{
    const std::uint8_t *rgb = nullptr;
    std::uint8_t *indices = nullptr;
    std::size_t width = 0;
    const std::int32_t *above = nullptr;
    std::int32_t *below = nullptr;
    bool leftToRight = true;
};

// The shortening factors for DiffusionTables::factors with error vectors at most `limit` long.
std::vector<std::uint16_t> shorteningFactors(int limit);

// The factor in 1/65536 that shortens a vector of the given squared length to length limit;
// 65536 (none) when it is that short already.
std::uint32_t shortening(int squared, int limit);

// The shortening factor of an error vector of the given squared length: from the table for
// the common lengths (65536 up to the limit), computed for the rare long ones.
inline std::uint32_t factorFor(int squared, const DiffusionTables &tables)
{
    return static_cast<std::size_t>(squared) < tables.factors.size()
        ? tables.factors[static_cast<std::size_t>(squared)] + 1u
        : shortening(squared, tables.limit);
}

// Shortens the error vector (r, g, b) to the tables' limit, keeping its direction. Each pixel
// of the diffusion waits for this, so it is integer arithmetic on a factor from a table for
// the common lengths: converting to float and back cost more than the rest of the pixel.
inline void limitLength(int &r, int &g, int &b, const DiffusionTables &tables)
{
    const int squared = r * r + g * g + b * b;
    if (squared <= tables.limit * tables.limit)
        return;
    const std::uint32_t factor = factorFor(squared, tables);
    // Rounded half away from zero, the same for both signs.
    const auto scaled = [factor](int v) {
        const auto size = static_cast<std::uint32_t>(v < 0 ? -v : v);
        const auto s = static_cast<int>((size * factor + 32768u) >> 16);
        return v < 0 ? -s : s;
    };
    r = scaled(r);
    g = scaled(g);
    b = scaled(b);
}

// Maps one row to palette indices, adding the carried error to each pixel and passing on its
// own error, and writes every pixel of row.below. Odd rows run right to left (leftToRight
// false), so the error does not pile up towards one side of the page. Every level gives the
// same indices and the same error.
void diffuseRow(const DiffusionTables &tables, const DiffusionRow &row, SimdLevel level);

// Rows of independent diffusions that diffuseRows runs side by side. Two take most of the
// gain: with four, a photograph's page mapped 12% sooner, for twice the bands.
inline constexpr std::size_t MaxChains = 2;

// diffuseRow on `count` rows of independent diffusions, side by side when there are MaxChains
// of the same width and direction: the same result as one after the other, sooner.
void diffuseRows(const DiffusionTables &tables, const DiffusionRow *rows, std::size_t count, SimdLevel level);

} // namespace wfc
