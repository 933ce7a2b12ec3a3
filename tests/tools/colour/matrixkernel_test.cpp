// SPDX-License-Identifier: MIT
// A matrix-shaper's colours (RGB profiles) are the same bytes whichever way they are worked out:
// on every SIMD level, with whole-level curves or interpolated ones, in either byte order.
#include "colourtable.h"
#include "simd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace wfc::test {
namespace {

// A wide-gamut profile's matrix into linear sRGB (ProPhoto's, roughly: colours outside sRGB go
// below 0 and above 1 and must clip) with a gamma of 1.8, a linear toe and a small offset.
ColourTable wideGamut(unsigned bits)
{
    std::array<std::vector<float>, 3> curves;
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t i = 0; i < ColourTable::curvePoints(bits); ++i) {
            const double x = ColourTable::curvePoint(i, bits);
            curves[c].push_back(
                static_cast<float>(x < 0.03 ? x / 16 : std::pow(x, 1.8 + 0.1 * static_cast<double>(c))));
        }
    }
    const std::array<float, 9> matrix
        = { 2.03F, -0.73F, -0.30F, -0.23F, 1.23F, 0.00F, -0.01F, -0.11F, 1.12F };
    return ColourTable::matrixShaper(bits, std::move(curves), matrix, { 0.001F, 0.0F, -0.001F });
}

template<typename Sample>
std::vector<std::uint8_t> applied(ColourTable &table, const std::vector<Sample> &pixels, PixelOrder order)
{
    std::vector<std::uint8_t> out(pixels.size());
    table.apply(pixels.data(), pixels.size() / 3, out.data(), order);
    return out;
}

template<typename Sample> void expectSameBytes(std::uint64_t pagePixels)
{
    std::mt19937 random(3);
    const unsigned top = sizeof(Sample) == 1 ? 255 : 65535;
    std::uniform_int_distribution<unsigned> any(0, top);
    // An odd count: the vector path's pairs of pixels end with one over.
    std::vector<Sample> pixels(3 * 20001);
    for (Sample &s : pixels)
        s = static_cast<Sample>(any(random));
    for (unsigned v = 0; v <= std::min(top, 255u); ++v)
        pixels[3 * v] = pixels[3 * v + 1] = pixels[3 * v + 2] = static_cast<Sample>(v * (top / 255));

    ColourTable table = wideGamut(sizeof(Sample) * 8);
    limitSimd(SimdLevel::Plain);
    const std::vector<std::uint8_t> plain = applied(table, pixels, PixelOrder::Rgb);
    table.prepareFor(pagePixels);
    EXPECT_EQ(applied(table, pixels, PixelOrder::Rgb), plain);
    limitSimd(SimdLevel::Sse2);
    EXPECT_EQ(applied(table, pixels, PixelOrder::Rgb), plain);
    std::vector<std::uint8_t> bgr = applied(table, pixels, PixelOrder::Bgr);
    for (std::size_t p = 0; p < bgr.size(); p += 3)
        std::swap(bgr[p], bgr[p + 2]);
    EXPECT_EQ(bgr, plain);
}

TEST(MatrixKernel, SameBytesOnEveryPath)
{
    expectSameBytes<std::uint8_t>(0);
    // A small page interpolates its 16-bit curves, a large one looks them up whole.
    for (const std::uint64_t pixels : { std::uint64_t { 100 }, std::uint64_t { 4000000 } }) {
        SCOPED_TRACE(std::to_string(pixels) + " pixels");
        expectSameBytes<std::uint16_t>(pixels);
    }
}

} // namespace
} // namespace wfc::test
