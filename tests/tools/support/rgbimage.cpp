// SPDX-License-Identifier: MIT
#include "rgbimage.h"

#include <cstdlib>
#include <memory>
#include <tiffio.h>

namespace wfctest {

namespace {

// Closes the TIFF when the unique_ptr leaves scope, on every return.
struct TiffCloser
{
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};

} // namespace

std::optional<RgbImage> libtiffRgba(const std::string &path, int page)
{
    // Null handlers silence libtiff's warnings and errors for the whole process, not only for this
    // call.
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "r"));
    // Pages are 1-based here and 0-based in libtiff: page 1 is directory 0.
    if (!tif || !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page - 1)))
        return std::nullopt;
    RgbImage image;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    // Width and height are read before the raster is sized from them; orientation defaults to
    // top-left when the tag is absent.
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &image.width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &image.height);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    std::vector<std::uint32_t> raster(std::size_t { image.width } * image.height);
    char message[1024];
    // Refused pages give nothing; the final argument, 1, stops the read at the first error.
    if (!TIFFRGBAImageOK(tif.get(), message)
        || !TIFFReadRGBAImageOriented(tif.get(), image.width, image.height, raster.data(), orientation, 1))
        return std::nullopt;
    image.rgb.resize(raster.size() * 3);
    for (std::size_t i = 0; i < raster.size(); ++i) {
        const std::uint32_t p = raster[i];
        const std::uint32_t a = TIFFGetA(p);
        const std::uint32_t c[3] = { TIFFGetR(p), TIFFGetG(p), TIFFGetB(p) };
        for (std::size_t k = 0; k < 3; ++k)
            image.rgb[3 * i + k] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, c[k] + 255 - a));
    }
    return image;
}

RgbImage applyOrientation(const RgbImage &stored, int tag)
{
    // Tags 5 to 8 transpose the picture, so width and height swap.
    const bool swap = tag >= 5;
    RgbImage out;
    out.width = swap ? stored.height : stored.width;
    out.height = swap ? stored.width : stored.height;
    out.rgb.resize(stored.rgb.size());
    const std::uint32_t w = stored.width;
    const std::uint32_t h = stored.height;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // Row 0 / column 0 of the stored data lie on these sides of the picture.
            std::uint32_t ox = x;
            std::uint32_t oy = y;
            switch (tag) {
            case 2:
                ox = w - 1 - x;
                break; // top, right
            case 3:
                ox = w - 1 - x;
                oy = h - 1 - y;
                break; // bottom, right
            case 4:
                oy = h - 1 - y;
                break; // bottom, left
            case 5:
                ox = y;
                oy = x;
                break; // left, top
            case 6:
                // For tag 6 a stored 4 x 2 picture becomes 2 x 4, and stored (0, 0) lands at (1,
                // 0), the top right.
                ox = h - 1 - y;
                oy = x;
                break; // right, top
            case 7:
                ox = h - 1 - y;
                oy = w - 1 - x;
                break; // right, bottom
            case 8:
                ox = y;
                oy = w - 1 - x;
                break; // left, bottom
            // Tag 1 keeps each pixel where it is.
            default:
                break;
            }
            const std::uint8_t *from = stored.at(x, y);
            std::uint8_t *to = out.at(ox, oy);
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
    return out;
}

int maxDifference(const RgbImage &a, const RgbImage &b)
{
    // 256 is above any real channel difference, so a size mismatch fails any tolerance.
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return 256;
    int worst = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i)
        worst = std::max(worst, std::abs(int { a.rgb[i] } - int { b.rgb[i] }));
    return worst;
}

std::string firstDifference(const RgbImage &a, const RgbImage &b, int tolerance)
{
    if (a.width != b.width || a.height != b.height)
        return "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " vs "
            + std::to_string(b.width) + "x" + std::to_string(b.height);
    for (std::uint32_t y = 0; y < a.height; ++y) {
        for (std::uint32_t x = 0; x < a.width; ++x) {
            const std::uint8_t *p = a.at(x, y);
            const std::uint8_t *q = b.at(x, y);
            for (int c = 0; c < 3; ++c) {
                // Pixels are scanned row by row, so the one reported is the topmost, then
                // leftmost, with any channel beyond the tolerance; all three channels of both
                // pictures are printed.
                if (std::abs(int { p[c] } - int { q[c] }) > tolerance)
                    return "pixel (" + std::to_string(x) + "," + std::to_string(y)
                        + "): " + std::to_string(p[0]) + "," + std::to_string(p[1]) + ","
                        + std::to_string(p[2]) + " vs " + std::to_string(q[0]) + "," + std::to_string(q[1])
                        + "," + std::to_string(q[2]);
            }
        }
    }
    // Empty means no pixel exceeds the tolerance.
    return {};
}

} // namespace wfctest
