// SPDX-License-Identifier: MIT
// The grid that holds a CMYK (or other table) profile's colours: it interpolates as it should,
// and gives the same bytes on every SIMD level, in either byte order.
#include "colourgrid.h"
#include "colourtable.h"
#include "simd.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace wfc::test {
namespace {

// Pixels of `channels` samples: every mix of levels at and around the ends and the middle of
// the range (where cells start and end, and where places tie), then random ones.
template<typename Sample> std::vector<Sample> testPixels(int channels, std::mt19937 &random)
{
    const unsigned top = sizeof(Sample) == 1 ? 255 : 65535;
    const std::vector<unsigned> levels = { 0, 1, top / 2, top / 2 + 1, top - 1, top };
    std::vector<Sample> pixels;
    std::size_t mixes = 1;
    for (int c = 0; c < channels; ++c)
        mixes *= levels.size();
    for (std::size_t mix = 0; mix < mixes; ++mix) {
        std::size_t rest = mix;
        for (int c = 0; c < channels; ++c, rest /= levels.size())
            pixels.push_back(static_cast<Sample>(levels[rest % levels.size()]));
    }
    std::uniform_int_distribution<unsigned> any(0, top);
    for (int i = 0; i < 4000 * channels; ++i)
        pixels.push_back(static_cast<Sample>(any(random)));
    return pixels;
}

// A node source of colours that are a linear function of the samples, which tetrahedral and
// linear interpolation reproduce exactly, whatever tetrahedron a point falls in ...
void linearColours(int channels, const std::uint16_t *in, std::size_t count, std::uint16_t *out)
{
    for (std::size_t i = 0; i < count; ++i, in += channels, out += 3) {
        const std::uint32_t d = channels == 4 ? in[3] : in[0];
        out[0] = static_cast<std::uint16_t>((in[0] + std::uint32_t { in[1] }) / 2);
        out[1] = static_cast<std::uint16_t>((in[1] + std::uint32_t { in[2] } * 3) / 4);
        out[2] = static_cast<std::uint16_t>((in[2] + d) / 2);
    }
}

double linearColour(int channels, const double *in, int k)
{
    const double d = channels == 4 ? in[3] : in[0];
    return k == 0 ? (in[0] + in[1]) / 2 : k == 1 ? (in[1] + 3 * in[2]) / 4 : (in[2] + d) / 2;
}

// ... and a curved one, where each tetrahedron gives its own colours.
void curvedColours(int channels, const std::uint16_t *in, std::size_t count, std::uint16_t *out)
{
    for (std::size_t i = 0; i < count; ++i, in += channels, out += 3) {
        for (int k = 0; k < 3; ++k) {
            double v = 0.5;
            for (int c = 0; c < channels; ++c)
                v += std::sin((c + 1.0) * (k + 2.0) * in[c] / 65535.0) / (2.0 * channels);
            out[k] = static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
        }
    }
}

template<typename Sample>
std::vector<std::uint8_t> applied(const ColourGrid::NodeSource &source, int channels, int points,
    const std::vector<Sample> &pixels, PixelOrder order)
{
    ColourGrid grid(sizeof(Sample) * 8, channels, points, source);
    const std::size_t count = pixels.size() / static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> out(count * 3);
    grid.apply(pixels.data(), count, out.data(), order);
    return out;
}

struct Case
{
    int channels;
    int points;
};
const Case Cases[] = { { 4, ColourTable::GridPoints4 }, { 3, ColourTable::GridPoints3 } };

template<typename Sample> void expectLinearColoursBack()
{
    std::mt19937 random(5);
    for (const Case &c : Cases) {
        SCOPED_TRACE(
            std::to_string(c.channels) + " channels, " + std::to_string(sizeof(Sample) * 8) + " bits");
        const std::vector<Sample> pixels = testPixels<Sample>(c.channels, random);
        const auto source = [&](const std::uint16_t *in, std::size_t count, std::uint16_t *out) {
            linearColours(c.channels, in, count, out);
        };
        const std::vector<std::uint8_t> out = applied(source, c.channels, c.points, pixels, PixelOrder::Rgb);
        int worst = 0;
        for (std::size_t p = 0; p < out.size() / 3; ++p) {
            double in[4];
            for (int s = 0; s < c.channels; ++s)
                in[s] = pixels[p * static_cast<std::size_t>(c.channels) + static_cast<std::size_t>(s)]
                    / (sizeof(Sample) == 1 ? 255.0 : 65535.0);
            for (int k = 0; k < 3; ++k) {
                const double expected = linearColour(c.channels, in, k) * 255.0;
                worst = std::max(worst,
                    static_cast<int>(
                        std::ceil(std::abs(out[3 * p + static_cast<std::size_t>(k)] - expected) - 0.5)));
            }
        }
        // Rounding the exact colour can land either side of a half.
        EXPECT_LE(worst, 1);
    }
}

TEST(ColourGrid, LinearColoursComeBackExactly)
{
    for (const SimdLevel level : { SimdLevel::Plain, SimdLevel::Sse2 }) {
        limitSimd(level);
        expectLinearColoursBack<std::uint8_t>();
        expectLinearColoursBack<std::uint16_t>();
    }
    limitSimd(SimdLevel::Sse2);
}

template<typename Sample> void expectSameBytesOnEveryLevel()
{
    std::mt19937 random(11);
    for (const Case &c : Cases) {
        SCOPED_TRACE(
            std::to_string(c.channels) + " channels, " + std::to_string(sizeof(Sample) * 8) + " bits");
        const std::vector<Sample> pixels = testPixels<Sample>(c.channels, random);
        const auto source = [&](const std::uint16_t *in, std::size_t count, std::uint16_t *out) {
            curvedColours(c.channels, in, count, out);
        };
        limitSimd(SimdLevel::Plain);
        const std::vector<std::uint8_t> plain
            = applied(source, c.channels, c.points, pixels, PixelOrder::Rgb);
        limitSimd(SimdLevel::Sse2);
        EXPECT_EQ(applied(source, c.channels, c.points, pixels, PixelOrder::Rgb), plain);
        std::vector<std::uint8_t> bgr = applied(source, c.channels, c.points, pixels, PixelOrder::Bgr);
        for (std::size_t p = 0; p < bgr.size(); p += 3)
            std::swap(bgr[p], bgr[p + 2]);
        EXPECT_EQ(bgr, plain);
    }
}

TEST(ColourGrid, SameBytesOnEverySimdLevelInEitherOrder)
{
    expectSameBytesOnEveryLevel<std::uint8_t>();
    expectSameBytesOnEveryLevel<std::uint16_t>();
}

} // namespace
} // namespace wfc::test
