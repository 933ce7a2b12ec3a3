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
// memory whatever the page size (about 1.6 MB), and fits a palette to them. maxColors is
// clamped to 1..256.
class PaletteBuilder
{
public:
    explicit PaletteBuilder(int maxColors);
    ~PaletteBuilder();
    PaletteBuilder(const PaletteBuilder &) = delete;
    PaletteBuilder &operator=(const PaletteBuilder &) = delete;

    // Adds one row of packed 8-bit RGB pixels, the next of the page.
    void addRow(const std::uint8_t *rgb, std::size_t width);
    // addRow from two threads at once: each part (0 or 1) is fed by one thread, with rows whose
    // first pixel is the page's pixel number `position` in the order addRow would have been
    // given them, every row once. The palette is the one addRow would give.
    void addRowAt(int part, const std::uint8_t *rgb, std::size_t width, std::uint64_t position);
    // The palette: at most maxColors entries; exactly the page's colours, in ascending RGB
    // order, when it has no more; empty when no pixel was added. With `threads` of 2 or more
    // the fitting shares its work with a second thread; the palette is the same.
    std::vector<Rgb8> build(int threads = 1);

private:
    struct Impl;
    Impl *m_impl;
};

// How a mapper spreads the error of each pixel to its neighbours.
enum class Dither {
    None, // nearest palette colour, no diffusion
    FloydSteinberg, // classic serpentine Floyd-Steinberg: all of each pixel's error is passed on
    Tempered, // serpentine Floyd-Steinberg tuned to the palette size (see temperedDiffusion)
};

// The dithering the converter uses unless told otherwise. Chosen by measurement against
// ImageMagick (bench/colour): classic Floyd-Steinberg smooths well but scatters far palette
// colours as speckles and costs 2 to 3 dB of PSNR; tempering it keeps most of the smoothing at
// about the PSNR of undithered output.
inline constexpr Dither DefaultDither = Dither::Tempered;

// The tuning of serpentine Floyd-Steinberg error diffusion.
struct Diffusion
{
    // Share of each pixel's error passed on to its neighbours, in 1/256.
    int share = 256;
    // Longest error vector (Euclidean, in 8-bit levels) a pixel may receive; 0 = no limit.
    int errorLimit = 0;
};

// The tuning Dither::Tempered uses with a palette of the given size. With 16 or so colours the
// carried error is capped, which stops it piling up until a far colour shows as a speckle;
// with many, some of it is dropped instead, as a cap would leave bands.
Diffusion temperedDiffusion(std::size_t colours);

// Maps rows of packed 8-bit RGB to palette indices. Rows must be given in order, one after
// another (the error diffusion carries from each row to the next). A pixel whose colour is in
// the palette always maps to it when no error reaches it, so a page whose colours all fit the
// palette maps exactly, with or without dithering. Indices are bytes: entries past the 256th
// are ignored.
class PaletteMapper
{
public:
    PaletteMapper(std::vector<Rgb8> palette, std::size_t width, Dither dither);
    // Serpentine Floyd-Steinberg with the given tuning.
    PaletteMapper(std::vector<Rgb8> palette, std::size_t width, Diffusion diffusion);
    ~PaletteMapper();
    PaletteMapper(const PaletteMapper &) = delete;
    PaletteMapper &operator=(const PaletteMapper &) = delete;

    // Writes one palette index per pixel to indices.
    void mapRow(const std::uint8_t *rgb, std::uint8_t *indices);

private:
    struct Impl;
    Impl *m_impl;
};

// Two PaletteMappers sharing one palette: maps a row of each of two independent diffusions
// (two bands of a page) at a time, and gives what two PaletteMappers would, sooner. Each pixel
// of a diffusion waits for the one before it; the two bands' pixels take turns, so that the
// work of one fills the other's wait. The bands' rows must be given in step, a row of each;
// a band with a row more than the other maps it alone.
class PaletteMapperPair
{
public:
    PaletteMapperPair(std::vector<Rgb8> palette, std::size_t width, Dither dither);
    ~PaletteMapperPair();
    PaletteMapperPair(const PaletteMapperPair &) = delete;
    PaletteMapperPair &operator=(const PaletteMapperPair &) = delete;

    // Maps the next row of each band.
    void mapRows(const std::uint8_t *firstRgb, std::uint8_t *firstIndices, const std::uint8_t *secondRgb,
        std::uint8_t *secondIndices);
    // Maps the next row of one band alone.
    void mapFirst(const std::uint8_t *rgb, std::uint8_t *indices);
    void mapSecond(const std::uint8_t *rgb, std::uint8_t *indices);

private:
    struct Impl;
    Impl *m_impl;
};

} // namespace wfc
