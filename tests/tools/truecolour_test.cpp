// SPDX-License-Identifier: MIT
// Differential and golden checks of -truecolors: every TIFF flavour we decode is generated with
// libtiff, converted by the real binary, and compared with libtiff's own RGBA decode of the
// same page wherever libtiff can decode it, and with the colours the samples stand for.
#include "bmpfile.h"
#include "rgbimage.h"
#include "scratchdir.h"
#include "tifffixture.h"
#include "toolrunner.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <tiffio.h>

using namespace wfctest;

namespace {

using Rgb = std::array<int, 3>;
// The colour stored pixel (x, y) must become.
using ExpectedFunction = std::function<Rgb(std::uint32_t x, std::uint32_t y)>;

// One case of the parameterised test: how to write the page, what goes in each sample, and the
// references the converted bitmap is held to.
struct Flavour
{
    std::string name;
    TiffSpec spec;
    // Called with (x, y, sample index) for each stored sample. The same function feeds the TIFF
    // writer and the expected colours, so the two cannot drift apart.
    SampleFunction samples;
    ExpectedFunction expected; // empty: libtiff's decode alone is the reference
    int tolerance = 0; // allowed channel difference (16-bit samples round; libtiff truncates)
    // When false, the flavour is checked against expected alone.
    bool libtiff = true; // libtiff's RGBA decode must succeed and match
};

// Largest value a sample of this depth can hold; 4 bits gives 15. bits must stay below 64 for the
// shift.
std::uint64_t maxValue(unsigned bits)
{
    return (std::uint64_t { 1 } << bits) - 1;
}

// Scales a sample to 0..255 and rounds to nearest by adding half of max before dividing. For 2
// bits, max is 3: value 1 gives (255 + 1) / 3 = 85, value 2 gives (510 + 1) / 3 = 170. 0 and max
// map exactly to 0 and 255.
int level(std::uint64_t value, unsigned bits)
{
    const std::uint64_t max = maxValue(bits);
    return static_cast<int>((value * 255 + max / 2) / max);
}

// Lossless flavours use a busy pattern; each sample gets its own mix of x and y.
SampleFunction pattern(unsigned bits)
{
    // The sample index is mixed into the hash so the channels of one pixel differ. Multiply and
    // xor-shift rounds spread neighbouring pixels apart. The final mask keeps only the low bits,
    // so for depths up to 32 every value lies in 0..maxValue(bits).
    return [bits](std::uint32_t x, std::uint32_t y, int s) {
        std::uint32_t h = x * 0x9e3779b1u + y * 0x85ebca77u + static_cast<std::uint32_t>(s) * 0xc2b2ae3du;
        h ^= h >> 15;
        h *= 0x2c1b3c6du;
        h ^= h >> 12;
        return std::uint64_t { h } & maxValue(bits);
    };
}

// Expected grey comes from sample 0 scaled by level() and inverted for min-is-white pages. A 4-bit
// sample of 5 gives (1275 + 7) / 15 = 85, or 170 when minIsWhite.
ExpectedFunction greyOf(const SampleFunction &f, unsigned bits, bool minIsWhite = false)
{
    // The capture by copy keeps f alive after the caller's function object is gone.
    return [=](std::uint32_t x, std::uint32_t y) {
        const int l = level(f(x, y, 0), bits);
        const int g = minIsWhite ? 255 - l : l;
        return Rgb { g, g, g };
    };
}

// Each of the first three samples is scaled on its own; alpha or further samples are ignored.
ExpectedFunction rgbOf(const SampleFunction &f, unsigned bits)
{
    return [=](std::uint32_t x, std::uint32_t y) {
        return Rgb { level(f(x, y, 0), bits), level(f(x, y, 1), bits), level(f(x, y, 2), bits) };
    };
}

// A one-sample page; everything but depth, sample count and photometric keeps TiffSpec's defaults.
TiffSpec grey(unsigned bits, std::uint16_t photometric = PHOTOMETRIC_MINISBLACK)
{
    TiffSpec s;
    s.bitsPerSample = static_cast<std::uint16_t>(bits);
    s.samplesPerPixel = 1;
    s.photometric = photometric;
    return s;
}

// Only the depth is set; the rest of the page is TiffSpec's default.
TiffSpec rgb(unsigned bits = 8)
{
    TiffSpec s;
    s.bitsPerSample = static_cast<std::uint16_t>(bits);
    return s;
}

// A lossless flavour checked against both references. One sample per pixel is read as grey,
// inverted for min-is-white; anything else is read as RGB from the first three samples.
Flavour plain(std::string name, TiffSpec spec, int tolerance = 0)
{
    const unsigned bits = spec.bitsPerSample;
    const SampleFunction f = pattern(bits);
    ExpectedFunction expected = spec.samplesPerPixel == 1
        ? greyOf(f, bits, spec.photometric == PHOTOMETRIC_MINISWHITE)
        : rgbOf(f, bits);
    return { std::move(name), spec, f, expected, tolerance, true };
}

// Drops the libtiff comparison, so only the sample arithmetic judges the output.
Flavour onlyExpected(Flavour flavour)
{
    flavour.libtiff = false;
    return flavour;
}

// Builds a TIFF colormap: n red, then n green, then n blue 16-bit entries, with n = 2^bits. Red
// permutes the indices by i * 37 mod n (37 is odd, so every value appears once). Green falls from
// 65535 at index 0 to 0 at n - 1. Blue cycles over seven levels from i * 11 mod 7. For bits = 1,
// red is 0 then 65535.
std::vector<std::uint16_t> colormap(unsigned bits)
{
    const std::size_t n = std::size_t { 1 } << bits;
    std::vector<std::uint16_t> map(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
        map[i] = static_cast<std::uint16_t>((i * 37 % n) * 65535 / (n - 1));
        map[n + i] = static_cast<std::uint16_t>(65535 - i * 65535 / (n - 1));
        map[2 * n + i] = static_cast<std::uint16_t>((i * 11 % 7) * 9362);
    }
    return map;
}

// The pattern is masked to bits, so each sample is a valid index below n. The expected colour
// looks the sample up and narrows each 16-bit entry by (v + 128) / 257: 65535 gives 255, 32896
// gives 128. libtiff is compared only for indices of 8 bits or fewer; 16-bit palettes rely on the
// lookup.
Flavour palette(unsigned bits)
{
    TiffSpec s = grey(bits, PHOTOMETRIC_PALETTE);
    s.colormap = colormap(bits);
    const SampleFunction f = pattern(bits);
    const std::vector<std::uint16_t> map = s.colormap;
    const std::size_t n = map.size() / 3;
    auto expected = [=](std::uint32_t x, std::uint32_t y) {
        const std::uint64_t i = f(x, y, 0);
        auto c = [](std::uint16_t v) { return static_cast<int>((v + 128u) / 257u); };
        return Rgb { c(map[i]), c(map[n + i]), c(map[2 * n + i]) };
    };
    return { "palette" + std::to_string(bits), s, f, expected, 1, bits <= 8 };
}

// Appends one alpha sample after the colour samples. The expected colour is composited onto white
// as premultiplied + 255 - a, capped at 255. For unassociated 8-bit v = 200 and a = 128: (25600 +
// 127) / 255 = 100, then 100 + 127 = 227.
Flavour withAlpha(std::string name, TiffSpec s, std::uint16_t kind, bool libtiff)
{
    const unsigned bits = s.bitsPerSample;
    const int colours = s.samplesPerPixel;
    s.samplesPerPixel = static_cast<std::uint16_t>(colours + 1);
    s.extraSamples = { kind };
    const SampleFunction base = pattern(bits);
    // Associated colour may not exceed its alpha.
    SampleFunction f = [=](std::uint32_t x, std::uint32_t y, int c) {
        // Alpha always comes from pattern sample 3, whatever the colour count. Every column with x
        // % 3 == 0 is forced fully opaque.
        const std::uint64_t alpha = base(x, y, 3) | (x % 3 == 0 ? maxValue(bits) : 0);
        if (c == colours)
            return alpha;
        const std::uint64_t v = base(x, y, c);
        // Scaling by alpha / max keeps an associated colour at or below its alpha.
        return kind == EXTRASAMPLE_ASSOCALPHA ? v * alpha / maxValue(bits) : v;
    };
    auto expected = [=](std::uint32_t x, std::uint32_t y) {
        const int a = level(f(x, y, colours), bits);
        Rgb out {};
        for (int c = 0; c < 3; ++c) {
            // A grey page has one colour sample, so all three output channels read sample 0.
            const int v = level(f(x, y, colours == 1 ? 0 : c), bits);
            const int premultiplied = kind == EXTRASAMPLE_ASSOCALPHA ? v : (v * a + 127) / 255;
            out[static_cast<std::size_t>(c)] = std::min(255, premultiplied + 255 - a);
        }
        return out;
    };
    return { std::move(name), s, f, expected, bits == 16 ? 1 : 0, libtiff };
}

// The expected colour inverts the inks. First k = 255 - level(K), then each channel is k * (255 -
// level(ink)) / 255, truncated. No ink gives 255 * 255 / 255 = 255 (white); full black ink gives k
// = 0. libtiff is compared only for the 8-bit pages.
Flavour cmyk(unsigned bits, bool separate)
{
    TiffSpec s = rgb(bits);
    s.photometric = PHOTOMETRIC_SEPARATED;
    s.samplesPerPixel = 4;
    s.inkSet = INKSET_CMYK;
    s.separate = separate;
    const SampleFunction f = pattern(bits);
    auto expected = [=](std::uint32_t x, std::uint32_t y) {
        const int k = 255 - level(f(x, y, 3), bits);
        Rgb out {};
        for (int c = 0; c < 3; ++c)
            out[static_cast<std::size_t>(c)] = k * (255 - level(f(x, y, c), bits)) / 255;
        return out;
    };
    return { "cmyk" + std::to_string(bits) + (separate ? "_planar" : ""), s, f, expected, 0, bits == 8 };
}

// Floating-point pages: values within 0..1 map directly, others are stretched to their range.
Flavour floating(unsigned bits, double low, double high)
{
    TiffSpec s = grey(bits);
    s.sampleFormat = SAMPLEFORMAT_IEEEFP;
    s.height = 9;
    // Values step through 37 evenly spaced levels from low to high as (x + 5y) mod 37 runs 0..36.
    // The page is 9 rows tall.
    auto value
        = [=](std::uint32_t x, std::uint32_t y) { return low + (high - low) * ((x + y * 5) % 37) / 36.0; };
    SampleFunction f = [=](std::uint32_t x, std::uint32_t y, int) { return floatBits(value(x, y), bits); };
    const bool unit = low >= 0 && high <= 1;
    // With low -3 and high 5, a value of 1 stretches to (1 + 3) / 8 = 0.5, and lround(127.5) gives
    // 128. A unit page holding 0.5 also gives 128.
    auto expected = [=](std::uint32_t x, std::uint32_t y) {
        const double v = unit ? value(x, y) : (value(x, y) - low) / (high - low);
        const int g = static_cast<int>(std::lround(v * 255));
        return Rgb { g, g, g };
    };
    return { "float" + std::to_string(bits) + (unit ? "_unit" : "_stretched"), s, f, expected, 1, false };
}

// A 16-bit scan kept in 32-bit signed samples: stretched from its lowest to highest value
// (here -1000 and 1000, both present), where the full 32-bit range would show plain grey.
Flavour signed32()
{
    TiffSpec s = grey(32);
    s.sampleFormat = SAMPLEFORMAT_INT;
    // Values run from -1000 to 1000 in steps of 2 as (37x + y) mod 1001 runs 0..1000.
    auto value
        = [](std::uint32_t x, std::uint32_t y) { return -1000 + static_cast<int>((x * 37 + y) % 1001) * 2; };
    // A negative value is stored as its 32-bit two's-complement pattern, widened without sign
    // extension.
    SampleFunction f = [=](std::uint32_t x, std::uint32_t y, int) {
        return std::uint64_t { static_cast<std::uint32_t>(value(x, y)) };
    };
    auto expected = [=](std::uint32_t x, std::uint32_t y) {
        // -1000 maps to 0, 0 to lround(127.5) = 128, and 1000 to 255.
        const int g = static_cast<int>(std::lround((value(x, y) + 1000) * 255.0 / 2000.0));
        return Rgb { g, g, g };
    };
    return { "int32_stretched", s, f, expected, 1, false };
}

// Starts from a lossless flavour so both references apply, then sets the orientation tag. Bilevel
// pages are G4-compressed min-is-white; the others are 8-bit RGB.
Flavour orientation(int tag, bool bilevel)
{
    Flavour f = bilevel ? plain("", grey(1, PHOTOMETRIC_MINISWHITE)) : plain("", rgb());
    if (bilevel)
        f.spec.compression = COMPRESSION_CCITTFAX4;
    f.spec.orientation = static_cast<std::uint16_t>(tag);
    f.name = std::string(bilevel ? "g4" : "rgb") + "_orientation" + std::to_string(tag);
    return f;
}

// Every flavour the suite runs. Names become test names, so each must be unique.
std::vector<Flavour> flavours()
{
    std::vector<Flavour> list;
    auto add = [&](Flavour f) { list.push_back(std::move(f)); };
    // Copies the spec, lets the lambda change the copy, and returns it, so a variant fits in one
    // add() expression.
    auto with = [](TiffSpec s, auto change) {
        change(s);
        return s;
    };

    // RGB: the codecs, layouts and byte orders a scanner or editor writes.
    add(plain("rgb8", rgb()));
    // In libtiff's open-mode letters, "b" asks for big-endian byte order and "8" (below) for
    // BigTIFF.
    add(plain("rgb8_lzw_predictor_bigendian", with(rgb(), [](TiffSpec &s) {
        s.compression = COMPRESSION_LZW;
        s.predictor = PREDICTOR_HORIZONTAL;
        s.mode = "wb";
    })));
    add(plain("rgb8_planar_deflate", with(rgb(), [](TiffSpec &s) {
        s.separate = true;
        s.compression = COMPRESSION_ADOBE_DEFLATE;
    })));
    add(plain("rgb8_tiled", with(rgb(), [](TiffSpec &s) {
        s.tileWidth = 16;
        s.tileHeight = 16;
    })));
    // Non-square tiles, 16 wide and 32 tall, each plane tiled separately.
    add(plain("rgb8_tiled_planar_packbits", with(rgb(), [](TiffSpec &s) {
        s.tileWidth = 16;
        s.tileHeight = 32;
        s.separate = true;
        s.compression = COMPRESSION_PACKBITS;
    })));
    add(plain("rgb8_bigtiff", with(rgb(), [](TiffSpec &s) { s.mode = "w8"; })));
    add(plain("rgb16", rgb(16)));
    add(plain("rgb16_bigendian_planar", with(rgb(16), [](TiffSpec &s) {
        s.mode = "wb";
        s.separate = true;
    })));
    // libtiff's RGBA decode does not cover these depths, so the sample arithmetic is the only
    // reference.
    add(onlyExpected(plain("rgb2", rgb(2))));
    add(onlyExpected(plain("rgb12_bigendian", with(rgb(12), [](TiffSpec &s) { s.mode = "wb"; }))));

    // Bilevel: both photometrics, bit order reversed, the fax codecs.
    add(plain("bilevel_minisblack", grey(1)));
    add(plain("bilevel_miniswhite_packbits",
        with(grey(1, PHOTOMETRIC_MINISWHITE), [](TiffSpec &s) { s.compression = COMPRESSION_PACKBITS; })));
    add(plain("bilevel_fillorder2", with(grey(1, PHOTOMETRIC_MINISWHITE), [](TiffSpec &s) {
        s.fillOrder = FILLORDER_LSB2MSB;
        s.compression = COMPRESSION_CCITTFAX4;
    })));
    add(plain("bilevel_g3_1d",
        with(grey(1, PHOTOMETRIC_MINISWHITE), [](TiffSpec &s) { s.compression = COMPRESSION_CCITTFAX3; })));
    add(plain("bilevel_g3_2d", with(grey(1, PHOTOMETRIC_MINISWHITE), [](TiffSpec &s) {
        s.compression = COMPRESSION_CCITTFAX3;
        s.group3Options = GROUP3OPT_2DENCODING;
    })));
    add(plain("bilevel_g4_tiled", with(grey(1, PHOTOMETRIC_MINISBLACK), [](TiffSpec &s) {
        s.compression = COMPRESSION_CCITTFAX4;
        s.tileWidth = 16;
        s.tileHeight = 16;
    })));

    // Grey of every depth: libtiff reads 2, 4, 8 and 16 bits; the odd depths only we do.
    for (unsigned bits : { 2u, 4u, 8u })
        add(plain("grey" + std::to_string(bits), grey(bits)));
    add(plain("grey4_miniswhite", grey(4, PHOTOMETRIC_MINISWHITE)));
    add(plain("grey16", grey(16), 1));
    for (unsigned bits : { 3u, 5u, 6u, 7u, 10u, 12u, 14u })
        add(onlyExpected(plain("grey" + std::to_string(bits), grey(bits))));
    add(onlyExpected(plain("grey12_miniswhite_tiled", with(grey(12, PHOTOMETRIC_MINISWHITE), [](TiffSpec &s) {
        s.tileWidth = 16;
        s.tileHeight = 16;
    }))));

    // Palettes of every depth, including 16-bit indices.
    for (unsigned bits : { 1u, 2u, 4u, 8u, 16u })
        add(palette(bits));

    // Signed integers up to 16 bits read as their bit pattern, as libtiff does.
    add(plain("int8", with(grey(8), [](TiffSpec &s) { s.sampleFormat = SAMPLEFORMAT_INT; })));
    // Same rounding allowance as grey16.
    add(plain("int16", with(grey(16), [](TiffSpec &s) { s.sampleFormat = SAMPLEFORMAT_INT; }), 1));
    // Unit-range floats at 32 and 16 bits, a stretched 64-bit range, and a range crossing zero.
    add(floating(32, 0.0, 1.0));
    add(floating(16, 0.0, 1.0));
    add(floating(64, 10.0, 20.0));
    add(floating(32, -3.0, 5.0));
    add(signed32());

    // Inks, CIE L*a*b*, YCbCr.
    add(cmyk(8, false));
    add(cmyk(8, true));
    add(cmyk(16, false));
    TiffSpec lab = rgb();
    lab.photometric = PHOTOMETRIC_CIELAB;
    // No expected colours are worked out for Lab or YCbCr; libtiff's decode is the only reference.
    add({ "lab8", lab, pattern(8), {}, 0, true });
    TiffSpec ycbcr = rgb();
    ycbcr.photometric = PHOTOMETRIC_YCBCR;
    add({ "ycbcr_1x1", ycbcr, pattern(8), {}, 0, true });
    // A strip height of 4 holds whole subsampled blocks for vertical factors 1 and 2.
    for (auto [h, v] : { std::pair { 2, 2 }, std::pair { 2, 1 }, std::pair { 4, 2 } }) {
        TiffSpec s = ycbcr;
        s.subsamplingH = static_cast<std::uint16_t>(h);
        s.subsamplingV = static_cast<std::uint16_t>(v);
        s.rowsPerStrip = 4;
        add({ "ycbcr_" + std::to_string(h) + "x" + std::to_string(v), s, pattern(8), {}, 0, true });
    }
    // 16-row strips hold whole JPEG blocks of 2x2 subsampled data (8 rows times factor 2).
    TiffSpec jpeg = ycbcr;
    jpeg.compression = COMPRESSION_JPEG;
    jpeg.subsamplingH = 2;
    jpeg.subsamplingV = 2;
    jpeg.rowsPerStrip = 16;
    // The JPEG flavours have no expected colours. They use this gentle gradient, and the converter
    // must match libtiff's decode of the same compressed data exactly.
    const SampleFunction smooth = [](std::uint32_t x, std::uint32_t y, int s) {
        return std::uint64_t { (x * 5 + y * 3 + static_cast<unsigned>(s) * 60) % 256 };
    };
    add({ "jpeg_ycbcr_2x2", jpeg, smooth, {}, 0, true });
    TiffSpec jpegRgb = rgb();
    jpegRgb.compression = COMPRESSION_JPEG;
    jpegRgb.rowsPerStrip = 16;
    add({ "jpeg_rgb", jpegRgb, smooth, {}, 0, true });
    TiffSpec jpegGrey = grey(8);
    jpegGrey.compression = COMPRESSION_JPEG;
    jpegGrey.rowsPerStrip = 16;
    add({ "jpeg_grey", jpegGrey, smooth, {}, 0, true });

    // Alpha, associated and not, composited onto white.
    add(withAlpha("rgba8_associated", rgb(), EXTRASAMPLE_ASSOCALPHA, true));
    add(withAlpha("rgba8_unassociated", rgb(), EXTRASAMPLE_UNASSALPHA, true));
    add(withAlpha("rgba16_unassociated", rgb(16), EXTRASAMPLE_UNASSALPHA, true));
    add(withAlpha("rgba8_planar_associated", with(rgb(), [](TiffSpec &s) { s.separate = true; }),
        EXTRASAMPLE_ASSOCALPHA, true));
    add(withAlpha("greya8_associated", grey(8), EXTRASAMPLE_ASSOCALPHA, true));
    // libtiff hands grey with unassociated alpha back unpremultiplied; only the arithmetic decides.
    add(withAlpha("greya8_unassociated", grey(8), EXTRASAMPLE_UNASSALPHA, false));
    // An unspecified extra sample has no defined meaning, so the flavour just added loses its
    // expected colours and only libtiff is compared.
    add(withAlpha("rgba8_unspecified_extra", rgb(), EXTRASAMPLE_UNSPECIFIED, true));
    list.back().expected = nullptr;

    // Eight orientation tags, each as 8-bit RGB and as G4 bilevel.
    for (int tag = 1; tag <= 8; ++tag) {
        add(orientation(tag, false));
        add(orientation(tag, true));
    }
    return list;
}

// gtest calls this to show the parameter by its name in messages instead of dumping its bytes.
void PrintTo(const Flavour &flavour, std::ostream *out)
{
    *out << flavour.name;
}

class TrueColour : public testing::TestWithParam<Flavour>
{
};

// Writes the fixture, converts it with -truecolors, and reads <name>.bmp from the same scratch
// folder.
TEST_P(TrueColour, MatchesLibtiffAndTheSamples)
{
    const Flavour &flavour = GetParam();
    ScratchDir dir;
    const std::string tif = dir.file(flavour.name + ".tif");
    ASSERT_TRUE(writeTiff(tif, flavour.spec, flavour.samples));

    const ToolResult result = runConverter({ "-out", "bmp", "-truecolors", tif });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const BmpFile bmp = readBmp(dir.file(flavour.name + ".bmp"));
    ASSERT_TRUE(bmp.error.empty()) << bmp.error;
    EXPECT_EQ(bmp.bitsPerPixel, 24);
    RgbImage ours { static_cast<std::uint32_t>(bmp.width), static_cast<std::uint32_t>(bmp.height), bmp.rgb };
    // An orientation of 0 means the tag is unset and is treated as 1, which leaves the image
    // unchanged.
    const int tag = flavour.spec.orientation ? flavour.spec.orientation : 1;

    // Builds the expected image in stored order, pixel by pixel, then orients it the same way as
    // libtiff's reference.
    if (flavour.expected) {
        RgbImage expected { flavour.spec.width, flavour.spec.height, {} };
        // The std::size_t product keeps width * height * 3 from wrapping in 32 bits.
        expected.rgb.resize(std::size_t { expected.width } * expected.height * 3);
        for (std::uint32_t y = 0; y < expected.height; ++y) {
            for (std::uint32_t x = 0; x < expected.width; ++x) {
                const Rgb c = flavour.expected(x, y);
                for (int k = 0; k < 3; ++k)
                    expected.at(x, y)[k] = static_cast<std::uint8_t>(c[static_cast<std::size_t>(k)]);
            }
        }
        const RgbImage oriented = applyOrientation(expected, tag);
        // An empty string from firstDifference means every channel is within tolerance.
        EXPECT_EQ(firstDifference(ours, oriented, flavour.tolerance), "") << "against the sample values";
    }
    // libtiff is asked to decode every fixture, but its result is asserted only when
    // flavour.libtiff is set.
    const std::optional<RgbImage> reference = libtiffRgba(tif);
    if (flavour.libtiff) {
        ASSERT_TRUE(reference.has_value()) << "libtiff could not decode the fixture";
        const RgbImage oriented = applyOrientation(*reference, tag);
        EXPECT_EQ(firstDifference(ours, oriented, flavour.tolerance), "") << "against libtiff's RGBA decode";
    }
}

// The name generator reuses Flavour::name, which gtest accepts only when it is unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Flavours, TrueColour, testing::ValuesIn(flavours()),
    [](const testing::TestParamInfo<Flavour> &param) { return param.param.name; });

// 8-bit RGB must come out bit-exact whatever the layout; a multi-page file gives each page.
TEST(TrueColourPages, EachPageOfAMultiPageFile)
{
    // Three pages, 11, 12 and 13 pixels wide, each with its own colour offset p * 50, so a wrong
    // page shows as a size or colour difference.
    ScratchDir dir;
    const std::string tif = dir.file("pages.tif");
    std::vector<TiffPage> pages;
    for (int p = 0; p < 3; ++p) {
        TiffSpec s = rgb();
        s.width = 11 + static_cast<std::uint32_t>(p);
        pages.push_back({ s, [p](std::uint32_t x, std::uint32_t y, int c) {
                             return std::uint64_t { (x * 20 + y + static_cast<unsigned>(c + p * 50)) % 256 };
                         } });
    }
    ASSERT_TRUE(writeTiff(tif, pages));
    // -page counts from 1. Each run overwrites pages.bmp, which is read before the next run, and
    // libtiffRgba gets the same page number.
    for (int p = 1; p <= 3; ++p) {
        const ToolResult result
            = runConverter({ "-out", "bmp", "-truecolors", "-page", std::to_string(p), tif });
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const BmpFile bmp = readBmp(dir.file("pages.bmp"));
        ASSERT_TRUE(bmp.error.empty()) << bmp.error;
        const std::optional<RgbImage> reference = libtiffRgba(tif, p);
        ASSERT_TRUE(reference.has_value());
        RgbImage ours { static_cast<std::uint32_t>(bmp.width), static_cast<std::uint32_t>(bmp.height),
            bmp.rgb };
        EXPECT_EQ(firstDifference(ours, *reference, 0), "") << "page " << p;
    }
}

} // namespace
