// SPDX-License-Identifier: MIT
#include "colourhistogram.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace wfc {
namespace {

// Two threads count a page into two histograms, each taking runs of rows as the decoder gives
// them, top to bottom, and merge them: the cells must be those one histogram given every row
// lists, in the same order (the order the palette's box cut and first guesses see them in)
// with the same means and counts, whichever rows each part took.
TEST(ColourHistogram, MergedPartsListTheCellsOfOnePass)
{
    constexpr std::size_t Width = 48;
    constexpr std::size_t Height = 40;
    std::mt19937 random(5);
    // Colours from a few hundred, so that cells repeat across rows and parts.
    std::vector<std::uint8_t> palette(3 * 300);
    for (std::uint8_t &v : palette)
        v = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> page(3 * Width * Height);
    for (std::size_t i = 0; i < Width * Height; ++i) {
        const std::size_t c = random() % 300;
        std::copy(&palette[3 * c], &palette[3 * c + 3], &page[3 * i]);
    }
    const auto row = [&](std::size_t y) { return &page[3 * Width * y]; };
    ColourHistogram whole;
    for (std::size_t y = 0; y < Height; ++y)
        whole.addRow(row(y), Width);
    const std::vector<WeightedColour> expected = whole.occupiedCells();

    const struct
    {
        std::string name;
        int (*part)(std::size_t y);
    } splits[] = {
        { "all to the second", [](std::size_t) { return 1; } },
        { "runs of three in turn", [](std::size_t y) { return static_cast<int>(y / 3 % 2); } },
        { "second half first", [](std::size_t y) { return y < 20 ? 1 : 0; } },
    };
    for (const auto &split : splits) {
        SCOPED_TRACE(split.name);
        ColourHistogram parts[2];
        for (std::size_t y = 0; y < Height; ++y)
            parts[split.part(y)].addRowAt(row(y), Width, std::uint64_t { y } * Width);
        parts[0].merge(parts[1]);
        const std::vector<WeightedColour> got = parts[0].occupiedCells();
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].r, expected[i].r) << "cell " << i;
            EXPECT_EQ(got[i].g, expected[i].g) << "cell " << i;
            EXPECT_EQ(got[i].b, expected[i].b) << "cell " << i;
            EXPECT_EQ(got[i].weight, expected[i].weight) << "cell " << i;
        }
    }
}

} // namespace
} // namespace wfc
