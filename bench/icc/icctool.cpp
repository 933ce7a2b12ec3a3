// SPDX-License-Identifier: MIT
// icctool: the colour-management bench's helper, built by bench/icc/run.py with g++, libtiff
// and Little CMS (and the tests' generated picture, tests/tools/support/testpicture.cpp).
//
//   icctool generate <width> <height> <out.rgb>
//       a generated picture (every hue at falling saturation and value, a grey ramp) as raw
//       8-bit sRGB
//   icctool make <in.rgb> <width> <height> <profile.icc|gray22> <bits> <out.tif> [plain]
//       the picture in the profile's colour space (relative colorimetric, black-point
//       compensation) as an LZW TIFF, the profile embedded unless "plain" is given
//   icctool exact <page.tif> <out.tif>
//       the page in sRGB by Little CMS's exact (unoptimised) transform from its embedded profile
//   icctool delta <reference> <image>...
//       for each image: the CIEDE2000 difference from the reference, mean and 99th percentile,
//       one line "mean p99" each; images are TIFF (any kind libtiff's RGBA reader takes) or BMP
#include "testpicture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <lcms2.h>
#include <string>
#include <tiffio.h>
#include <vector>

namespace {

// Interleaved 8-bit RGB, top row first; readBmp, readTiff and exact all fill this same layout.
struct Picture
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb;
};

// Reads the whole file into memory; a file that cannot be opened yields an empty vector, which the
// callers' size checks then reject.
std::vector<std::uint8_t> readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// Reads the little-endian header fields: pixel offset at byte 10, info header size at 14, width at
// 18, height at 22, bit count at 28 and compression at 30. The colour table follows the info
// header at 14+header, four bytes per entry.
bool readBmp(const std::string &path, Picture &out)
{
    const std::vector<std::uint8_t> d = readAll(path);
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M')
        return false;
    // Little-endian read: bytes 36 00 00 00 give 54.
    const auto u32 = [&](std::size_t o) {
        return std::uint32_t { d[o] } | std::uint32_t { d[o + 1] } << 8 | std::uint32_t { d[o + 2] } << 16
            | std::uint32_t { d[o + 3] } << 24;
    };
    const std::uint32_t offset = u32(10);
    const std::uint32_t header = u32(14);
    const auto width = static_cast<std::int32_t>(u32(18));
    // A negative height means the rows are stored top-down, a positive one bottom-up; the row
    // selection below handles both.
    const auto height = static_cast<std::int32_t>(u32(22));
    const unsigned bits = d[28] | d[29] << 8;
    if (u32(30) != 0 && u32(30) != 3) // BI_RGB, or BI_BITFIELDS with the usual masks
        return false;
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(std::abs(height));
    // Rows are padded to 4 bytes: width 3 at 24 bits is 72 bits, giving (72+31)/32*4 = 12 bytes.
    const std::size_t rowBytes = (std::size_t { out.width } * bits + 31) / 32 * 4;
    const std::uint8_t *palette = d.data() + 14 + header;
    out.rgb.assign(std::size_t { out.width } * out.height * 3, 0);
    // Rejects files whose pixel rows would extend past the end of the data.
    if (offset + rowBytes * out.height > d.size())
        return false;
    for (std::uint32_t y = 0; y < out.height; ++y) {
        const std::uint8_t *row = d.data() + offset + rowBytes * (height < 0 ? y : out.height - 1 - y);
        for (std::uint32_t x = 0; x < out.width; ++x) {
            std::uint8_t *px = out.rgb.data() + 3 * (std::size_t { y } * out.width + x);
            if (bits == 24 || bits == 32) {
                // 24- and 32-bit pixels are stored B,G,R (plus an unused fourth byte at 32 bits)
                // and are reordered to R,G,B.
                const std::uint8_t *p = row + x * (bits / 8);
                px[0] = p[2];
                px[1] = p[1];
                px[2] = p[0];
                continue;
            }
            unsigned index = 0;
            // 8-bit: one index per byte. 4-bit: the left pixel sits in the high nibble (even x
            // shifts by 4). The else branch reads one bit per pixel, most significant bit first.
            if (bits == 8)
                index = row[x];
            else if (bits == 4)
                index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
            else
                index = (row[x / 8] >> (7 - x % 8)) & 1;
            // Colour-table entries are B,G,R order as well.
            px[0] = palette[4 * index + 2];
            px[1] = palette[4 * index + 1];
            px[2] = palette[4 * index];
        }
    }
    return true;
}

// libtiff's RGBA reader converts any layout it supports into packed pixels, oriented so that row 0
// is the top row.
bool readTiff(const std::string &path, Picture &out)
{
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return false;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &out.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &out.height);
    std::vector<std::uint32_t> raster(std::size_t { out.width } * out.height);
    const bool ok
        = TIFFReadRGBAImageOriented(tif, out.width, out.height, raster.data(), ORIENTATION_TOPLEFT, 0);
    // The raster already holds every pixel, so the file is closed before unpacking.
    TIFFClose(tif);
    out.rgb.resize(raster.size() * 3);
    for (std::size_t i = 0; i < raster.size(); ++i) {
        out.rgb[3 * i] = static_cast<std::uint8_t>(TIFFGetR(raster[i]));
        out.rgb[3 * i + 1] = static_cast<std::uint8_t>(TIFFGetG(raster[i]));
        out.rgb[3 * i + 2] = static_cast<std::uint8_t>(TIFFGetB(raster[i]));
    }
    // The pixels are unpacked even on failure, but a false result makes the callers treat the
    // picture as unreadable.
    return ok;
}

bool readPicture(const std::string &path, Picture &out)
{
    // The suffix test is case-sensitive: ".BMP" goes to the TIFF reader.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".bmp") == 0)
        return readBmp(path, out);
    return readTiff(path, out);
}

// Writes uncompressed 8-bit RGB in a single strip and stops at the first scanline that fails. The
// const_cast is there because TIFFWriteScanline takes a non-const buffer.
bool writeRgbTiff(const std::string &path, const Picture &picture)
{
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, picture.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, picture.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, picture.height);
    bool ok = true;
    for (std::uint32_t y = 0; y < picture.height && ok; ++y)
        ok = TIFFWriteScanline(tif,
                 const_cast<std::uint8_t *>(picture.rgb.data()) + 3 * std::size_t { y } * picture.width, y, 0)
            >= 0;
    TIFFClose(tif);
    return ok;
}

int generate(std::uint32_t width, std::uint32_t height, const std::string &out)
{
    // The colour tests' picture, so that the bench and the tests measure the same colours.
    const std::vector<std::uint8_t> rgb = wfctest::testPicture(width, height).rgb;
    // Raw bytes with no header, so make must be given the same width and height again.
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char *>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    return 0;
}

// "gray22" builds a grey profile with a D50 white point and a 2.2 gamma curve; any other name is
// read as an ICC file. In both cases bytes receives the serialised profile so make can embed it.
cmsHPROFILE openProfile(const std::string &name, std::vector<std::uint8_t> &bytes)
{
    if (name == "gray22") {
        cmsToneCurve *curve = cmsBuildGamma(nullptr, 2.2);
        cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        cmsFreeToneCurve(curve);
        cmsUInt32Number size = 0;
        // The first call, with a null buffer, only reports the size; the second fills the buffer.
        cmsSaveProfileToMem(grey, nullptr, &size);
        bytes.resize(size);
        cmsSaveProfileToMem(grey, bytes.data(), &size);
        return grey;
    }
    bytes = readAll(name);
    return cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
}

// Converts raw sRGB into the target profile's space one row at a time and writes the rows as an
// LZW TIFF.
int make(const std::string &in, std::uint32_t width, std::uint32_t height, const std::string &profileName,
    unsigned bits, const std::string &out, bool plain)
{
    const std::vector<std::uint8_t> rgb = readAll(in);
    std::vector<std::uint8_t> icc;
    cmsHPROFILE profile = openProfile(profileName, icc);
    // The raw file must be exactly width*height*3 bytes: 4x2 needs 24.
    if (!profile || rgb.size() != std::size_t { width } * height * 3)
        return 1;
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    const int channels = static_cast<int>(cmsChannelsOf(space));
    // Bytes per sample from bits: 8 gives 1, 16 gives 2.
    const cmsUInt32Number bytes = bits / 8;
    // The output pixel format follows the profile's colour space: grey, CMYK, or RGB for anything
    // else.
    const int pt = space == cmsSigGrayData ? PT_GRAY : space == cmsSigCmykData ? PT_CMYK : PT_RGB;
    const cmsUInt32Number format = COLORSPACE_SH(pt) | CHANNELS_SH(channels) | BYTES_SH(bytes);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(srgb, TYPE_RGB_8, profile, format,
        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE);
    if (!transform)
        return 1;
    TIFF *tif = TIFFOpen(out.c_str(), "w");
    if (!tif)
        return 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
    // Photometric follows the channel count: 1 is min-is-black grey, 4 is separated (CMYK),
    // anything else RGB.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
        channels == 1       ? PHOTOMETRIC_MINISBLACK
            : channels == 4 ? PHOTOMETRIC_SEPARATED
                            : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Predictor 2 is horizontal differencing, which helps LZW on smooth pictures.
    TIFFSetField(tif, TIFFTAG_PREDICTOR, 2);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    // The ICC tag takes a byte count, then a pointer; icc holds the bytes openProfile produced.
    if (!plain)
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(icc.size()), icc.data());
    std::vector<std::uint8_t> row(std::size_t { width } * channels * bytes);
    bool ok = true;
    for (std::uint32_t y = 0; y < height && ok; ++y) {
        // Transforms one row of width pixels from packed sRGB into the row buffer, in the output
        // format.
        cmsDoTransform(transform, rgb.data() + 3 * std::size_t { y } * width, row.data(), width);
        ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    }
    TIFFClose(tif);
    return ok ? 0 : 1;
}

// Converts a page to sRGB through its embedded profile and writes the result as plain RGB TIFF; a
// page without a profile exits 1.
int exact(const std::string &in, const std::string &out)
{
    TIFF *tif = TIFFOpen(in.c_str(), "r");
    if (!tif)
        return 1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 8;
    std::uint16_t channels = 1;
    std::uint32_t size = 0;
    void *icc = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &channels);
    if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &icc))
        return 1;
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc, size);
    // The input layout is chosen from the sample count (1 grey, 4 CMYK, otherwise RGB), and bits/8
    // gives the bytes per sample.
    const int pt = channels == 1 ? PT_GRAY : channels == 4 ? PT_CMYK : PT_RGB;
    const cmsUInt32Number format = COLORSPACE_SH(pt) | CHANNELS_SH(channels) | BYTES_SH(bits / 8);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(profile, format, srgb, TYPE_RGB_8,
        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE);
    if (!transform)
        return 1;
    Picture picture { width, height, std::vector<std::uint8_t>(std::size_t { width } * height * 3) };
    // Sized by libtiff to one full decoded scanline.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
    for (std::uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
            return 1;
        cmsDoTransform(transform, row.data(), picture.rgb.data() + 3 * std::size_t { y } * width, width);
    }
    TIFFClose(tif);
    return writeRgbTiff(out, picture) ? 0 : 1;
}

// Converts the reference to Lab once, then each image, and takes per-pixel CIEDE2000 with unit
// weights; the mean comes from the sum and the 99th percentile from the sorted differences.
int delta(const std::string &reference, const std::vector<std::string> &images)
{
    Picture ref;
    if (!readPicture(reference, ref)) {
        std::fprintf(stderr, "icctool: cannot read %s\n", reference.c_str());
        return 1;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab
        = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    const std::size_t pixels = std::size_t { ref.width } * ref.height;
    std::vector<cmsCIELab> refLab(pixels);
    cmsDoTransform(toLab, ref.rgb.data(), refLab.data(), static_cast<cmsUInt32Number>(pixels));
    for (const std::string &path : images) {
        Picture image;
        // An unreadable or mismatched image still prints a line, "nan nan", so the output keeps
        // one line per image in argument order.
        if (!readPicture(path, image) || image.width != ref.width || image.height != ref.height) {
            std::printf("nan nan\n");
            continue;
        }
        std::vector<cmsCIELab> imageLab(pixels);
        cmsDoTransform(toLab, image.rgb.data(), imageLab.data(), static_cast<cmsUInt32Number>(pixels));
        std::vector<double> d(pixels);
        double sum = 0;
        for (std::size_t i = 0; i < pixels; ++i) {
            d[i] = cmsCIE2000DeltaE(&refLab[i], &imageLab[i], 1, 1, 1);
            sum += d[i];
        }
        std::sort(d.begin(), d.end());
        // Percentile index pixels*99/100: with 10000 pixels this is element 9900 of the ascending
        // list.
        std::printf("%.3f %.3f\n", sum / static_cast<double>(pixels), d[pixels * 99 / 100]);
    }
    // Exits 0 even when some images printed "nan nan".
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // A null handler silences libtiff warnings, so they do not clutter the output the bench reads.
    TIFFSetWarningHandler(nullptr);
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Dispatches on the argument count and the command word; std::stoul throws on a non-numeric
    // size.
    if (args.size() == 4 && args[0] == "generate")
        return generate(static_cast<std::uint32_t>(std::stoul(args[1])),
            static_cast<std::uint32_t>(std::stoul(args[2])), args[3]);
    if ((args.size() == 7 || args.size() == 8) && args[0] == "make")
        return make(args[1], static_cast<std::uint32_t>(std::stoul(args[2])),
            static_cast<std::uint32_t>(std::stoul(args[3])), args[4],
            static_cast<unsigned>(std::stoul(args[5])), args[6], args.size() == 8 && args[7] == "plain");
    if (args.size() == 3 && args[0] == "exact")
        return exact(args[1], args[2]);
    if (args.size() >= 3 && args[0] == "delta")
        return delta(args[1], { args.begin() + 2, args.end() });
    std::fprintf(stderr, "usage: see the comment at the top of bench/icc/icctool.cpp\n");
    return 2;
}
