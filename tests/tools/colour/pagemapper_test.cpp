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

// What the bands must be: each mapped from its top row down by a mapper of its own, which
// starts WarmUpRows above the band and throws those rows' indices away.
std::vector<std::uint8_t> mapBandByBand(const Page &page, const std::vector<Rgb8> &palette, Dither dither)
{
    std::vector<std::uint8_t> indices(page.width * page.height, 0xee);
    std::vector<std::uint8_t> thrownAway(page.width);
    const std::vector<std::size_t> seams = PageMapper::seams(page.height);
    for (std::size_t band = 0; band + 1 < seams.size(); ++band) {
        PaletteMapper mapper(palette, page.width, dither);
        const std::size_t start = band == 0 ? 0 : seams[band] - PageMapper::WarmUpRows;
        for (std::size_t y = start; y < seams[band + 1]; ++y)
            mapper.mapRow(page.row(y), y < seams[band] ? thrownAway.data() : &indices[y * page.width]);
    }
    return indices;
}

// The indices do not depend on how many threads map the bands or on two bands taking turns
// on one thread, and the bands are exactly independent diffusions; pages too short to split
// are one band. The heights give one, two and four bands, the last ones of unequal heights. A
// palette of greys takes the grey path on the grey rows of a page whose upper half is in
// colour, so bands that take turns switch between the paths.
TEST(PageMapper, SameIndicesOnOneThreadOrTwo)
{
    std::mt19937 random(31);
    for (const std::size_t height : { std::size_t { 1 }, 2 * PageMapper::MinSplitRows - 1,
             2 * PageMapper::MinSplitRows, std::size_t { 301 }, 4 * PageMapper::MinSplitRows + 3 }) {
        const Page page = smoothPage(203, height, random);
        Page grey = page;
        for (std::size_t i = 0; i < page.width * height; ++i)
            grey.rgb[3 * i] = grey.rgb[3 * i + 2] = grey.rgb[3 * i + 1];
        Page halfGrey = grey;
        std::copy(page.rgb.begin(), page.rgb.begin() + static_cast<std::ptrdiff_t>(page.rgb.size() / 2),
            halfGrey.rgb.begin());
        const struct
        {
            const Page &page;
            std::vector<Rgb8> palette;
        } cases[] = { { page, buildPalette(page, 2) }, { page, buildPalette(page, 16) },
            { page, buildPalette(page, 256) }, { halfGrey, buildPalette(grey, 16) } };
        for (const auto &c : cases) {
            for (const Dither dither : { Dither::None, Dither::FloydSteinberg, Dither::Tempered }) {
                SCOPED_TRACE(std::to_string(height) + " rows, " + std::to_string(c.palette.size())
                    + " colours, dither " + std::to_string(static_cast<int>(dither)));
                const std::vector<std::uint8_t> expected = mapBandByBand(c.page, c.palette, dither);
                EXPECT_EQ(mapWhole(c.page, c.palette, dither, 1), expected);
                EXPECT_EQ(mapWhole(c.page, c.palette, dither, 2), expected);
            }
        }
    }
}

TEST(PageMapper, SeamsOnlyOnTallPages)
{
    using Seams = std::vector<std::size_t>;
    const std::size_t min = PageMapper::MinSplitRows;
    EXPECT_EQ(PageMapper::seams(0), (Seams { 0, 0 }));
    EXPECT_EQ(PageMapper::seams(2 * min - 1), (Seams { 0, 2 * min - 1 }));
    EXPECT_EQ(PageMapper::seams(2 * min), (Seams { 0, min, 2 * min }));
    EXPECT_EQ(PageMapper::seams(4 * min - 1), (Seams { 0, 2 * min - 1, 4 * min - 1 }));
    EXPECT_EQ(PageMapper::seams(4 * min), (Seams { 0, min, 2 * min, 3 * min, 4 * min }));
    EXPECT_EQ(PageMapper::seams(1001), (Seams { 0, 250, 500, 750, 1001 }));
}

} // namespace
} // namespace wfc::test
