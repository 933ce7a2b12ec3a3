// SPDX-License-Identifier: MIT
#pragma once

#include "quantize.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace wfc::test {

// A packed 8-bit RGB page held in memory.
struct Page
{
    // Pixels are stored row by row with no padding, three bytes each in red, green, blue order, so
    // rgb holds width * height * 3 bytes.
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint8_t> rgb;

    // Every byte starts at zero, so a new page is black.
    Page(std::size_t w, std::size_t h)
        : width(w)
        , height(h)
        , rgb(w * h * 3)
    { }
    // Because rows follow each other directly, a pointer from row(0) runs through the whole page
    // in order.
    const std::uint8_t *row(std::size_t y) const { return &rgb[y * width * 3]; }
    void set(std::size_t x, std::size_t y, Rgb8 c)
    {
        std::uint8_t *p = &rgb[(y * width + x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    Rgb8 at(std::size_t x, std::size_t y) const
    {
        const std::uint8_t *p = &rgb[(y * width + x) * 3];
        return { p[0], p[1], p[2] };
    }
};

// Packs a colour into 24 bits, for example (1, 2, 3) gives 0x010203, so ordering by key sorts by
// red, then green, then blue.
inline std::uint32_t key(Rgb8 c)
{
    return (std::uint32_t { c.r } << 16) | (std::uint32_t { c.g } << 8) | c.b;
}

// n distinct random colours, in random order.
inline std::vector<Rgb8> distinctColours(std::size_t n, std::mt19937 &random)
{
    std::vector<Rgb8> out;
    std::vector<std::uint32_t> seen;
    // Each candidate is checked against every colour kept so far, so the cost grows with n
    // squared.
    while (out.size() < n) {
        const Rgb8 c { static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
            static_cast<std::uint8_t>(random()) };
        if (std::find(seen.begin(), seen.end(), key(c)) != seen.end())
            continue;
        seen.push_back(key(c));
        out.push_back(c);
    }
    return out;
}

// A page that uses every given colour at least once, the rest picked at random.
inline Page pageOf(const std::vector<Rgb8> &colours, std::size_t w, std::size_t h, std::mt19937 &random)
{
    Page page(w, h);
    for (std::size_t i = 0; i < w * h; ++i) {
        // The first pixels take each colour once, in the given order, so all appear only if w * h
        // is at least colours.size().
        const std::size_t pick = i < colours.size() ? i : random() % colours.size();
        page.set(i % w, i / w, colours[pick]);
    }
    return page;
}

inline std::vector<Rgb8> buildPalette(const Page &page, int maxColors)
{
    PaletteBuilder builder(maxColors);
    for (std::size_t y = 0; y < page.height; ++y)
        builder.addRow(page.row(y), page.width);
    return builder.build();
}

// Squared distance between colours; at most 3 * 255 * 255 = 195075, which fits in an int.
inline int distance2(Rgb8 a, Rgb8 b)
{
    const int dr = a.r - b.r;
    const int dg = a.g - b.g;
    const int db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

} // namespace wfc::test
