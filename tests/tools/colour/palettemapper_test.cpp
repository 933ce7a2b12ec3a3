// SPDX-License-Identifier: MIT
#include "quantize.h"
#include "simd.h"
#include "testimages.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace wfc::test {
namespace {

std::vector<std::uint8_t> mapPage(const Page &page, const std::vector<Rgb8> &palette, Dither dither)
{
    PaletteMapper mapper(palette, page.width, dither);
    std::vector<std::uint8_t> indices(page.width * page.height, 0xee);
    for (std::size_t y = 0; y < page.height; ++y)
        mapper.mapRow(page.row(y), &indices[y * page.width]);
    return indices;
}

std::size_t bruteNearest(const std::vector<Rgb8> &palette, Rgb8 c)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < palette.size(); ++i) {
        if (distance2(palette[i], c) < distance2(palette[best], c))
            best = i;
    }
    return best;
}

const Dither AllDithers[] = { Dither::None, Dither::FloydSteinberg, Dither::Tempered };

std::string nameOf(Dither d)
{
    return d == Dither::None ? "none" : d == Dither::FloydSteinberg ? "Floyd-Steinberg" : "tempered";
}

// Without dithering every pixel gets the nearest entry, the first one on a tie; the cached
// cell lists must never lose the true winner, whatever the palette's size and spread.
TEST(PaletteMapper, PlainMappingIsTheExactNearestColour)
{
    std::mt19937 random(21);
    for (const std::size_t size : { 1u, 2u, 3u, 16u, 17u, 255u, 256u }) {
        SCOPED_TRACE(std::to_string(size) + " entries");
        std::vector<Rgb8> palette = distinctColours(size, random);
        if (size == 3)
            palette = { { 10, 10, 10 }, { 10, 10, 10 }, { 250, 0, 0 } }; // duplicates: lowest index wins
        if (size == 17)
            for (Rgb8 &c : palette)
                c.g = static_cast<std::uint8_t>(120 + c.g % 8); // entries packed close on one axis
        Page page(257, 64);
        for (std::uint8_t &v : page.rgb)
            v = static_cast<std::uint8_t>(random());
        const std::vector<std::uint8_t> indices = mapPage(page, palette, Dither::None);
        for (std::size_t i = 0; i < indices.size(); ++i) {
            const Rgb8 c = page.at(i % page.width, i / page.width);
            ASSERT_EQ(indices[i], bruteNearest(palette, c)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        }
    }
}

// A page whose colours are all in the palette maps back to itself exactly, dithered or not:
// no error arises, so none is spread.
TEST(PaletteMapper, ExactFitPagesMapExactlyWithEveryDither)
{
    std::mt19937 random(8);
    for (const std::size_t size : { 2u, 16u, 256u }) {
        const std::vector<Rgb8> palette = distinctColours(size, random);
        const Page page = pageOf(palette, 83, 41, random);
        for (const Dither dither : AllDithers) {
            SCOPED_TRACE(nameOf(dither) + ", " + std::to_string(size) + " colours");
            const std::vector<std::uint8_t> indices = mapPage(page, palette, dither);
            for (std::size_t i = 0; i < indices.size(); ++i)
                ASSERT_EQ(palette[indices[i]], page.at(i % page.width, i / page.width)) << "pixel " << i;
        }
    }
}

// Same input, same output: the converter's pages must not change from run to run.
TEST(PaletteMapper, IsDeterministic)
{
    std::mt19937 random(4);
    Page page(131, 29);
    for (std::uint8_t &v : page.rgb)
        v = static_cast<std::uint8_t>(random());
    const std::vector<Rgb8> palette = distinctColours(40, random);
    for (const Dither dither : AllDithers) {
        SCOPED_TRACE(nameOf(dither));
        EXPECT_EQ(mapPage(page, palette, dither), mapPage(page, palette, dither));
    }
}

// The vector path only gets there sooner: SSE2 gives the plain path's indices,
// dithered classically, capped (16 colours) and tempered (256 colours), over rows that run both
// ways and end on pixels whose error is long enough to be shortened.
TEST(PaletteMapper, SameIndicesOnEverySimdLevel)
{
    std::mt19937 random(29);
    Page page(173, 40);
    std::normal_distribution<double> noise(0.0, 30.0);
    for (std::size_t y = 0; y < page.height; ++y)
        for (std::size_t x = 0; x < page.width; ++x) {
            const auto level = [&](double v) {
                return static_cast<std::uint8_t>(std::clamp(std::lround(v + noise(random)), 0L, 255L));
            };
            page.set(x, y,
                { level(static_cast<double>(x)), level(static_cast<double>(4 * y)),
                    level(255.0 - static_cast<double>(x)) });
        }
    const struct
    {
        std::size_t colours;
        Dither dither;
    } cases[] = { { 2, Dither::FloydSteinberg }, { 16, Dither::Tempered }, { 16, Dither::FloydSteinberg },
        { 256, Dither::Tempered }, { 256, Dither::None } };
    for (const auto &c : cases) {
        SCOPED_TRACE(nameOf(c.dither) + ", " + std::to_string(c.colours) + " colours");
        const std::vector<Rgb8> palette = distinctColours(c.colours, random);
        limitSimd(SimdLevel::Plain);
        const std::vector<std::uint8_t> plain = mapPage(page, palette, c.dither);
        limitSimd(SimdLevel::Sse2);
        EXPECT_EQ(mapPage(page, palette, c.dither), plain);
    }
}

// Error diffusion must keep the local average of each channel. With only the eight corners
// of the RGB cube to use, every 16x16 block of a two-way colour ramp must come out with its
// mean colour, where plain mapping would give each pixel its nearest corner.
TEST(PaletteMapper, DiffusionKeepsTheLocalAverage)
{
    std::vector<Rgb8> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back({ static_cast<std::uint8_t>(i & 1 ? 255 : 0),
            static_cast<std::uint8_t>(i & 2 ? 255 : 0), static_cast<std::uint8_t>(i & 4 ? 255 : 0) });
    Page page(96, 96);
    for (std::size_t y = 0; y < page.height; ++y)
        for (std::size_t x = 0; x < page.width; ++x)
            page.set(
                x, y, { static_cast<std::uint8_t>(32 + 2 * x), static_cast<std::uint8_t>(222 - 2 * y), 100 });
    for (const Dither dither : { Dither::FloydSteinberg, Dither::Tempered }) {
        SCOPED_TRACE(nameOf(dither));
        const std::vector<std::uint8_t> indices = mapPage(page, corners, dither);
        for (std::size_t by = 0; by < page.height; by += 16)
            for (std::size_t bx = 0; bx < page.width; bx += 16) {
                double got[3] = {};
                double want[3] = {};
                for (std::size_t y = by; y < by + 16; ++y)
                    for (std::size_t x = bx; x < bx + 16; ++x) {
                        const Rgb8 in = page.at(x, y);
                        const Rgb8 out = corners[indices[y * page.width + x]];
                        got[0] += out.r;
                        got[1] += out.g;
                        got[2] += out.b;
                        want[0] += in.r;
                        want[1] += in.g;
                        want[2] += in.b;
                    }
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(got[c] / 256.0, want[c] / 256.0, 6.0)
                        << "block " << bx << "," << by << " channel " << c;
            }
    }
    const std::vector<std::uint8_t> plain = mapPage(page, corners, Dither::None);
    EXPECT_EQ(corners[plain[0]], (Rgb8 { 0, 255, 0 }));
}

// A grey page with a palette of greys is diffused on one channel; it must give what the
// three-channel diffusion gives. A magenta entry, which no pixel of the page ever gets, keeps the second
// palette from counting as grey. Colour rows in the middle leave an error that is not grey,
// so the rows after them are mapped in colour until it is grey again (here, greenish pixels).
TEST(PaletteMapper, GreyPagesMapAsInColour)
{
    std::mt19937 random(12);
    for (const std::size_t size : { 2u, 6u, 16u }) {
        std::vector<Rgb8> greys;
        for (std::size_t i = 0; i < size; ++i) {
            const auto v = static_cast<std::uint8_t>(255 * i / (size - 1));
            greys.push_back({ v, v, v });
        }
        std::vector<Rgb8> withMagenta = greys;
        withMagenta.push_back({ 255, 0, 255 });
        Page page(97, 40);
        for (std::size_t y = 0; y < page.height; ++y)
            for (std::size_t x = 0; x < page.width; ++x) {
                const auto v
                    = static_cast<std::uint8_t>(std::clamp<std::size_t>(x * 2 + y + random() % 9, 0, 255));
                const bool colour = y >= 10 && y < 12 && x % 7 == 0;
                page.set(x, y, { v, colour ? static_cast<std::uint8_t>(std::min(255, v + 40)) : v, v });
            }
        for (const Dither dither : { Dither::FloydSteinberg, Dither::Tempered }) {
            SCOPED_TRACE(nameOf(dither) + ", " + std::to_string(size) + " greys");
            const std::vector<std::uint8_t> grey = mapPage(page, greys, dither);
            EXPECT_EQ(grey, mapPage(page, withMagenta, dither));
        }
    }
}

// The carried error runs along each row in turn, both ways; a one-pixel-wide page and the last
// column must not read or write outside the row.
TEST(PaletteMapper, HandlesNarrowPagesAndEmptyPalettes)
{
    std::mt19937 random(2);
    const std::vector<Rgb8> palette = distinctColours(5, random);
    for (const std::size_t width : { 1u, 2u, 3u }) {
        Page page(width, 50);
        for (std::uint8_t &v : page.rgb)
            v = static_cast<std::uint8_t>(random());
        for (const Dither dither : AllDithers) {
            for (const std::uint8_t index : mapPage(page, palette, dither))
                EXPECT_LT(index, palette.size());
        }
    }
    Page page(7, 3);
    for (const std::uint8_t index : mapPage(page, {}, Dither::FloydSteinberg))
        EXPECT_EQ(index, 0);
}

} // namespace
} // namespace wfc::test
