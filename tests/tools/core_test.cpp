// SPDX-License-Identifier: MIT
// The converter's pure rules, linked directly: the command line, the output name, the BMP's
// size limits, row placement in the file, the sample decoding arithmetic and the row
// expansions that store more bytes than a pixel holds.
#include "bmpwriter.h"
#include "byteorder.h"
#include "memorysink.h"
#include "options.h"
#include "outputfile.h"
#include "samples.h"
#include "simd.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <map>

using namespace wfctest;

namespace {

TEST(CommandLine, ParsesWhatTheAppAndUsersPass)
{
    // One expected outcome per argument list; fields the case leaves out are checked separately
    // below, against a reused CommandLine.
    struct Case
    {
        std::vector<std::string> args;
        wfc::ColourMode mode;
        int colours;
        wfc::BinaryMethod binary;
        std::uint32_t page;
        std::string input;
    };
    using M = wfc::ColourMode;
    using B = wfc::BinaryMethod;
    // Defaults seen across these rows are true colour, 256 colours, Halftone45 and page 1. An
    // empty argument among the others is accepted, and a last argument starting with a dash is
    // taken as the input with or without "--". "-binary" alone selects Binary mode whatever
    // follows it.
    const Case cases[] = {
        { { "-out", "bmp", "", "-truecolors", "/t/kestrovaaab.tif" }, M::TrueColour, 256, B::Halftone45, 1,
            "/t/kestrovaaab.tif" },
        { { "-out", "bmp", "-colors", "16", "a.tif" }, M::Palette, 16, B::Halftone45, 1, "a.tif" },
        { { "-out", "bmp", "-colors", "256", "-page", "3", "a.tif" }, M::Palette, 256, B::Halftone45, 3,
            "a.tif" },
        { { "-page", "2", "-out", "bmp", "-binary", "halft45", "a.tif" }, M::Binary, 256, B::Halftone45, 2,
            "a.tif" },
        { { "-binary", "threshold", "a.tif" }, M::Binary, 256, B::Threshold, 1, "a.tif" },
        { { "-binary", "fs", "a.tif" }, M::Binary, 256, B::Diffusion, 1, "a.tif" },
        { { "a.tif" }, M::TrueColour, 256, B::Halftone45, 1, "a.tif" },
        { { "-truecolors", "--", "-odd name.tif" }, M::TrueColour, 256, B::Halftone45, 1, "-odd name.tif" },
        { { "-truecolors", "-odd name.tif" }, M::TrueColour, 256, B::Halftone45, 1, "-odd name.tif" },
    };
    // A fresh CommandLine per case, so no case can pass on values left by an earlier parse.
    for (const Case &c : cases) {
        wfc::CommandLine line;
        ASSERT_TRUE(wfc::parseCommandLine(c.args, line).ok()) << c.input;
        EXPECT_EQ(line.action, wfc::CommandLine::Action::Convert);
        EXPECT_EQ(line.options.mode, c.mode) << c.input;
        EXPECT_EQ(line.options.colours, c.colours) << c.input;
        EXPECT_EQ(line.options.binary, c.binary) << c.input;
        EXPECT_EQ(line.options.page, c.page) << c.input;
        EXPECT_EQ(line.input, c.input);
    }
    // From here one CommandLine is reused, so each check after a parse shows what that parse set
    // or reset. manageColour being true at the next group comes from the "-count-pages" parse.
    wfc::CommandLine line;
    ASSERT_TRUE(wfc::parseCommandLine({ "-colors", "16", "-dither", "none", "a.tif" }, line).ok());
    EXPECT_EQ(line.options.dither, wfc::Dither::None);
    // "--version" wins over the other options given with it and needs no input file.
    ASSERT_TRUE(wfc::parseCommandLine({ "-out", "bmp", "--version" }, line).ok());
    EXPECT_EQ(line.action, wfc::CommandLine::Action::Version);
    ASSERT_TRUE(wfc::parseCommandLine({ "-count-pages", "-odd.tif" }, line).ok());
    EXPECT_EQ(line.action, wfc::CommandLine::Action::CountPages);
    EXPECT_EQ(line.input, "-odd.tif");

    // Colour management: on by default, off by -no-icc, the profile from elsewhere by -icc-from.
    EXPECT_TRUE(line.options.manageColour);
    ASSERT_TRUE(wfc::parseCommandLine({ "-no-icc", "a.tif" }, line).ok());
    EXPECT_FALSE(line.options.manageColour);
    ASSERT_TRUE(wfc::parseCommandLine({ "-out", "bmp", "-truecolors", "-icc-from", "/t/-odd copy.tif",
                                          "-icc-page", "7", "/t/kestrovaaab.tif" },
        line)
                    .ok());
    EXPECT_TRUE(line.options.manageColour);
    EXPECT_EQ(line.options.profileFile, "/t/-odd copy.tif");
    EXPECT_EQ(line.options.profilePage, 7u);
    // "-icc-page" sets only the profile page; the image page stays at its default of 1.
    EXPECT_EQ(line.options.page, 1u);
    EXPECT_EQ(line.input, "/t/kestrovaaab.tif");
    // The profile page returns to 1 after the earlier 7, so a parse does not carry fields over
    // from the previous one.
    ASSERT_TRUE(wfc::parseCommandLine({ "-icc-from", "b.tif", "a.tif" }, line).ok());
    EXPECT_EQ(line.options.profilePage, 1u);
}

TEST(CommandLine, RefusesWhatItCannotMean)
{
    // Among these, 4294967296 is 2^32 and so overflows the 32-bit page. "-icc-page" is refused
    // without "-icc-from", and "-no-icc" is refused alongside it. In the last entry, "-icc-from"
    // takes the only file name, which leaves no input.
    const std::vector<std::vector<std::string>> bad = {
        {},
        { "", "" },
        { "-colors", "1", "a.tif" },
        { "-colors", "257", "a.tif" },
        { "-colors", "16x", "a.tif" },
        { "-page", "0", "a.tif" },
        { "-page", "4294967296", "a.tif" },
        { "-out", "tiff", "a.tif" },
        { "-dither", "ordered", "a.tif" },
        { "-colors", "16" },
        { "-truecolors" },
        { "-count-pages" },
        { "-whatever", "a.tif" },
        { "-icc-page", "2", "a.tif" },
        { "-icc-from", "b.tif", "-icc-page", "0", "a.tif" },
        { "-no-icc", "-icc-from", "b.tif", "a.tif" },
        { "-icc-from", "a.tif" },
    };
    for (const auto &args : bad) {
        wfc::CommandLine line;
        const wfc::Status status = wfc::parseCommandLine(args, line);
        // The message uses args[0] only when there is one, since the first entry is empty. Every
        // refusal must also carry a reason.
        EXPECT_EQ(status.code(), wfc::ExitCode::Usage) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(status.reason().empty());
    }
}

TEST(OutputPath, DropsOnlyTheLastExtension)
{
    // Only a dot in the last path component counts, and not a leading one. So "/t.d/noextension"
    // and "/t/.hidden" gain ".bmp" without losing anything, while ".TIFF" is replaced like ".tif".
    const std::map<std::string, std::string> cases = {
        { "kestrovaaa.tif", "kestrovaaa.bmp" },
        { "/t/scan.v2.tif", "/t/scan.v2.bmp" },
        { "/t/scan.TIFF", "/t/scan.bmp" },
        { "/t/noextension", "/t/noextension.bmp" },
        { "/t.d/noextension", "/t.d/noextension.bmp" },
        { "/t/.hidden", "/t/.hidden.bmp" },
        { "./a b/$x'.tif", "./a b/$x'.bmp" },
    };
    for (const auto &[input, output] : cases)
        EXPECT_EQ(wfc::bmpPathFor(input), output) << input;
}

TEST(BmpLayout, SizesAndLimits)
{
    wfc::BmpLayout layout;
    // 3 pixels at 24 bits are 9 bytes, padded to a stride of 12. Two rows make 24 bytes after the
    // 54-byte headers.
    ASSERT_TRUE(wfc::BmpLayout::plan(3, 2, 24, 0xffffffffu, layout).ok());
    EXPECT_EQ(layout.rowStride, 12u);
    EXPECT_EQ(layout.fileSize, 54u + 24u);
    // At 1 bit, 9 pixels need 2 bytes, and the stride is padded to 4. The pixel offset of 62 is 54
    // plus 8 bytes of colour table.
    ASSERT_TRUE(wfc::BmpLayout::plan(9, 1, 1, 0xffffffffu, layout).ok());
    EXPECT_EQ(layout.rowStride, 4u);
    EXPECT_EQ(layout.pixelOffset, 62u);
    // At 4 bits, 3 pixels take 2 bytes unpadded (rowBytes), and 54 + 64 leaves room for a 64-byte
    // colour table.
    ASSERT_TRUE(wfc::BmpLayout::plan(3, 1, 4, 0xffffffffu, layout).ok());
    EXPECT_EQ(layout.rowBytes, 2u);
    EXPECT_EQ(layout.pixelOffset, 54u + 64u);

    // The largest 24-bit BMP that fits 32-bit size fields, and one row more.
    ASSERT_TRUE(wfc::BmpLayout::plan(16384, 87381, 24, 0xffffffffu, layout).ok());
    // Each row is 16384 × 3 = 49152 bytes, already a multiple of 4. 87381 rows plus 54 give
    // 4294950966 bytes, which fits; one more row gives 4295000118, over 0xffffffff.
    const wfc::Status over = wfc::BmpLayout::plan(16384, 87382, 24, 0xffffffffu, layout);
    EXPECT_EQ(over.code(), wfc::ExitCode::TooLarge);
    EXPECT_EQ(over.reason(),
        "image too large for BMP: 16384 x 87382 x 24 bits = 4295000118 bytes, limit 4294967295 bytes");
    // 2^31 one-bit pixels are only 2^28 bytes, so this refusal shows a width limit that applies
    // even when the byte count fits.
    const wfc::Status wide = wfc::BmpLayout::plan(0x80000000u, 1, 1, 0xffffffffu, layout);
    EXPECT_EQ(wide.code(), wfc::ExitCode::TooLarge);
    EXPECT_NE(wide.reason().find("2147483648 x 1 x 1 bits"), std::string::npos) << wide.reason();
}

// Rows may arrive in any order; each lands bottom-up at its own place, and runs of adjacent
// rows in either direction are gathered into single writes.
TEST(BmpWriter, PlacesRowsInAnyOrder)
{
    // Forward, backward, scattered, and orders mixing a backward run with a forward one.
    const std::vector<std::vector<std::uint32_t>> orders = {
        { 0, 1, 2, 3, 4 },
        { 4, 3, 2, 1, 0 },
        { 2, 0, 4, 1, 3 },
        { 1, 0, 2, 3, 4 },
        { 3, 4, 2, 1, 0 },
    };
    std::vector<std::uint8_t> expected;
    for (const auto &order : orders) {
        wfc::BmpLayout layout;
        // 3 one-byte pixels pad to a 4-byte stride. Row y is stored at (4 - y) × 4 past the pixel
        // offset, because BMP rows run bottom-up.
        ASSERT_TRUE(wfc::BmpLayout::plan(3, 5, 8, 0xffffffffu, layout).ok());
        MemorySink sink;
        wfc::BmpWriter writer(sink, layout);
        ASSERT_TRUE(writer.begin({ wfc::Rgb8 { 1, 2, 3 } }, 0, 0).ok());
        for (std::uint32_t y : order) {
            const std::uint8_t row[3]
                = { static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(10 + y), 99 };
            ASSERT_TRUE(writer.writeRow(y, row).ok());
        }
        ASSERT_TRUE(writer.finish().ok());
        for (std::uint32_t y = 0; y < 5; ++y) {
            const std::uint8_t *row = sink.bytes.data() + layout.pixelOffset + (4 - y) * 4;
            EXPECT_EQ(row[0], y);
            EXPECT_EQ(row[1], 10 + y);
            EXPECT_EQ(row[3], 0) << "padding";
        }
        // The first order's file is the reference, and every other order must produce it byte for
        // byte.
        if (expected.empty())
            expected = sink.bytes;
        EXPECT_EQ(sink.bytes, expected);
    }
    wfc::BmpLayout layout;
    ASSERT_TRUE(wfc::BmpLayout::plan(3, 5, 8, 0xffffffffu, layout).ok());
    MemorySink sink;
    wfc::BmpWriter writer(sink, layout);
    // Rows written 0 to 4 in order. The sink counts write calls, which shows the five rows going
    // out as a single gathered write after the header.
    ASSERT_TRUE(writer.begin({}, 0, 0).ok());
    const std::uint8_t row[3] = {};
    for (std::uint32_t y = 0; y < 5; ++y)
        ASSERT_TRUE(writer.writeRow(y, row).ok());
    ASSERT_TRUE(writer.finish().ok());
    EXPECT_EQ(sink.writes, 2) << "the header and one run of rows";
    // Row 5 is past the 5-row layout, and the writer reports it as Internal rather than writing
    // it.
    EXPECT_EQ(writer.writeRow(5, row).code(), wfc::ExitCode::Internal);
}

TEST(Samples, BitPackedAndFloatFormats)
{
    const std::uint8_t packed[] = { 0xab, 0xcd, 0xef };
    std::uint32_t values[4] = {};
    // The expected values show the second field picking the first sample and the third the step
    // between samples. Here, 12-bit samples from 0xab 0xcd 0xef split into 0xabc and 0xdef.
    wfc::readRawSamples({ packed, 0, 1 }, 12, 2, values);
    EXPECT_EQ(values[0], 0xabcu);
    EXPECT_EQ(values[1], 0xdefu);
    // 4-bit samples starting at sample 1 with step 2 take the second, fourth and sixth nibbles.
    wfc::readRawSamples({ packed, 1, 2 }, 4, 3, values);
    EXPECT_EQ(values[0], 0xbu);
    EXPECT_EQ(values[1], 0xdu);
    EXPECT_EQ(values[2], 0xfu);
    // 3-bit sample 3 sits at bits 9–11 of 1010 1011 1100 1101, giving 100. The next 3-bit sample,
    // at bits 12–14, gives 110.
    wfc::readRawSamples({ packed, 3, 1 }, 3, 2, values);
    EXPECT_EQ(values[0], 0b100u);
    EXPECT_EQ(values[1], 0b110u);

    // 16-bit floats are IEEE half precision: 0x3c00 is 1.0, 0xc000 is -2.0, 0x0001 is the smallest
    // subnormal 2^-24, and 0x7e00 is a NaN.
    EXPECT_EQ(wfc::sampleValue(0x3c00, wfc::SampleKind::Float, 16), 1.0);
    EXPECT_EQ(wfc::sampleValue(0xc000, wfc::SampleKind::Float, 16), -2.0);
    EXPECT_EQ(wfc::sampleValue(0x0001, wfc::SampleKind::Float, 16), std::ldexp(1.0, -24));
    EXPECT_TRUE(std::isnan(wfc::sampleValue(0x7e00, wfc::SampleKind::Float, 16)));
    EXPECT_EQ(wfc::sampleValue(0x3f0000, wfc::SampleKind::Float, 24), 1.0);
    // Signed samples are sign-extended from their own width, so 0x800000 at 24 bits is -2^23.
    EXPECT_EQ(wfc::sampleValue(0xffffffffu, wfc::SampleKind::Signed, 32), -1.0);
    EXPECT_EQ(wfc::sampleValue(0x800000u, wfc::SampleKind::Signed, 24), -8388608.0);

    // Floats over the range 0 to 1 scale to 0–255. 0.5 gives 128, so 127.5 rounds up; 7.0 clamps
    // to 255, and both -1.0 and NaN become 0.
    wfc::LevelMap map;
    map.init(wfc::SampleKind::Float, 32, 0.0, 1.0, false);
    const float floats[] = { 0.0F, 0.5F, 1.0F, 7.0F, -1.0F, NAN };
    std::uint8_t levels[6] = {};
    map.map({ reinterpret_cast<const std::uint8_t *>(floats), 0, 1 }, 6, levels, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(levels, levels + 6),
        (std::vector<std::uint8_t> { 0, 128, 255, 255, 0, 0 }));
}

// The fast row expansions store four or sixteen bytes at a time: every width, with and without
// the vector path, must give each pixel its bytes and leave everything past the row alone.
TEST(Rows, WideStoresStayInsideTheRow)
{
    // Bytes past the row are prefilled with this value, so any store beyond the last pixel shows
    // up as a changed byte.
    constexpr std::uint8_t Canary = 0xa5;
    for (const wfc::SimdLevel level : { wfc::SimdLevel::Plain, wfc::SimdLevel::Sse2 }) {
        wfc::limitSimd(level);
        // Widths 0 to 41 run from empty rows through several 16-byte blocks, with every possible
        // remainder.
        for (std::size_t width = 0; width <= 41; ++width) {
            SCOPED_TRACE(
                testing::Message() << "width " << width << ", plain " << (level == wfc::SimdLevel::Plain));
            std::vector<std::uint8_t> rgb(3 * width);
            for (std::size_t i = 0; i < rgb.size(); ++i)
                rgb[i] = static_cast<std::uint8_t>(i * 7 + 1);
            // Each pixel's three bytes are reversed, and the 16 trailing bytes must stay Canary.
            std::vector<std::uint8_t> expected(rgb.size() + 16, Canary);
            for (std::size_t x = 0; x < width; ++x)
                for (std::size_t c = 0; c < 3; ++c)
                    expected[3 * x + c] = rgb[3 * x + 2 - c];

            std::vector<std::uint8_t> apart(rgb.size() + 16, Canary);
            wfc::rgbToBgr(rgb.data(), apart.data(), width);
            EXPECT_EQ(apart, expected);
            // The same expansion with source and destination as one buffer must give the same
            // bytes.
            std::vector<std::uint8_t> inPlace = rgb;
            inPlace.resize(rgb.size() + 16, Canary);
            wfc::rgbToBgr(inPlace.data(), inPlace.data(), width);
            EXPECT_EQ(inPlace, expected);

            // Bilevel (1 = white after the min-is-black map) and 8-bit grey through a table
            // (inverted: min-is-white).
            const std::uint8_t bits[] = { 0xb2, 0x0f, 0x5a, 0xc3, 0x81, 0x7e };
            std::vector<std::uint8_t> greyIn(width);
            // x × 13 wraps modulo 256, so the grey inputs cover varied values rather than a plain
            // ramp.
            for (std::size_t x = 0; x < width; ++x)
                greyIn[x] = static_cast<std::uint8_t>(x * 13);
            wfc::LevelMap bilevel;
            // One-bit samples over 0..1, not inverted, so a 1 bit maps to 255.
            bilevel.init(wfc::SampleKind::Unsigned, 1, 0, 1, false);
            wfc::LevelMap inverted;
            // The final true inverts the table, so each grey value g comes out as 255 - g.
            inverted.init(wfc::SampleKind::Unsigned, 8, 0, 255, true);
            std::vector<std::uint8_t> bilevelRgb(3 * width + 16, Canary);
            std::vector<std::uint8_t> greyRgb(3 * width + 16, Canary);
            bilevel.mapToGrey({ bits, 0, 1 }, width, bilevelRgb.data());
            inverted.mapToGrey({ greyIn.data(), 0, 1 }, width, greyRgb.data());
            for (std::size_t x = 0; x < width; ++x) {
                // Bits are read most significant first within each byte, which is the order the
                // expected colour is built in.
                const std::uint8_t white = (bits[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
                for (std::size_t c = 0; c < 3; ++c) {
                    EXPECT_EQ(bilevelRgb[3 * x + c], white) << "bilevel pixel " << x;
                    EXPECT_EQ(greyRgb[3 * x + c], 255 - greyIn[x]) << "grey pixel " << x;
                }
            }
            // Every byte from 3 × width on must still hold Canary after both grey expansions.
            for (std::size_t i = 3 * width; i < bilevelRgb.size(); ++i) {
                EXPECT_EQ(bilevelRgb[i], Canary) << "bilevel byte " << i;
                EXPECT_EQ(greyRgb[i], Canary) << "grey byte " << i;
            }
        }
    }
    // The limit is left at Sse2 rather than Plain, so tests run after this one are not held to the
    // plain path.
    wfc::limitSimd(wfc::SimdLevel::Sse2);
}

} // namespace
