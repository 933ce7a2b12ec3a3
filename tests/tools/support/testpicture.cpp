// SPDX-License-Identifier: MIT
#include "testpicture.h"

#include <cmath>

namespace wfctest {

RgbImage testPicture(std::uint32_t width, std::uint32_t height)
{
    RgbImage picture { width, height, std::vector<std::uint8_t>(std::size_t { width } * height * 3) };
    for (std::uint32_t y = 0; y < height; ++y) {
        // Four horizontal bands, 0 to 3. With height 480, rows 0 to 119 are band 0, rows 120 to
        // 239 are band 1, and so on.
        const std::uint32_t band = y * 4 / height;
        const double along = static_cast<double>(y * 4 % height) / height; // 0 to 1 in the band
        for (std::uint32_t x = 0; x < width; ++x) {
            // Hue runs from 0 to just under 6 across the width, one unit for each sector of the
            // colour circle.
            const double hue = 6.0 * x / width;
            double saturation = 1;
            double value = 1;
            if (band == 0) {
                saturation = 1 - along;
            } else if (band == 1) {
                value = 1 - along;
            } else if (band == 2) {
                saturation = 0.5;
                value = 1 - along;
            } else {
                // Band 3 is grey: saturation 0 makes p, q and t all equal value, and value rises
                // from 0 in the left column to 1 in the right.
                saturation = 0;
                value = static_cast<double>(x) / (width - 1);
            }
            // This is HSV to RGB, and f is the position within the sector. With width 640, x 100
            // in row 0 gives hue 0.9375, sector 0, t 0.9375 and p 0, so the pixel is (255, 239,
            // 0).
            const double f = hue - std::floor(hue);
            const double p = value * (1 - saturation);
            const double q = value * (1 - saturation * f);
            const double t = value * (1 - saturation * (1 - f));
            // The six sectors of the hue circle, each as (R, G, B) from value, p, q and t.
            const double sectors[6][3] = { { value, t, p }, { q, value, p }, { p, value, t }, { p, q, value },
                { t, p, value }, { value, p, q } };
            const double *rgb = sectors[static_cast<int>(hue) % 6];
            for (int c = 0; c < 3; ++c)
                picture.at(x, y)[c] = static_cast<std::uint8_t>(std::lround(rgb[c] * 255));
        }
    }
    return picture;
}

} // namespace wfctest
