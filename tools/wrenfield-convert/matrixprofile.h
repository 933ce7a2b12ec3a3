// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace wfc {

class ColourTable;

// The bytes of an ICC profile's tag, by signature ('rTRC' = 0x72545243, ...); empty when the
// profile has no such tag.
using RawTagReader = std::function<std::vector<std::uint8_t>(std::uint32_t signature)>;

// A four-letter ICC signature as the profile stores it ('rTRC' -> 0x72545243).
constexpr std::uint32_t iccSignature(char a, char b, char c, char d)
{
    return std::uint32_t(static_cast<unsigned char>(a)) << 24
        | std::uint32_t(static_cast<unsigned char>(b)) << 16
        | std::uint32_t(static_cast<unsigned char>(c)) << 8 | static_cast<unsigned char>(d);
}

// The big-endian 32-bit number at p, as ICC profiles store every number.
inline std::uint32_t iccNumber32(const std::uint8_t *p)
{
    return std::uint32_t { p[0] } << 24 | std::uint32_t { p[1] } << 16 | std::uint32_t { p[2] } << 8 | p[3];
}

// Matrix-shaper profiles, the profiles of nearly all RGB and grey images (sRGB, Adobe RGB,
// ProPhoto, Apple's, grey of gamma 2.2), read from their raw tags: three colorants and three
// curves, or one grey curve. Little CMS samples every parametric curve it reads 4096 times and
// builds a pipeline for each transform, 2 ms for a profile whose whole model is a few lines;
// so these are read here. The caller has made sure the profile is a matrix-shaper whose
// tables (if any) do not take precedence for relative colorimetric use.
namespace MatrixProfile {

// True when the profile is sRGB or does the same: its curves sRGB's within a quarter of an
// 8-bit level, its colorants within 1/1000 of sRGB's, which moves no 8-bit colour by more than
// a quarter of a level. The sRGB profiles in circulation (HP's, ICC's v4 one, colord's,
// Ghostscript's) differ from one another by a fifth of that. A grey profile: its curve.
bool isSrgbEquivalent(const RawTagReader &tags, bool grey);

// Builds the table into sRGB for samples of `bits` (8 or 16) bits, relative colorimetric:
// colorants times curves into the connection space's XYZ, sRGB's inverse matrix into linear
// sRGB, sRGB's curve. False (nothing built) when a tag cannot be read, or when the profile's
// black is not 0, where black-point compensation would have work to do: Little CMS then.
bool build(const RawTagReader &tags, bool grey, unsigned bits, ColourTable &table);

// The matrix (row major) from the connection space's XYZ to linear sRGB: the inverse of sRGB's
// colorants above.
std::array<double, 9> xyzToLinearSrgb();

} // namespace MatrixProfile

} // namespace wfc
