// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wfc {

struct Rgb8
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb8 &, const Rgb8 &) = default;
};

// Collects the colour statistics of one page, fed row by row in a single pass, in bounded
// memory whatever the page size.
class PaletteBuilder
{
public:
    explicit PaletteBuilder(int maxColors);
    ~PaletteBuilder();
    PaletteBuilder(const PaletteBuilder &) = delete;
    PaletteBuilder &operator=(const PaletteBuilder &) = delete;

    // Adds one row of packed 8-bit RGB pixels.
    void addRow(const std::uint8_t *rgb, std::size_t width);
    // The palette: at most maxColors entries; exactly the page's colours when it has no more.
    std::vector<Rgb8> build();

private:
    struct Impl;
    Impl *m_impl;
};

// How a mapper spreads the error of each pixel to its neighbours.
enum class Dither {
    None, // nearest palette colour
    FloydSteinberg, // serpentine Floyd-Steinberg error diffusion
};

// The dithering the converter uses unless told otherwise.
inline constexpr Dither DefaultDither = Dither::FloydSteinberg;

// Maps rows of packed 8-bit RGB to palette indices. Rows must be given in order, one after
// another (the error diffusion carries from each row to the next).
class PaletteMapper
{
public:
    PaletteMapper(std::vector<Rgb8> palette, std::size_t width, Dither dither);
    ~PaletteMapper();
    PaletteMapper(const PaletteMapper &) = delete;
    PaletteMapper &operator=(const PaletteMapper &) = delete;

    // Writes one palette index per pixel to indices.
    void mapRow(const std::uint8_t *rgb, std::uint8_t *indices);

private:
    struct Impl;
    Impl *m_impl;
};

} // namespace wfc
