// SPDX-License-Identifier: MIT
// The palette and binary modes and the BMP header: pages whose colours fit the palette lose
// nothing, bilevel pages pass through the halftone unchanged, and every header field is what
// the format and the TIFF's resolution say.
#include "bmpfile.h"
#include "rgbimage.h"
#include "scratchdir.h"
#include "tifffixture.h"
#include "toolrunner.h"

#include <gtest/gtest.h>
#include <tiffio.h>

using namespace wfctest;

namespace {

// Returns a sample function that looks random but is fixed by position: x, y and the sample index
// are mixed by multiplies and xor-shifts, then masked to the low `bits` bits, e.g. 0 or 1 for bits
// 1 and 0 to 255 for bits 8.
SampleFunction busy(unsigned bits)
{
    return [bits](std::uint32_t x, std::uint32_t y, int s) {
        std::uint32_t h = x * 0x9e3779b1u + y * 0x85ebca77u + static_cast<std::uint32_t>(s) * 0xc2b2ae3du;
        h ^= h >> 15;
        h *= 0x2c1b3c6du;
        h ^= h >> 12;
        // bits must stay below 64, or the shift is undefined.
        return std::uint64_t { h } & ((std::uint64_t { 1 } << bits) - 1);
    };
}

TiffSpec singleSample(unsigned bits, std::uint16_t photometric)
{
    TiffSpec s;
    s.bitsPerSample = static_cast<std::uint16_t>(bits);
    s.samplesPerPixel = 1;
    s.photometric = photometric;
    return s;
}

// Builds a TIFF colour map of 2^bits entries per channel, stored as all reds, then all greens,
// then all blues, hence 3 * n values.
std::vector<std::uint16_t> randomColormap(unsigned bits)
{
    const std::size_t n = std::size_t { 1 } << bits;
    std::vector<std::uint16_t> map(3 * n);
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = static_cast<std::uint16_t>((i * 40503u % 256) * 257);
    return map;
}

// The casts assume the BMP's width and height are positive.
RgbImage imageOf(const BmpFile &bmp)
{
    return { static_cast<std::uint32_t>(bmp.width), static_cast<std::uint32_t>(bmp.height), bmp.rgb };
}

struct Exactness
{
    std::string name;
    TiffSpec spec;
    std::vector<std::string> mode;
    // Follows the palette size asked for, not the input depth: a 2-bit page at -colors 16 gives 4.
    unsigned bmpBits;
};

void PrintTo(const Exactness &c, std::ostream *out)
{
    *out << c.name;
}

class PaletteExactness : public testing::TestWithParam<Exactness>
{
};

// A page with no more colours than the palette holds comes out pixel for pixel as libtiff
// decodes it, at the depth the palette size asks for.
TEST_P(PaletteExactness, LosesNothing)
{
    const Exactness &c = GetParam();
    ScratchDir dir;
    const std::string tif = dir.file("page.tif");
    // busy at the page's own depth keeps every sample within the range its depth and colour map
    // allow.
    ASSERT_TRUE(writeTiff(tif, c.spec, busy(c.spec.bitsPerSample)));
    std::vector<std::string> args = { "-out", "bmp" };
    args.insert(args.end(), c.mode.begin(), c.mode.end());
    args.push_back(tif);
    const ToolResult result = runConverter(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const BmpFile bmp = readBmp(dir.file("page.bmp"));
    ASSERT_TRUE(bmp.error.empty()) << bmp.error;
    EXPECT_EQ(bmp.bitsPerPixel, c.bmpBits);
    // The reference is libtiff's own RGBA decoding of the same file; an empty firstDifference
    // means no pixel differs.
    const std::optional<RgbImage> reference = libtiffRgba(tif);
    ASSERT_TRUE(reference.has_value());
    EXPECT_EQ(firstDifference(imageOf(bmp), *reference, 0), "");
}

std::vector<Exactness> exactnessCases()
{
    auto palette = [](unsigned bits) {
        TiffSpec s = singleSample(bits, PHOTOMETRIC_PALETTE);
        s.colormap = randomColormap(bits);
        return s;
    };
    TiffSpec g4 = singleSample(1, PHOTOMETRIC_MINISWHITE);
    g4.compression = COMPRESSION_CCITTFAX4;
    // No case has more distinct colours than its -colors value, 2^bits palette or grey levels or
    // two for bilevel, so quantising must keep every pixel.
    return {
        { "palette8_at_256", palette(8), { "-colors", "256" }, 8 },
        { "palette8_at_256_without_dither", palette(8), { "-colors", "256", "-dither", "none" }, 8 },
        { "palette4_at_16", palette(4), { "-colors", "16" }, 4 },
        { "palette2_at_16", palette(2), { "-colors", "16" }, 4 },
        { "palette1_at_2", palette(1), { "-colors", "2" }, 1 },
        { "grey8_at_256", singleSample(8, PHOTOMETRIC_MINISBLACK), { "-colors", "256" }, 8 },
        { "grey4_miniswhite_at_16", singleSample(4, PHOTOMETRIC_MINISWHITE), { "-colors", "16" }, 4 },
        { "bilevel_at_16", g4, { "-colors", "16" }, 4 },
        { "bilevel_at_256", g4, { "-colors", "256" }, 8 },
        { "bilevel_at_2", singleSample(1, PHOTOMETRIC_MINISBLACK), { "-colors", "2" }, 1 },
    };
}

INSTANTIATE_TEST_SUITE_P(Pages, PaletteExactness, testing::ValuesIn(exactnessCases()),
    [](const testing::TestParamInfo<Exactness> &param) { return param.param.name; });

struct PassThrough
{
    std::string name;
    TiffSpec spec;
};

void PrintTo(const PassThrough &c, std::ostream *out)
{
    *out << c.name;
}

class HalftonePassThrough : public testing::TestWithParam<PassThrough>
{
};

// Bilevel input keeps every pixel in -binary halft45: the halftone never touches it, and
// either photometric maps onto the palette's black and white.
TEST_P(HalftonePassThrough, KeepsEveryPixel)
{
    const PassThrough &c = GetParam();
    ScratchDir dir;
    const std::string tif = dir.file("fax.tif");
    ASSERT_TRUE(writeTiff(tif, c.spec, busy(1)));
    const ToolResult result = runConverter({ "-out", "bmp", "-binary", "halft45", tif });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const BmpFile bmp = readBmp(dir.file("fax.bmp"));
    ASSERT_TRUE(bmp.error.empty()) << bmp.error;
    EXPECT_EQ(bmp.bitsPerPixel, 1);
    // Two entries, three bytes each as readBmp reports them: black first, then white.
    ASSERT_EQ(bmp.palette.size(), 6u);
    EXPECT_EQ(bmp.palette, (std::vector<std::uint8_t> { 0, 0, 0, 255, 255, 255 }));
    const std::optional<RgbImage> reference = libtiffRgba(tif);
    ASSERT_TRUE(reference.has_value());
    // A zero orientation means the tag is absent and counts as 1; the reference is turned here, so
    // the converter must apply the tag itself.
    const int tag = c.spec.orientation ? c.spec.orientation : 1;
    EXPECT_EQ(firstDifference(imageOf(bmp), applyOrientation(*reference, tag), 0), "");
}

std::vector<PassThrough> passThroughCases()
{
    auto fax = [](std::uint16_t photometric, std::uint16_t compression) {
        TiffSpec s = singleSample(1, photometric);
        s.compression = compression;
        // 61 is not a multiple of 8, so each packed row ends part way through a byte.
        s.width = 61;
        return s;
    };
    TiffSpec reversed = fax(PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3);
    // Bits are packed least significant first within each byte.
    reversed.fillOrder = FILLORDER_LSB2MSB;
    TiffSpec turned = fax(PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
    // Orientation 6 swaps width and height.
    turned.orientation = ORIENTATION_RIGHTTOP;
    TiffSpec mirrored = fax(PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE);
    mirrored.orientation = ORIENTATION_BOTRIGHT;
    TiffSpec blackWhitePalette = fax(PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS);
    // Red, green and blue tables are each { 65535, 0 }, so index 0 is white and index 1 black.
    blackWhitePalette.colormap = { 65535, 0, 65535, 0, 65535, 0 };
    return {
        { "g4_miniswhite", fax(PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4) },
        { "g4_minisblack", fax(PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4) },
        { "g3_fillorder2", reversed },
        { "g4_orientation6", turned },
        { "uncompressed_orientation3", mirrored },
        { "palette_white_black", blackWhitePalette },
    };
}

INSTANTIATE_TEST_SUITE_P(Pages, HalftonePassThrough, testing::ValuesIn(passThroughCases()),
    [](const testing::TestParamInfo<PassThrough> &param) { return param.param.name; });

struct HeaderCase
{
    std::string name;
    std::uint32_t width;
    std::vector<std::string> mode;
    unsigned bits;
    // Expected palette size, which also sets coloursUsed and the pixel offset.
    std::uint32_t entries;
};

void PrintTo(const HeaderCase &c, std::ostream *out)
{
    *out << c.name;
}

class BmpHeader : public testing::TestWithParam<HeaderCase>
{
};

// The 40-byte header, exact size fields and rows padded to 4 bytes with zeros, for each depth
// and widths that leave every possible amount of padding.
TEST_P(BmpHeader, FieldsAndPadding)
{
    const HeaderCase &c = GetParam();
    ScratchDir dir;
    const std::string tif = dir.file("page.tif");
    TiffSpec spec;
    spec.width = c.width;
    spec.height = 7;
    spec.xResolution = 300;
    spec.yResolution = 300;
    spec.resolutionUnit = RESUNIT_INCH;
    ASSERT_TRUE(writeTiff(tif, spec, busy(8)));
    std::vector<std::string> args = { "-out", "bmp" };
    args.insert(args.end(), c.mode.begin(), c.mode.end());
    args.push_back(tif);
    const ToolResult result = runConverter(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const BmpFile bmp = readBmp(dir.file("page.bmp"));
    ASSERT_TRUE(bmp.error.empty()) << bmp.error;

    // Row bytes rounded up to a multiple of 4: width 5 at 4 bits is 20 bits, (20 + 31) / 32 * 4 =
    // 4 bytes; width 33 at 24 bits is 792 bits, giving 100 bytes.
    const std::uint32_t stride = (c.width * c.bits + 31) / 32 * 4;
    EXPECT_EQ(bmp.infoSize, 40u);
    EXPECT_EQ(bmp.width, static_cast<std::int32_t>(c.width));
    EXPECT_EQ(bmp.height, 7);
    EXPECT_EQ(bmp.planes, 1);
    EXPECT_EQ(bmp.bitsPerPixel, c.bits);
    EXPECT_EQ(bmp.compression, 0u);
    EXPECT_EQ(bmp.coloursUsed, c.entries);
    EXPECT_EQ(bmp.coloursImportant, 0u);
    // A 14-byte file header plus the 40-byte info header, then 4 bytes per palette entry; 256
    // entries give 1078.
    EXPECT_EQ(bmp.pixelOffset, 54 + 4 * c.entries);
    EXPECT_EQ(bmp.imageSize, stride * 7);
    EXPECT_EQ(bmp.fileSizeField, bmp.pixelOffset + stride * 7);
    EXPECT_EQ(bmp.actualFileSize, bmp.fileSizeField);
    // 300 / 0.0254 = 11811.02, rounded to 11811.
    EXPECT_EQ(bmp.xPixelsPerMetre, 11811); // 300 dpi
    EXPECT_EQ(bmp.yPixelsPerMetre, 11811);

    const std::string bytes = readFile(dir.file("page.bmp"));
    // Bytes holding pixels: width 5 at 4 bits uses (20 + 7) / 8 = 3, leaving one padding byte of
    // 4; when used equals stride nothing is checked.
    const std::uint32_t used = (c.width * c.bits + 7) / 8;
    for (std::uint32_t row = 0; row < 7; ++row) {
        for (std::uint32_t i = used; i < stride; ++i)
            EXPECT_EQ(bytes[bmp.pixelOffset + row * stride + i], 0)
                << "padding byte " << i << " of row " << row;
    }
}

std::vector<HeaderCase> headerCases()
{
    std::vector<HeaderCase> cases;
    // Each width runs in all four modes, 20 cases; at 8 bits the widths leave 3, 2, 1, 3 and 3
    // padding bytes, at 24 bits 1, 2, 3, 1 and 1.
    for (std::uint32_t width : { 1u, 2u, 3u, 5u, 33u }) {
        const std::string w = std::to_string(width);
        cases.push_back({ "truecolour_width" + w, width, { "-truecolors" }, 24, 0 });
        cases.push_back({ "colors256_width" + w, width, { "-colors", "256" }, 8, 256 });
        cases.push_back({ "colors16_width" + w, width, { "-colors", "16" }, 4, 16 });
        cases.push_back({ "binary_width" + w, width, { "-binary", "halft45" }, 1, 2 });
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpHeader, testing::ValuesIn(headerCases()),
    [](const testing::TestParamInfo<HeaderCase> &param) { return param.param.name; });

// Resolution in pixels per metre from either unit; the axes swap with the picture's.
TEST(BmpResolution, FollowsUnitAndOrientation)
{
    struct Case
    {
        float x;
        float y;
        std::uint16_t unit;
        std::uint16_t orientation;
        std::int32_t expectX;
        std::int32_t expectY;
    };
    // 150 dpi is 5905.5 pixels per metre, expected as 5906; 100 per centimetre is 10000 per metre;
    // LEFTBOT swaps the axes, so the fields trade places; unit none or no resolution gives 0 in
    // both.
    const Case cases[] = {
        { 300, 150, RESUNIT_INCH, 1, 11811, 5906 },
        { 100, 40, RESUNIT_CENTIMETER, 1, 10000, 4000 },
        { 300, 150, RESUNIT_INCH, ORIENTATION_LEFTBOT, 5906, 11811 },
        { 72, 72, RESUNIT_NONE, 1, 0, 0 },
        { 0, 0, 0, 1, 0, 0 },
    };
    for (const Case &c : cases) {
        // A fresh folder per case, so each r.bmp is new.
        ScratchDir dir;
        TiffSpec spec;
        spec.xResolution = c.x;
        spec.yResolution = c.y;
        spec.resolutionUnit = c.unit;
        spec.orientation = c.orientation;
        ASSERT_TRUE(writeTiff(dir.file("r.tif"), spec, busy(8)));
        const ToolResult result = runConverter({ "-out", "bmp", "-truecolors", dir.file("r.tif") });
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const BmpFile bmp = readBmp(dir.file("r.bmp"));
        EXPECT_EQ(bmp.xPixelsPerMetre, c.expectX) << c.x << "/" << c.y << " unit " << c.unit;
        EXPECT_EQ(bmp.yPixelsPerMetre, c.expectY) << c.x << "/" << c.y << " unit " << c.unit;
    }
}

// Every mode turns a colour photograph-like page into a valid BMP of its depth, with every
// index inside the palette, also with dithering off and for the other binarisations.
TEST(Modes, ColourPageInEveryMode)
{
    // Each mode with the depth it must give; -colors 100 still gives 8 bits. Every mode needs at
    // least two tokens, since the messages print mode[1].
    const std::vector<std::pair<std::vector<std::string>, unsigned>> modes = {
        { { "-colors", "256" }, 8 },
        { { "-colors", "16", "-dither", "none" }, 4 },
        { { "-colors", "2" }, 1 },
        { { "-colors", "100" }, 8 },
        { { "-binary", "halft45" }, 1 },
        { { "-binary", "threshold" }, 1 },
        { { "-binary", "fs" }, 1 },
    };
    // One input and folder serve all modes; each run replaces the photo.bmp of the run before.
    ScratchDir dir;
    TiffSpec spec;
    spec.width = 45;
    spec.height = 31;
    // Orientation 5 swaps the axes, so the 45 x 31 page comes out 31 wide and 45 high.
    spec.orientation = ORIENTATION_LEFTTOP;
    ASSERT_TRUE(writeTiff(dir.file("photo.tif"), spec, [](std::uint32_t x, std::uint32_t y, int s) {
        // Each sample is offset by 70 so the channels differ and the page is in colour.
        return std::uint64_t { (x * 5 + y * 7 + static_cast<unsigned>(s) * 70) % 256 };
    }));
    for (const auto &[mode, bits] : modes) {
        std::vector<std::string> args = { "-out", "bmp" };
        args.insert(args.end(), mode.begin(), mode.end());
        args.push_back(dir.file("photo.tif"));
        const ToolResult result = runConverter(args);
        ASSERT_EQ(result.exitCode, 0) << mode[0] << " " << mode[1] << ": " << result.err;
        const BmpFile bmp = readBmp(dir.file("photo.bmp"));
        EXPECT_TRUE(bmp.error.empty()) << mode[0] << " " << mode[1] << ": " << bmp.error;
        EXPECT_EQ(bmp.bitsPerPixel, bits) << mode[0] << " " << mode[1];
        EXPECT_EQ(bmp.width, 31) << "orientation 5 swaps the axes";
        EXPECT_EQ(bmp.height, 45);
    }
}

// Tokens may be separated by any amount of white space, which can reach us as empty
// arguments; the app also puts two blanks before the colour option.
TEST(CommandLine, EmptyArgumentsAreIgnored)
{
    ScratchDir dir;
    ASSERT_TRUE(writeTiff(dir.file("a.b.tif"), TiffSpec {}, busy(8)));
    const ToolResult result
        = runConverter({ "", "-out", "", "bmp", "", "", "-truecolors", "", dir.file("a.b.tif"), "" });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Only the last extension is replaced: a.b.tif gives a.b.bmp, and the empty arguments create
    // no other files.
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string> { "a.b.bmp", "a.b.tif" }));
}

} // namespace
