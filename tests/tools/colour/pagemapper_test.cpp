// SPDX-License-Identifier: MIT
#include "pagemapper.h"
#include "testimages.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace wfc::test {
namespace {

// A smooth page with noise, so that diffusion carries error across every row.
Page smoothPage(std::size_t width, std::size_t height, std::mt19937 &random)
{
    Page page(width, height);
    std::normal_distribution<double> noise(0.0, 6.0);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const auto level = [&](double v) {
                return static_cast<std::uint8_t>(std::clamp(std::lround(v + noise(random)), 0L, 255L));
            };
            page.set(x, y,
                { level(128 + 100 * std::sin(static_cast<double>(x) / 17.0)),
                    level(static_cast<double>(y % 256)), level(60 + static_cast<double>((x + y) % 140)) });
        }
    return page;
}

std::vector<std::uint8_t> mapWhole(
    const Page &page, const std::vector<Rgb8> &palette, Dither dither, int threads)
{
    std::vector<std::uint8_t> indices(page.width * page.height, 0xee);
    std::vector<const std::uint8_t *> rows(page.height);
    std::vector<std::uint8_t *> out(page.height);
    for (std::size_t y = 0; y < page.height; ++y) {
        rows[y] = page.row(y);
        out[y] = &indices[y * page.width];
    }
    PageMapper(palette, page.width, dither).map(rows, out, threads);
    return indices;
}

// What the bands must be: each mapped from its top row down by a mapper of its own.
std::vector<std::uint8_t> mapBandByBand(const Page &page, const std::vector<Rgb8> &palette, Dither dither)
{
    std::vector<std::uint8_t> indices(page.width * page.height, 0xee);
    const std::size_t seam = PageMapper::seamRow(page.height);
    for (const auto &[first, end] :
        { std::pair { std::size_t { 0 }, seam }, std::pair { seam, page.height } }) {
        PaletteMapper mapper(palette, page.width, dither);
        for (std::size_t y = first; y < end; ++y)
            mapper.mapRow(page.row(y), &indices[y * page.width]);
    }
    return indices;
}

// The indices do not depend on whether the second band runs on a thread of its own, and the
// bands are exactly two independent diffusions; pages too short to split are one band.
TEST(PageMapper, SameIndicesOnOneThreadOrTwo)
{
    std::mt19937 random(31);
    for (const std::size_t height : { std::size_t { 1 }, 2 * PageMapper::MinSplitRows - 1,
             2 * PageMapper::MinSplitRows, std::size_t { 301 } }) {
        const Page page = smoothPage(203, height, random);
        for (const int colours : { 2, 16, 256 }) {
            const std::vector<Rgb8> palette = buildPalette(page, colours);
            for (const Dither dither : { Dither::None, Dither::FloydSteinberg, Dither::Tempered }) {
                SCOPED_TRACE(std::to_string(height) + " rows, " + std::to_string(colours)
                    + " colours, dither " + std::to_string(static_cast<int>(dither)));
                const std::vector<std::uint8_t> expected = mapBandByBand(page, palette, dither);
                EXPECT_EQ(mapWhole(page, palette, dither, 1), expected);
                EXPECT_EQ(mapWhole(page, palette, dither, 2), expected);
            }
        }
    }
}

TEST(PageMapper, SeamOnlyOnTallPages)
{
    EXPECT_EQ(PageMapper::seamRow(0), 0u);
    EXPECT_EQ(PageMapper::seamRow(2 * PageMapper::MinSplitRows - 1), 2 * PageMapper::MinSplitRows - 1);
    EXPECT_EQ(PageMapper::seamRow(2 * PageMapper::MinSplitRows), PageMapper::MinSplitRows);
    EXPECT_EQ(PageMapper::seamRow(1001), 500u);
}

} // namespace
} // namespace wfc::test
