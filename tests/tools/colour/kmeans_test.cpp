// SPDX-License-Identifier: MIT
#include "kmeans.h"
#include "simd.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace wfc {
namespace {

float squared(const WeightedColour &a, const WeightedColour &b)
{
    const float dr = a.r - b.r;
    const float dg = a.g - b.g;
    const float db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// Lloyd's iterations the slow way: every colour measured against every centre. Over-relaxed
// steps end with a plain one, so the centres end as the means of their colours. Returns each
// colour's centre in that last step.
std::vector<std::size_t> plainLloyd(const std::vector<WeightedColour> &colours,
    std::vector<WeightedColour> &centres, int iterations, float step)
{
    const std::size_t k = centres.size();
    std::vector<std::size_t> owner(colours.size(), k);
    const auto assign = [&] {
        bool changed = false;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            std::size_t best = 0;
            for (std::size_t j = 1; j < k; ++j) {
                if (squared(colours[i], centres[j]) < squared(colours[i], centres[best]))
                    best = j;
            }
            changed = changed || best != owner[i];
            owner[i] = best;
        }
        return changed;
    };
    assign();
    bool settled = false;
    for (int iteration = 0;; ++iteration) {
        const bool last = iteration == iterations || settled;
        std::vector<double> sums(4 * k, 0.0);
        for (std::size_t i = 0; i < colours.size(); ++i) {
            double *s = &sums[4 * owner[i]];
            s[0] += colours[i].weight;
            s[1] += colours[i].weight * colours[i].r;
            s[2] += colours[i].weight * colours[i].g;
            s[3] += colours[i].weight * colours[i].b;
        }
        for (std::size_t j = 0; j < k; ++j) {
            const double *s = &sums[4 * j];
            EXPECT_GT(s[0], 0) << "the test's centres must not run empty";
            WeightedColour &c = centres[j];
            const WeightedColour mean { static_cast<float>(s[1] / s[0]), static_cast<float>(s[2] / s[0]),
                static_cast<float>(s[3] / s[0]), s[0] };
            const float move = last ? 1.0f : step;
            c = { std::clamp(c.r + move * (mean.r - c.r), 0.0f, 255.0f),
                std::clamp(c.g + move * (mean.g - c.g), 0.0f, 255.0f),
                std::clamp(c.b + move * (mean.b - c.b), 0.0f, 255.0f), mean.weight };
        }
        if (last)
            return owner;
        const bool changed = assign();
        if (!changed && step == 1.0f)
            return owner;
        settled = !changed;
    }
}

// The bounds and the neighbour lists only skip work: the centres come out as plain Lloyd's
// iterations leave them, with few colours per centre (the histogram's cells) and with many
// (a sample of exact colours), plain or over-relaxed, on one thread or two (the last case has
// colours enough for the second thread to take part).
TEST(RefineCentres, GivesPlainLloydsCentres)
{
    struct Case
    {
        std::size_t centres;
        std::size_t perCentre;
        float step;
    };
    const Case cases[]
        = { { 16, 8, 1.0f }, { 16, 60, 1.6f }, { 64, 40, 1.0f }, { 200, 40, 1.6f }, { 64, 300, 1.6f } };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.centres) + " centres, " + std::to_string(c.perCentre)
            + " colours each, step " + std::to_string(c.step));
        std::mt19937 random(static_cast<unsigned>(c.centres * 31 + c.perCentre));
        // Colours in blobs around random points, as a photograph's are.
        std::vector<WeightedColour> colours;
        std::normal_distribution<float> spread(0.0f, 9.0f);
        std::uniform_int_distribution<int> level(20, 235);
        for (std::size_t blob = 0; blob < c.centres; ++blob) {
            const float r = static_cast<float>(level(random));
            const float g = static_cast<float>(level(random));
            const float b = static_cast<float>(level(random));
            for (std::size_t i = 0; i < c.perCentre; ++i) {
                const auto at
                    = [&](float v) { return std::clamp(std::round(v + spread(random)), 0.0f, 255.0f); };
                colours.push_back({ at(r), at(g), at(b), static_cast<double>(1 + random() % 5) });
            }
        }
        std::vector<WeightedColour> start;
        for (std::size_t i = 0; i < c.centres; ++i)
            start.push_back(colours[i * c.perCentre]);
        std::vector<WeightedColour> expected = start;
        const std::vector<std::size_t> expectedOwners = plainLloyd(colours, expected, 6, c.step);
        std::vector<WeightedColour> got = start;
        refineCentres(colours, got, 6, c.step);
        ASSERT_EQ(got.size(), expected.size());
        // A second thread only shares the searches, and vector instructions only measure
        // several centres at once: the centres are the same to the bit.
        std::vector<WeightedColour> shared = start;
        refineCentres(colours, shared, 6, c.step, 2);
        std::vector<WeightedColour> plain = start;
        limitSimd(SimdLevel::Plain);
        refineCentres(colours, plain, 6, c.step);
        limitSimd(SimdLevel::Sse2);
        for (std::size_t j = 0; j < got.size(); ++j) {
            EXPECT_EQ(shared[j].r, got[j].r) << "centre " << j;
            EXPECT_EQ(shared[j].g, got[j].g) << "centre " << j;
            EXPECT_EQ(shared[j].b, got[j].b) << "centre " << j;
            EXPECT_EQ(plain[j].r, got[j].r) << "centre " << j;
            EXPECT_EQ(plain[j].g, got[j].g) << "centre " << j;
            EXPECT_EQ(plain[j].b, got[j].b) << "centre " << j;
        }
        // First guesses only save searching: poor ones give the same centres, and the owners
        // that come back are those of the last step.
        std::vector<WeightedColour> guessed = start;
        std::vector<std::uint32_t> owners(colours.size());
        for (std::size_t i = 0; i < owners.size(); ++i)
            owners[i] = static_cast<std::uint32_t>(i * 7 % c.centres);
        refineCentres(colours, guessed, 6, c.step, 1, &owners);
        ASSERT_EQ(owners.size(), colours.size());
        for (std::size_t i = 0; i < owners.size(); ++i)
            ASSERT_EQ(owners[i], expectedOwners[i]) << "colour " << i;
        for (std::size_t j = 0; j < got.size(); ++j) {
            EXPECT_EQ(guessed[j].r, got[j].r) << "centre " << j;
            EXPECT_EQ(guessed[j].g, got[j].g) << "centre " << j;
            EXPECT_EQ(guessed[j].b, got[j].b) << "centre " << j;
        }
        for (std::size_t j = 0; j < got.size(); ++j) {
            EXPECT_NEAR(got[j].r, expected[j].r, 1e-3) << "centre " << j;
            EXPECT_NEAR(got[j].g, expected[j].g, 1e-3) << "centre " << j;
            EXPECT_NEAR(got[j].b, expected[j].b, 1e-3) << "centre " << j;
        }
    }
}

// A centre that no colour is nearest to moves onto the colour that is served worst (weight
// times squared distance): here a lone far colour, which the centre then keeps to itself.
TEST(RefineCentres, MovesAnEmptyCentreOntoTheWorstServedColour)
{
    std::vector<WeightedColour> colours;
    for (int i = 0; i < 40; ++i) {
        const auto spread = static_cast<float>(i % 7);
        colours.push_back({ 50.0f + spread, 50.0f, 50.0f - spread, 10.0 });
        colours.push_back({ 200.0f, 200.0f - spread, 200.0f + spread, 10.0 });
    }
    colours.push_back({ 250.0f, 20.0f, 20.0f, 1.0 });
    for (const int threads : { 1, 2 }) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<WeightedColour> centres { { 50, 50, 50, 0 }, { 200, 200, 200, 0 }, { 0, 255, 0, 0 } };
        refineCentres(colours, centres, 4, 1.0f, threads);
        EXPECT_EQ(centres[2].r, 250.0f);
        EXPECT_EQ(centres[2].g, 20.0f);
        EXPECT_EQ(centres[2].b, 20.0f);
        EXPECT_NEAR(centres[0].r, 53.0f, 0.5f);
        EXPECT_NEAR(centres[1].g, 197.0f, 0.5f);
    }
}

// Centres evenly along a line: the inner ones have neighbours on both sides and stay, the two
// at the ends move outward, by the share of their distance from their neighbours' mean.
TEST(WidenHull, MovesOnlyTheRimOutward)
{
    std::vector<WeightedColour> centres;
    for (int i = 0; i <= 10; ++i)
        centres.push_back({ 60.0f + 10.0f * static_cast<float>(i), 128.0f, 128.0f, 1.0 });
    std::vector<WeightedColour> widened = centres;
    widenHull(widened, 0.5f, 2);
    // The first centre's two nearest are 10 and 20 above it: their mean is 15 above.
    EXPECT_FLOAT_EQ(widened.front().r, 60.0f - 7.5f);
    EXPECT_FLOAT_EQ(widened.back().r, 160.0f + 7.5f);
    for (std::size_t i = 1; i + 1 < centres.size(); ++i)
        EXPECT_FLOAT_EQ(widened[i].r, centres[i].r) << "centre " << i;
    for (const WeightedColour &c : widened) {
        EXPECT_FLOAT_EQ(c.g, 128.0f);
        EXPECT_FLOAT_EQ(c.b, 128.0f);
    }
}

} // namespace
} // namespace wfc
