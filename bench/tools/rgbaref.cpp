// SPDX-License-Identifier: MIT
// rgbaref: libtiff's own RGBA decode of one page as a binary PPM, composited onto white, rows
// and columns in stored order (the Orientation tag not applied). The reference the corpus
// acceptance script compares the converter's true-colour output with.
//
//   rgbaref <input.tif> <page from 1> <output.ppm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <tiffio.h>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: rgbaref <input.tif> <page> <output.ppm>\n");
        return 2;
    }
    TIFFSetWarningHandler(nullptr);
    TIFF *tif = TIFFOpen(argv[1], "r");
    if (!tif || !TIFFSetDirectory(tif, static_cast<tdir_t>(std::atoi(argv[2]) - 1)))
        return 1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    std::vector<std::uint32_t> raster(std::size_t { width } * height);
    if (!TIFFReadRGBAImageOriented(tif, width, height, raster.data(), orientation, 1))
        return 1;

    // libtiff premultiplies unassociated alpha for colour pages but hands grey+alpha pages back
    // as they are stored; premultiply those here so that every page composites the same way.
    std::uint16_t photometric = 0;
    std::uint16_t samples = 1;
    std::uint16_t extraCount = 0;
    std::uint16_t *extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool greyUnassociated
        = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && samples == 2
        && extraCount == 1 && extra[0] == EXTRASAMPLE_UNASSALPHA;

    FILE *out = std::fopen(argv[3], "wb");
    if (!out)
        return 1;
    std::fprintf(out, "P6\n%u %u\n255\n", width, height);
    std::vector<unsigned char> row(std::size_t { width } * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t p = raster[std::size_t { y } * width + x];
            const unsigned a = TIFFGetA(p);
            const unsigned c[3] = { TIFFGetR(p), TIFFGetG(p), TIFFGetB(p) };
            for (int i = 0; i < 3; ++i) {
                unsigned v = greyUnassociated ? (c[i] * a + 127) / 255 : c[i];
                v = v + 255 - a;
                row[3 * x + static_cast<unsigned>(i)] = static_cast<unsigned char>(v > 255 ? 255 : v);
            }
        }
        std::fwrite(row.data(), 1, row.size(), out);
    }
    TIFFClose(tif);
    return std::fclose(out) == 0 ? 0 : 1;
}
