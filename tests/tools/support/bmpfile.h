// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wfctest {

// A BMP as the tests read it back: the header fields and the pixels top-down.
struct BmpFile
{
    std::uint32_t fileSizeField = 0; // bfSize
    std::uint32_t pixelOffset = 0; // bfOffBits
    std::uint32_t infoSize = 0; // biSize
    std::int32_t width = 0;
    std::int32_t height = 0; // positive: bottom-up
    std::uint16_t planes = 0;
    std::uint16_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0; // biSizeImage
    std::int32_t xPixelsPerMetre = 0;
    std::int32_t yPixelsPerMetre = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t coloursImportant = 0;
    std::uint64_t actualFileSize = 0;
    std::vector<std::uint8_t> palette; // r, g, b per entry
    std::vector<std::uint8_t> indices; // one per pixel (palette BMPs), top-down
    std::vector<std::uint8_t> rgb; // three per pixel, top-down
    std::string error; // why the file could not be read, or empty

    // The pixel at (x, y) as r, g, b.
    const std::uint8_t *pixel(std::uint32_t x, std::uint32_t y) const
    {
        return rgb.data() + 3 * (std::size_t { y } * static_cast<std::uint32_t>(width) + x);
    }
};

// Reads a BMP with a 40-byte header, 1, 4, 8 or 24 bits per pixel, uncompressed.
BmpFile readBmp(const std::string &path);

} // namespace wfctest
