// SPDX-License-Identifier: MIT
#pragma once

#include "colourtable.h"

#include <cstddef>
#include <cstdint>

namespace wfc {

// The arithmetic of a matrix-shaper table (see ColourTable) on rows of three-channel samples:
// linear light from each channel's curve, the 3x3 matrix into linear sRGB, clipping, and
// sRGB's own curve from a table. The SSE2 path computes exactly what the plain one does (the
// same single-precision operations in the same order), only several pixels' worth at a time.
struct MatrixTerms
{
    // 8-bit samples: what each level of each channel adds to linear R, G, B (and a spare),
    // [channel][level][4], times 1 (not 65535); the offset is in the first channel's.
    const float *terms8 = nullptr;
    // 16-bit samples: each channel's curve at ColourTable::curvePoints(16) points ...
    const float *curves16[3] = {};
    // ... or at every level, 65536 per channel, for pages large enough to repay the tables;
    // null when not built. Either gives the same values.
    const float *levels16[3] = {};
    const float *columns = nullptr; // the matrix's three columns, R, G, B and a spare each
    const float *offset = nullptr; // four floats
};

// Converts `count` pixels of 8-bit samples (`in` may be `out`).
void applyMatrix8(
    const MatrixTerms &terms, const std::uint8_t *in, std::size_t count, std::uint8_t *out, PixelOrder order);
// Converts `count` pixels of 16-bit samples.
void applyMatrix16(const MatrixTerms &terms, const std::uint16_t *in, std::size_t count, std::uint8_t *out,
    PixelOrder order);

// sRGB's own curve as a table over linear light in 1/65535 steps: entry i is the 8-bit level
// of linear light i / 65535, rounded as the formula rounds.
const std::uint8_t *srgbEncodingTable();

} // namespace wfc
