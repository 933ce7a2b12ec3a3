// SPDX-License-Identifier: MIT
// bigpage: writes the memory bench's large pages row by row, so that making them needs no
// more memory than reading them should.
//
//   bigpage rgb <output.tif> <width> <height> <rows per strip> [orientation]
//        8-bit RGB, LZW with horizontal prediction, a smooth picture with fine detail
//   bigpage fax <output.tif> <width> <height>
//        bilevel CCITT Group 4 in one strip, a page of "text" lines
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tiffio.h>
#include <vector>

namespace {

int writeRgb(
    TIFF *tif, std::uint32_t width, std::uint32_t height, std::uint32_t rows, std::uint16_t orientation)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    std::vector<std::uint8_t> row(std::size_t { width } * 3);
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const double u = static_cast<double>(x) / width;
            const double v = static_cast<double>(y) / height;
            const int grain = static_cast<int>((noise >> 16) & 7) - 3;
            const double r = 128 + 100 * std::sin(6 * u + 3 * v) + grain;
            const double g = 128 + 90 * std::cos(5 * v - 2 * u * u) + grain;
            const double b = 128 + 80 * std::sin(9 * u * v + 1) + grain;
            row[3 * x] = static_cast<std::uint8_t>(std::lround(r));
            row[3 * x + 1] = static_cast<std::uint8_t>(std::lround(g));
            row[3 * x + 2] = static_cast<std::uint8_t>(std::lround(b));
        }
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
            return 1;
    }
    return 0;
}

int writeFax(TIFF *tif, std::uint32_t width, std::uint32_t height)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<std::uint8_t> row((width + 7) / 8);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::memset(row.data(), 0, row.size());
        // Lines of text 60 rows high with 30 rows between, words of "letters" across.
        const std::uint32_t line = y % 90;
        if (line < 60) {
            for (std::uint32_t x = 200; x + 200 < width; ++x) {
                const std::uint32_t word = (x / 400 + y / 90) % 7;
                const std::uint32_t letter = x % 40;
                // Each "letter" is a few vertical strokes and a bar, like printed type.
                const bool stroke = letter % 9 < 3 || (line % 20 < 3 && letter < 20);
                if (word != 0 && letter < 28 && line >= 8 && line < 52 && stroke)
                    row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80u >> (x % 8)));
            }
        }
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(
            stderr, "usage: bigpage rgb|fax <output.tif> <width> <height> [rows per strip] [orientation]\n");
        return 2;
    }
    const std::string kind = argv[1];
    const auto width = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const auto height = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
    TIFF *tif = TIFFOpen(argv[2], "w");
    if (!tif)
        return 1;
    int result = 0;
    if (kind == "rgb") {
        const auto rows = static_cast<std::uint32_t>(argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 16);
        const auto orientation = static_cast<std::uint16_t>(argc > 6 ? std::atoi(argv[6]) : 1);
        result = writeRgb(tif, width, height, rows, orientation);
    } else {
        result = writeFax(tif, width, height);
    }
    TIFFClose(tif);
    return result;
}
