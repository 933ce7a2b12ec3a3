// SPDX-License-Identifier: MIT
#include "coloursample.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace wfc {
namespace {

using Counts = std::map<std::uint32_t, double>;

Counts countsOf(const ColourSample &sample)
{
    Counts out;
    for (const WeightedColour &c : sample.colours()) {
        EXPECT_TRUE(c.r >= 0 && c.r <= 255 && c.g >= 0 && c.g <= 255 && c.b >= 0 && c.b <= 255)
            << c.r << "," << c.g << "," << c.b;
        const auto key = (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8)
            | static_cast<std::uint32_t>(c.b);
        EXPECT_EQ(out.count(key), 0u) << "colour " << std::hex << key << " listed twice";
        out[key] += c.weight;
    }
    return out;
}

// A small page is sampled whole: every colour comes back once with its pixel count, the
// corners of the cube too (white is the most common colour of a scanned page, and its key
// is the largest a slot holds).
TEST(ColourSample, CountsEveryColourOfASmallPage)
{
    struct Case
    {
        std::string name;
        std::vector<std::uint32_t> colours;
    };
    const Case cases[] = {
        { "white page with some ink", { 0xffffff, 0xffffff, 0xffffff, 0x000000, 0x102030, 0xffffff } },
        { "black page", { 0x000000, 0x000000 } },
        { "colours one level apart", { 0x7f7f7f, 0x7f7f80, 0x807f7f, 0x7f7f7f } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ColourSample sample;
        Counts expected;
        std::vector<std::uint8_t> row;
        for (const std::uint32_t key : c.colours) {
            row.insert(row.end(),
                { static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                    static_cast<std::uint8_t>(key) });
            expected[key] += 1;
        }
        // The same row many times over, as a page of 1000 rows.
        for (int y = 0; y < 1000; ++y)
            sample.addRow(row.data(), c.colours.size());
        for (auto &[key, count] : expected)
            count *= 1000;
        EXPECT_EQ(countsOf(sample), expected);
    }
}

// A large page of one colour: past the part that is sampled whole, each sampled pixel counts
// for the ones it stands for, so the total stays about the page's pixel count, and the one
// colour stays one entry.
TEST(ColourSample, OneColourPageStaysOneEntry)
{
    for (const std::uint32_t key : { 0xffffffu, 0x000000u, 0x808080u }) {
        SCOPED_TRACE(std::to_string(key));
        const std::size_t width = 2482;
        std::vector<std::uint8_t> row;
        for (std::size_t x = 0; x < width; ++x)
            row.insert(row.end(),
                { static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                    static_cast<std::uint8_t>(key) });
        ColourSample sample;
        for (int y = 0; y < 400; ++y)
            sample.addRow(row.data(), width);
        const Counts counts = countsOf(sample);
        ASSERT_EQ(counts.size(), 1u);
        EXPECT_EQ(counts.begin()->first, key);
        EXPECT_NEAR(counts.begin()->second, 2482.0 * 400.0, 4.0);
    }
}

} // namespace
} // namespace wfc
