// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wfctest {

// A plain 8-bit RGB picture, rows top-down.
struct RgbImage
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb;

    std::uint8_t *at(std::uint32_t x, std::uint32_t y)
    {
        return rgb.data() + 3 * (std::size_t { y } * width + x);
    }
    const std::uint8_t *at(std::uint32_t x, std::uint32_t y) const
    {
        return rgb.data() + 3 * (std::size_t { y } * width + x);
    }
};

// libtiff's own RGBA decode of a page (1-based) in stored order, composited onto white;
// nothing when libtiff's RGBA interface refuses the page.
std::optional<RgbImage> libtiffRgba(const std::string &path, int page = 1);

// `stored` with TIFF orientation `tag` (1 to 8) applied.
RgbImage applyOrientation(const RgbImage &stored, int tag);

// The largest difference of any channel of any pixel, or 256 when the sizes differ.
int maxDifference(const RgbImage &a, const RgbImage &b);

// Describes the first pixel where a and b differ by more than `tolerance`, or returns empty.
std::string firstDifference(const RgbImage &a, const RgbImage &b, int tolerance);

} // namespace wfctest
