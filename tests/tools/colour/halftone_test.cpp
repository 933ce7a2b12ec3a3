// SPDX-License-Identifier: MIT
#include "halftone.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace wfc {
namespace {

constexpr std::size_t Side = Halftoner45::SupercellSide;

// One whole supercell of a flat colour, screened: true = white.
std::vector<bool> screenFlat(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const Halftoner45 screen(Side);
    std::vector<std::uint8_t> row(Side * 3);
    for (std::size_t x = 0; x < Side; ++x) {
        row[3 * x] = r;
        row[3 * x + 1] = g;
        row[3 * x + 2] = b;
    }
    std::vector<bool> white(Side * Side);
    std::vector<std::uint8_t> bits(Side / 8);
    for (std::size_t y = 0; y < Side; ++y) {
        screen.screenRow(row.data(), y, bits.data());
        for (std::size_t x = 0; x < Side; ++x)
            white[y * Side + x] = (bits[x / 8] >> (7 - x % 8)) & 1;
    }
    return white;
}

std::vector<bool> screenGrey(int v)
{
    const auto g = static_cast<std::uint8_t>(v);
    return screenFlat(g, g, g);
}

std::size_t countWhite(const std::vector<bool> &white)
{
    std::size_t n = 0;
    for (const bool w : white)
        n += w ? 1 : 0;
    return n;
}

double lightness(double y)
{
    return y > 216.0 / 24389.0 ? 116.0 * std::cbrt(y) - 16.0 : y * 24389.0 / 27.0;
}

double srgbToLinear(int v)
{
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

// Every grey level shows its own tone over a supercell, and that tone (the share of white)
// matches the grey's lightness, near black too, where one 8x8 cell alone would be 14 L* off.
TEST(Halftoner45, ReproducesEveryGreyLevelsLightness)
{
    std::set<std::size_t> tones;
    double worst = 0;
    for (int v = 0; v <= 255; ++v) {
        const std::size_t white = countWhite(screenGrey(v));
        tones.insert(white);
        const double measured = lightness(static_cast<double>(white) / (Side * Side));
        worst = std::max(worst, std::abs(measured - lightness(srgbToLinear(v))));
    }
    EXPECT_GE(tones.size(), 33u);
    EXPECT_EQ(tones.size(), 256u);
    EXPECT_LE(worst, 0.5);
}

// Flat white stays all white and flat black all black, for any width; the unused low bits of
// a row's last byte are 0.
TEST(Halftoner45, KeepsWhiteWhiteAndBlackBlack)
{
    for (const std::size_t width : { 1u, 7u, 8u, 9u, 13u, 64u, 200u }) {
        SCOPED_TRACE("width " + std::to_string(width));
        const Halftoner45 screen(width);
        const std::size_t bytes = (width + 7) / 8;
        for (const int level : { 0, 255 }) {
            const std::vector<std::uint8_t> row(width * 3, static_cast<std::uint8_t>(level));
            for (std::size_t y = 0; y < 70; ++y) {
                std::vector<std::uint8_t> bits(bytes + 1, 0xa5);
                screen.screenRow(row.data(), y, bits.data());
                for (std::size_t x = 0; x < bytes * 8; ++x) {
                    const bool set = (bits[x / 8] >> (7 - x % 8)) & 1;
                    ASSERT_EQ(set, level == 255 && x < width) << "x " << x << " y " << y;
                }
                ASSERT_EQ(bits[bytes], 0xa5) << "wrote past the row";
            }
        }
    }
}

// A pixel that is white at one grey stays white at every lighter grey: the screen is an
// ordered threshold array, so tones nest and a ramp has no reversals.
TEST(Halftoner45, TonesNestAsTheGreyLightens)
{
    std::vector<bool> previous = screenGrey(0);
    for (int v = 1; v <= 255; ++v) {
        const std::vector<bool> current = screenGrey(v);
        for (std::size_t i = 0; i < current.size(); ++i)
            ASSERT_TRUE(!previous[i] || current[i]) << "grey " << v << " pixel " << i;
        previous = current;
    }
}

struct Cluster
{
    std::size_t size = 0;
    double x = 0;
    double y = 0;
};

// Connected groups of pixels equal to `ink`, on the supercell wrapped round as a torus (the
// screen tiles the page). Centres are in pixel-corner coordinates.
std::vector<Cluster> clusters(const std::vector<bool> &white, bool ink)
{
    std::vector<int> label(white.size(), -1);
    std::vector<Cluster> out;
    for (std::size_t start = 0; start < white.size(); ++start) {
        if (white[start] != ink || label[start] >= 0)
            continue;
        Cluster c;
        // Unwrapped offsets from the start pixel keep the centre right across the torus edge.
        std::vector<std::tuple<std::size_t, long, long>> stack { { start, 0, 0 } };
        label[start] = static_cast<int>(out.size());
        double sumX = 0;
        double sumY = 0;
        while (!stack.empty()) {
            const auto [i, ux, uy] = stack.back();
            stack.pop_back();
            ++c.size;
            sumX += static_cast<double>(ux);
            sumY += static_cast<double>(uy);
            const long x = static_cast<long>(i % Side);
            const long y = static_cast<long>(i / Side);
            const long steps[4][2] = { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } };
            for (const auto &s : steps) {
                const long nx = (x + s[0] + static_cast<long>(Side)) % static_cast<long>(Side);
                const long ny = (y + s[1] + static_cast<long>(Side)) % static_cast<long>(Side);
                const auto n = static_cast<std::size_t>(ny) * Side + static_cast<std::size_t>(nx);
                if (white[n] == ink && label[n] < 0) {
                    label[n] = static_cast<int>(out.size());
                    stack.emplace_back(n, ux + s[0], uy + s[1]);
                }
            }
        }
        c.x = static_cast<double>(start % Side) + sumX / static_cast<double>(c.size) + 0.5;
        c.y = static_cast<double>(start / Side) + sumY / static_cast<double>(c.size) + 0.5;
        out.push_back(c);
    }
    return out;
}

// Distance from (x, y) to the nearest point (4i, 4j) with i + j of the given parity, i.e. to
// the 45-degree lattice of spacing 4 * sqrt(2) or to its offset copy.
double offLattice(double x, double y, int parity)
{
    double best = 1e9;
    for (int i = static_cast<int>(x / 4) - 1; i <= static_cast<int>(x / 4) + 2; ++i)
        for (int j = static_cast<int>(y / 4) - 1; j <= static_cast<int>(y / 4) + 2; ++j) {
            if (((i + j) % 2 + 2) % 2 == parity)
                best = std::min(best, std::hypot(x - 4 * i, y - 4 * j));
        }
    return best;
}

// In the light tones the black pixels gather in round dots, two per 8x8 cell, on a lattice
// turned 45 degrees; in the dark tones the white pixels gather in holes on the offset lattice.
TEST(Halftoner45, GrowsClusteredDotsOnA45DegreeLattice)
{
    struct Case
    {
        std::string name;
        int grey;
        bool ink;
        int parity;
    };
    // Greys whose black share is about 20% and 80%.
    const Case cases[]
        = { { "light grey, black dots", 225, false, 0 }, { "dark grey, white holes", 100, true, 1 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Cluster> found = clusters(screenGrey(c.grey), c.ink);
        EXPECT_EQ(found.size(), Side * Side / 32);
        for (const Cluster &cluster : found) {
            EXPECT_GE(cluster.size, 4u);
            EXPECT_LE(offLattice(cluster.x, cluster.y, c.parity), 1.0) << cluster.x << "," << cluster.y;
        }
    }
}

// Colour turns to grey by luminance on linear light: the sRGB-decoded channels weighted
// 0.2126, 0.7152, 0.0722, so a grey maps to its own decoded value.
TEST(Halftoner45, ConvertsColourByLinearLuminance)
{
    for (int v = 0; v <= 255; ++v) {
        const auto g = static_cast<std::uint8_t>(v);
        EXPECT_NEAR(Halftoner45::luminance(g, g, g), srgbToLinear(v) * 65536.0, 1.0) << v;
    }
    EXPECT_NEAR(Halftoner45::luminance(255, 0, 0), 0.2126 * 65536, 2);
    EXPECT_NEAR(Halftoner45::luminance(0, 255, 0), 0.7152 * 65536, 2);
    EXPECT_NEAR(Halftoner45::luminance(0, 0, 255), 0.0722 * 65536, 2);
    // A saturated colour screens like the grey of the same luminance.
    EXPECT_NEAR(static_cast<double>(countWhite(screenFlat(0, 255, 0))) / (Side * Side), 0.7152, 0.001);
}

} // namespace
} // namespace wfc
