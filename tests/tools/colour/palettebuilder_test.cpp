// SPDX-License-Identifier: MIT
#include "quantize.h"
#include "simd.h"
#include "testimages.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace wfc::test {
namespace {

std::vector<Rgb8> sortedUnique(std::vector<Rgb8> colours)
{
    std::sort(colours.begin(), colours.end(), [](Rgb8 a, Rgb8 b) { return key(a) < key(b); });
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    return colours;
}

std::vector<Rgb8> greys(int from, int to, int step)
{
    std::vector<Rgb8> out;
    for (int v = from; v <= to; v += step)
        out.push_back(
            { static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v) });
    return out;
}

// Pages with no more colours than the palette holds must keep every colour exactly: a palette
// TIFF, a grey page at 256 colours and a bilevel page at 16 lose nothing.
TEST(PaletteBuilder, KeepsEveryColourWhenThePageFits)
{
    std::mt19937 random(7);
    struct Case
    {
        std::string name;
        std::vector<Rgb8> colours;
        int maxColors;
    };
    const Case cases[] = {
        { "256 random colours at 256", distinctColours(256, random), 256 },
        { "200 random colours at 256", distinctColours(200, random), 256 },
        { "16 random colours at 16", distinctColours(16, random), 16 },
        { "8-bit grey ramp at 256", greys(0, 255, 1), 256 },
        { "4-bit grey ramp at 16", greys(0, 255, 17), 16 },
        { "bilevel at 16", { { 0, 0, 0 }, { 255, 255, 255 } }, 16 },
        { "bilevel at 256", { { 255, 255, 255 }, { 0, 0, 0 } }, 256 },
        { "one colour", { { 12, 200, 99 } }, 16 },
        // Colours one level apart share every cell of any coarse grid.
        { "neighbouring colours", { { 100, 100, 100 }, { 100, 100, 101 }, { 101, 100, 100 } }, 16 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Page page = pageOf(c.colours, 61, 37, random);
        const std::vector<Rgb8> palette = buildPalette(page, c.maxColors);
        EXPECT_EQ(palette, sortedUnique(c.colours));
    }
}

TEST(PaletteBuilder, GreyPageGetsAnAscendingRamp)
{
    std::mt19937 random(3);
    const std::vector<Rgb8> palette = buildPalette(pageOf(greys(0, 255, 1), 300, 20, random), 256);
    ASSERT_EQ(palette.size(), 256u);
    for (std::size_t i = 0; i < palette.size(); ++i)
        EXPECT_EQ(palette[i],
            (Rgb8 {
                static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i) }));
}

// One colour more than fits, or a page of noise: the palette never exceeds the limit, has no
// duplicates, and stays inside the page's colour range.
TEST(PaletteBuilder, StaysWithinTheLimitWhenThePageDoesNotFit)
{
    std::mt19937 random(11);
    for (const int maxColors : { 1, 2, 16, 100, 256 }) {
        for (const std::size_t extra : { std::size_t { 1 }, std::size_t { 5000 } }) {
            SCOPED_TRACE(
                std::to_string(maxColors) + " colours, " + std::to_string(extra) + " more in the page");
            std::vector<Rgb8> colours = distinctColours(static_cast<std::size_t>(maxColors) + extra, random);
            for (Rgb8 &c : colours)
                c.b = static_cast<std::uint8_t>(40 + c.b % 100);
            const std::vector<Rgb8> palette = buildPalette(pageOf(colours, 97, 61, random), maxColors);
            ASSERT_FALSE(palette.empty());
            EXPECT_LE(palette.size(), static_cast<std::size_t>(maxColors));
            EXPECT_EQ(palette, sortedUnique(palette));
            for (const Rgb8 &c : palette) {
                EXPECT_GE(c.b, 40);
                EXPECT_LT(c.b, 140);
            }
        }
    }
}

// A page made of a few tight clusters of many shades each: every cluster must get an entry
// near its mean, which the box cut alone already gets roughly and the refinement exactly.
TEST(PaletteBuilder, FindsTheClustersOfAPage)
{
    std::mt19937 random(5);
    const std::vector<Rgb8> centres { { 30, 30, 30 }, { 220, 40, 40 }, { 40, 200, 60 }, { 50, 60, 210 },
        { 230, 230, 220 }, { 200, 180, 40 }, { 128, 128, 128 }, { 150, 60, 170 } };
    Page page(128, 96);
    std::normal_distribution<double> noise(0.0, 4.0);
    for (std::size_t y = 0; y < page.height; ++y)
        for (std::size_t x = 0; x < page.width; ++x) {
            const Rgb8 &c = centres[(x / 16 + y / 16) % centres.size()];
            const auto shade = [&](int v) {
                return static_cast<std::uint8_t>(
                    std::clamp(v + static_cast<int>(std::lround(noise(random))), 0, 255));
            };
            page.set(x, y, { shade(c.r), shade(c.g), shade(c.b) });
        }
    const std::vector<Rgb8> palette = buildPalette(page, 8);
    ASSERT_EQ(palette.size(), 8u);
    for (const Rgb8 &c : centres) {
        int best = 1 << 30;
        for (const Rgb8 &p : palette)
            best = std::min(best, distance2(c, p));
        EXPECT_LE(best, 3 * 2 * 2) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

// The palette depends on the pixels only: not on how they are cut into rows, and not on
// anything left over from an earlier builder. The larger page goes past the part of a page
// whose every pixel is sampled, into the part where one in four is, with rows of an odd width.
TEST(PaletteBuilder, DependsOnlyOnThePixels)
{
    std::mt19937 random(13);
    const Page pages[] = { pageOf(distinctColours(3000, random), 120, 50, random),
        pageOf(distinctColours(20000, random), 301, 150, random) };
    for (const Page &page : pages) {
        for (const int maxColors : { 16, 256 }) {
            SCOPED_TRACE(std::to_string(page.width) + " wide, " + std::to_string(maxColors) + " colours");
            const std::vector<Rgb8> byRows = buildPalette(page, maxColors);
            PaletteBuilder whole(maxColors);
            whole.addRow(page.row(0), page.width * page.height);
            EXPECT_EQ(whole.build(), byRows);
            PaletteBuilder pieces(maxColors);
            for (std::size_t at = 0; at < page.width * page.height; at += 7)
                pieces.addRow(page.row(0) + 3 * at, std::min<std::size_t>(7, page.width * page.height - at));
            EXPECT_EQ(pieces.build(), byRows);
            EXPECT_EQ(buildPalette(page, maxColors), byRows);
        }
    }
}

// Two threads gather a page's colours into two parts, taking runs of rows as they come: the
// palette must be the one rows given in order give, however the rows fall to the parts. The
// noise page samples more colours than the sample holds, so its parts thin at different
// points; the photo-like one has a few hundred colours, for the distinct colours' merge.
TEST(PaletteBuilder, SamePaletteWhicheverPartGathersWhichRows)
{
    std::mt19937 random(23);
    Page noise(512, 400);
    for (std::uint8_t &v : noise.rgb)
        v = static_cast<std::uint8_t>(random());
    const Page few = pageOf(distinctColours(300, random), 97, 120, random);
    const Page *pages[] = { &noise, &few };
    // Which part takes row y.
    const struct
    {
        std::string name;
        int (*part)(std::size_t y);
    } splits[] = {
        { "all to the second", [](std::size_t) { return 1; } },
        { "runs of three in turn", [](std::size_t y) { return static_cast<int>(y / 3 % 2); } },
        { "first half, then the second", [](std::size_t y) { return y < 150 ? 1 : 0; } },
    };
    for (const Page *page : pages) {
        for (const int maxColors : { 16, 256, 300 }) {
            const std::vector<Rgb8> inOrder = buildPalette(*page, maxColors);
            // Rows given from the top, each part's in page order (their cells are merged), and
            // from the bottom (each part's cells are sorted).
            for (const bool upward : { false, true }) {
                for (const auto &split : splits) {
                    SCOPED_TRACE(std::to_string(page->width) + " wide, " + std::to_string(maxColors)
                        + " colours, " + split.name + (upward ? ", from the bottom" : ", from the top"));
                    PaletteBuilder builder(maxColors);
                    for (std::size_t i = 0; i < page->height; ++i) {
                        const std::size_t y = upward ? page->height - 1 - i : i;
                        builder.addRowAt(
                            split.part(y), page->row(y), page->width, std::uint64_t { y } * page->width);
                    }
                    EXPECT_EQ(builder.build(2), inOrder);
                }
            }
        }
    }
}

// A page of noise with more distinct colours than the exact-colour sample holds: the sample
// drops colours to stay bounded, and the palette is still full, duplicate-free and spread
// over the whole cube.
TEST(PaletteBuilder, FitsPagesWithMoreColoursThanTheSampleHolds)
{
    std::mt19937 random(17);
    Page page(512, 400);
    for (std::uint8_t &v : page.rgb)
        v = static_cast<std::uint8_t>(random());
    const std::vector<Rgb8> palette = buildPalette(page, 256);
    ASSERT_EQ(palette.size(), 256u);
    EXPECT_EQ(palette, sortedUnique(palette));
    // Noise fills the cube evenly, so each octant gets about an eighth of the entries.
    int octants[8] = {};
    for (const Rgb8 &c : palette)
        ++octants[(c.r >> 7) | ((c.g >> 7) << 1) | ((c.b >> 7) << 2)];
    for (const int n : octants) {
        EXPECT_GE(n, 20);
        EXPECT_LE(n, 44);
    }
}

// The vector paths of the histogram, the box cut's refinement and the sample's refinement only
// get there sooner: the palette is the same to the bit with the plain ones, for a palette
// refined on the histogram alone (16) and one refined on the sample too (256), on one thread
// or two.
TEST(PaletteBuilder, SamePaletteOnEverySimdLevel)
{
    std::mt19937 random(19);
    Page page(300, 200);
    std::normal_distribution<double> noise(0.0, 20.0);
    for (std::size_t y = 0; y < page.height; ++y)
        for (std::size_t x = 0; x < page.width; ++x) {
            const auto level = [&](double v) {
                return static_cast<std::uint8_t>(std::clamp(std::lround(v + noise(random)), 0L, 255L));
            };
            page.set(x, y,
                { level(static_cast<double>(x) * 0.8), level(static_cast<double>(y)),
                    level(200.0 - static_cast<double>(x + y) * 0.4) });
        }
    const auto build = [&](int colours, int threads) {
        PaletteBuilder builder(colours);
        for (std::size_t y = 0; y < page.height; ++y)
            builder.addRow(page.row(y), page.width);
        return builder.build(threads);
    };
    for (const int colours : { 16, 256 }) {
        SCOPED_TRACE(std::to_string(colours) + " colours");
        limitSimd(SimdLevel::Plain);
        const std::vector<Rgb8> plain = build(colours, 1);
        limitSimd(SimdLevel::Sse2);
        EXPECT_EQ(plain.size(), static_cast<std::size_t>(colours));
        EXPECT_EQ(build(colours, 1), plain);
        EXPECT_EQ(build(colours, 2), plain);
    }
}

TEST(PaletteBuilder, EmptyPageGivesAnEmptyPalette)
{
    PaletteBuilder builder(16);
    EXPECT_TRUE(builder.build().empty());
}

} // namespace
} // namespace wfc::test
