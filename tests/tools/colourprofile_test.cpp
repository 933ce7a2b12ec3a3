// SPDX-License-Identifier: MIT
// Colour management: a page whose ICC profile says what its numbers mean comes out in the sRGB
// colours it stands for, in every mode; an sRGB profile, or none, changes no byte; a profile
// that cannot be used changes no byte either and costs one warning line; a page cut out of
// its file by tiffsplit, which drops the profile, gets it back through -icc-from.
#include "bmpfile.h"
#include "colourcheck.h"
#include "rgbimage.h"
#include "scratchdir.h"
#include "tifffixture.h"
#include "toolrunner.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <tiffio.h>

using namespace wfctest;

namespace {

const std::string Colord = "/usr/share/color/icc/colord/";
const std::string Ghostscript = "/usr/share/color/icc/ghostscript/";

RgbImage pictureOf(const BmpFile &bmp)
{
    return { static_cast<std::uint32_t>(bmp.width), static_cast<std::uint32_t>(bmp.height), bmp.rgb };
}

// Converts `path` with `args` before it; the BMP beside it is read back and removed.
struct Converted
{
    ToolResult run;
    BmpFile bmp;
    std::string bytes;
};

Converted convert(const std::string &path, std::vector<std::string> args = {})
{
    args.push_back(path);
    Converted result;
    result.run = runConverter(args);
    const std::string bmp = path.substr(0, path.rfind('.')) + ".bmp";
    result.bytes = readFile(bmp);
    result.bmp = readBmp(bmp);
    std::remove(bmp.c_str());
    return result;
}

std::string profileOrSkip(const std::string &path)
{
    const std::string bytes = installedProfile(path);
    if (bytes.empty())
        ADD_FAILURE() << path << " is missing: scripts/setup.sh test installs it";
    return bytes;
}

// The picture in grey, as an sRGB grey page would show it.
RgbImage greyPicture(std::uint32_t width, std::uint32_t height)
{
    RgbImage picture { width, height, std::vector<std::uint8_t>(std::size_t { width } * height * 3) };
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto level = static_cast<std::uint8_t>((x * 255 / (width - 1) + y * 3) % 256);
            std::fill(picture.at(x, y), picture.at(x, y) + 3, level);
        }
    }
    return picture;
}

TEST(ColourProfiles, ProfiledPagesComeBackInTheirSrgbColours)
{
    enum class Kind { Rgb, Grey, Cmyk, Lab };
    struct Case
    {
        const char *name;
        std::string profile;
        unsigned bits;
        Kind kind;
    };
    const Case cases[] = {
        { "Adobe RGB, 8 bits", profileOrSkip(Colord + "AdobeRGB1998.icc"), 8, Kind::Rgb },
        { "ProPhoto, 16 bits", profileOrSkip(Colord + "ProPhotoRGB.icc"), 16, Kind::Rgb },
        { "grey of gamma 2.2, 8 bits", greyProfile(2.2), 8, Kind::Grey },
        { "grey of gamma 1.8, 16 bits", greyProfile(1.8), 16, Kind::Grey },
        { "Ghostscript's CMYK, 8 bits", profileOrSkip(Ghostscript + "default_cmyk.icc"), 8, Kind::Cmyk },
        { "Ghostscript's CMYK, 16 bits", profileOrSkip(Ghostscript + "default_cmyk.icc"), 16, Kind::Cmyk },
        { "CIE L*a*b*, 8 bits", labProfile(), 8, Kind::Lab },
        { "CIE L*a*b*, 16 bits", labProfile(), 16, Kind::Lab },
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RgbImage picture = c.kind == Kind::Grey ? greyPicture(96, 64) : testPicture(96, 64);
        const ProfiledPage page
            = c.kind == Kind::Lab ? toLab(picture, c.bits) : toProfile(picture, c.profile, c.bits);
        ASSERT_FALSE(page.samples.empty());
        const std::string path = dir.file("page.tif");
        ASSERT_TRUE(writeTiff(path, page.spec(c.profile), page.function()));

        const Converted managed = convert(path, { "-out", "bmp", "-truecolors" });
        ASSERT_EQ(managed.run.exitCode, 0) << managed.run.err;
        EXPECT_EQ(managed.run.err, "");
        // A CMYK page holds only the colours its inks can print: those are compared.
        std::vector<bool> inGamut;
        if (c.kind == Kind::Cmyk)
            inGamut = within(fromProfile(page, c.profile), picture, 1.0);
        const std::vector<bool> *only = c.kind == Kind::Cmyk ? &inGamut : nullptr;
        const ColourError error = deltaE2000(pictureOf(managed.bmp), picture, only);
        EXPECT_GT(error.pixels, picture.width * picture.height / 5);
        EXPECT_LE(error.mean, 1.0);
        EXPECT_LE(error.p99, 3.0);
        if (c.kind == Kind::Lab)
            continue; // L*a*b* numbers mean much the same without the profile
        // The same numbers taken as sRGB are further off: the profile did the work. (A curve
        // of gamma 2.2 is close to sRGB's, hence the small margin.)
        const Converted naive = convert(path, { "-out", "bmp", "-truecolors", "-no-icc" });
        EXPECT_GT(deltaE2000(pictureOf(naive.bmp), picture, only).mean, error.mean + 0.3);
    }
}

// RGB and grey profiles are matrix-shapers, which the converter reads itself: its colours must
// be Little CMS's exact ones, within rounding, whatever curves and primaries a profile has.
TEST(ColourProfiles, MatrixShapersGiveLittleCmsColours)
{
    const std::string names[] = {
        Colord + "AdobeRGB1998.icc", // v4, a parametric gamma
        Colord + "AppleRGB.icc",
        Colord + "ECI-RGBv2.icc", // the L* curve
        Colord + "ProPhotoRGB.icc", // a linear toe, D50 primaries
        Colord + "Rec709.icc", // a curve like sRGB's, not sRGB's
        Colord + "WideGamutRGB.icc",
        Ghostscript + "rommrgb.icc", // v2, a gamma in u8Fixed8
        Ghostscript + "sgray.icc",
    };
    std::vector<std::pair<std::string, std::string>> profiles;
    for (const std::string &name : names)
        profiles.emplace_back(name, profileOrSkip(name));
    profiles.emplace_back("grey of gamma 1.8", greyProfile(1.8));
    ScratchDir dir;
    const RgbImage picture = testPicture(64, 48);
    for (const auto &[name, profile] : profiles) {
        for (const unsigned bits : { 8u, 16u }) {
            SCOPED_TRACE(name + ", " + std::to_string(bits) + " bits");
            const ProfiledPage page = toProfile(picture, profile, bits);
            ASSERT_FALSE(page.samples.empty());
            const std::string path = dir.file("page.tif");
            ASSERT_TRUE(writeTiff(path, page.spec(profile), page.function()));
            const Converted managed = convert(path);
            ASSERT_EQ(managed.run.exitCode, 0) << managed.run.err;
            const RgbImage expected = fromProfile(page, profile);
            EXPECT_LE(maxDifference(pictureOf(managed.bmp), expected), 1)
                << firstDifference(pictureOf(managed.bmp), expected, 1);
        }
    }
}

// A grey profile's curve is folded into the table that turns each sample pattern into a level:
// every pattern, at every depth and either polarity, must come out as Little CMS's grey.
TEST(ColourProfiles, GreyPagesOfEveryDepthGiveLittleCmsGreys)
{
    ScratchDir dir;
    const std::string profile = greyProfile(2.2);
    for (const unsigned bits : { 4u, 8u, 12u, 16u }) {
        for (const bool minIsWhite : { false, true }) {
            SCOPED_TRACE(std::to_string(bits) + " bits" + (minIsWhite ? ", 0 is white" : ""));
            const std::uint32_t patterns = 1u << bits;
            TiffSpec spec;
            spec.width = std::min<std::uint32_t>(patterns, 256);
            spec.height = patterns / spec.width;
            spec.bitsPerSample = static_cast<std::uint16_t>(bits);
            spec.samplesPerPixel = 1;
            spec.photometric = minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
            spec.iccProfile = profile;
            const auto pattern = [&](std::uint32_t x, std::uint32_t y) { return y * spec.width + x; };
            const std::string path = dir.file("grey.tif");
            ASSERT_TRUE(writeTiff(path, spec,
                [&](std::uint32_t x, std::uint32_t y, int) { return std::uint64_t { pattern(x, y) }; }));
            // The level each pattern stands for, as the converter reads it: 8-bit levels for
            // pages of up to 8 bits, 16-bit ones for deeper pages.
            ProfiledPage levels { spec.width, spec.height, 1, 16, {}, 0 };
            const std::uint32_t top = patterns - 1;
            for (std::uint32_t y = 0; y < spec.height; ++y) {
                for (std::uint32_t x = 0; x < spec.width; ++x) {
                    const std::uint32_t p = minIsWhite ? top - pattern(x, y) : pattern(x, y);
                    const std::uint32_t level
                        = bits <= 8 ? (p * 255 + top / 2) / top * 257 : (p * 65535 + top / 2) / top;
                    levels.samples.push_back(static_cast<std::uint16_t>(level));
                }
            }
            const Converted managed = convert(path);
            ASSERT_EQ(managed.run.exitCode, 0) << managed.run.err;
            const RgbImage expected = fromProfile(levels, profile);
            EXPECT_LE(maxDifference(pictureOf(managed.bmp), expected), 1)
                << firstDifference(pictureOf(managed.bmp), expected, 1);
        }
    }
}

// An RGB profile of tables goes through a grid that Little CMS fills node by node: its colours
// must be Little CMS's exact ones within what interpolation in the grid costs.
TEST(ColourProfiles, AProfileOfTablesGivesLittleCmsColours)
{
    ScratchDir dir;
    const std::string table = rgbTableProfile(profileOrSkip(Colord + "AdobeRGB1998.icc"));
    const RgbImage picture = testPicture(96, 64);
    for (const unsigned bits : { 8u, 16u }) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        // Adobe RGB's numbers; the table says nearly what Adobe RGB's matrix says.
        const ProfiledPage page = toProfile(picture, profileOrSkip(Colord + "AdobeRGB1998.icc"), bits);
        const std::string path = dir.file("page.tif");
        ASSERT_TRUE(writeTiff(path, page.spec(table), page.function()));
        const Converted managed = convert(path);
        ASSERT_EQ(managed.run.exitCode, 0) << managed.run.err;
        const ColourError error = deltaE2000(pictureOf(managed.bmp), fromProfile(page, table));
        EXPECT_LE(error.mean, 0.3);
        EXPECT_LE(error.p99, 1.0);
    }
}

// CMYK press profiles of version 2 tables are read by the converter itself, black point and
// all; the rest (here a version 4 profile in XYZ) go through Little CMS. Either way the colours
// are those of the transform tificc uses, within what the two grids' rounding costs.
TEST(ColourProfiles, CmykProfilesGiveTificcColours)
{
    const struct
    {
        const char *name;
        std::string profile;
    } cases[] = {
        { "Ghostscript's default CMYK (printer, lut16 and lut8)",
            profileOrSkip(Ghostscript + "default_cmyk.icc") },
        { "a printer's tables with an ink limit", cmykTableProfile(true) },
        { "a scanner's tables", cmykTableProfile(false) },
        { "Ghostscript's PostScript CMYK (version 4, XYZ)", profileOrSkip(Ghostscript + "ps_cmyk.icc") },
    };
    ScratchDir dir;
    for (const auto &c : cases) {
        for (const unsigned bits : { 8u, 16u }) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bits) + " bits");
            // Every mix of inks, shadows included.
            ProfiledPage page { 96, 96, 4, bits, {}, 0 };
            const unsigned top = bits > 8 ? 65535 : 255;
            for (std::uint32_t y = 0; y < page.height; ++y) {
                for (std::uint32_t x = 0; x < page.width; ++x) {
                    const unsigned inks[4]
                        = { x % 12, y % 12, (x / 12 + y) % 12, (x / 12 * 8 + y / 12) % 12 };
                    for (const unsigned ink : inks)
                        page.samples.push_back(static_cast<std::uint16_t>(ink * top / 11));
                }
            }
            const std::string path = dir.file("cmyk.tif");
            ASSERT_TRUE(writeTiff(path, page.spec(c.profile), page.function()));
            const Converted managed = convert(path);
            ASSERT_EQ(managed.run.exitCode, 0) << managed.run.err;
            EXPECT_EQ(managed.run.err, "");
            ProfiledPage wide = page;
            if (bits <= 8)
                for (std::uint16_t &v : wide.samples)
                    v = static_cast<std::uint16_t>(v * 257);
            wide.bits = 16;
            const ColourError error = deltaE2000(pictureOf(managed.bmp), fromProfile(wide, c.profile, true));
            EXPECT_LE(error.mean, 0.05);
            EXPECT_LE(error.p99, 0.6);
        }
    }
}

// The palette modes and the halftones work on the page's sRGB colours.
TEST(ColourProfiles, EveryModeStartsFromTheManagedColours)
{
    ScratchDir dir;
    const std::string proPhoto = profileOrSkip(Colord + "ProPhotoRGB.icc");
    const RgbImage picture = testPicture(128, 96);
    const ProfiledPage page = toProfile(picture, proPhoto, 16);
    const std::string path = dir.file("photo.tif");
    ASSERT_TRUE(writeTiff(path, page.spec(proPhoto), page.function()));
    const Converted managed256 = convert(path, { "-colors", "256", "-dither", "none" });
    const Converted naive256 = convert(path, { "-colors", "256", "-dither", "none", "-no-icc" });
    ASSERT_EQ(managed256.run.exitCode, 0);
    EXPECT_LT(deltaE2000(pictureOf(managed256.bmp), picture).mean,
        deltaE2000(pictureOf(naive256.bmp), picture).mean - 2.0);

    // A flat ProPhoto grey: its white dots cover the share of light its sRGB colour has.
    const std::uint16_t grey = 0x8000;
    TiffSpec flat = page.spec(proPhoto);
    flat.width = 128;
    flat.height = 128;
    const std::string flatPath = dir.file("flat.tif");
    ASSERT_TRUE(writeTiff(flatPath, flat, [&](std::uint32_t, std::uint32_t, int) { return grey; }));
    const Converted managed = convert(flatPath, { "-truecolors" });
    ASSERT_EQ(managed.run.exitCode, 0);
    const double level = managed.bmp.pixel(0, 0)[1] / 255.0;
    const double light = level <= 0.04045 ? level / 12.92 : std::pow((level + 0.055) / 1.055, 2.4);
    const Converted screened = convert(flatPath, { "-binary", "halft45" });
    ASSERT_EQ(screened.run.exitCode, 0);
    const auto white = std::count(screened.bmp.indices.begin(), screened.bmp.indices.end(), 1);
    EXPECT_NEAR(static_cast<double>(white) / static_cast<double>(screened.bmp.indices.size()), light, 0.01);
    // Taken as sRGB, the same grey would be a quarter darker.
    EXPECT_GT(light, 0.25);
}

TEST(ColourProfiles, SrgbProfilesAndBilevelPagesChangeNoByte)
{
    struct Case
    {
        const char *name;
        TiffSpec spec;
        std::string profile;
    };
    TiffSpec rgb8;
    TiffSpec rgb16;
    rgb16.bitsPerSample = 16;
    TiffSpec grey8;
    grey8.samplesPerPixel = 1;
    grey8.photometric = PHOTOMETRIC_MINISBLACK;
    TiffSpec bilevel = grey8;
    bilevel.bitsPerSample = 1;
    bilevel.photometric = PHOTOMETRIC_MINISWHITE;
    const Case cases[] = {
        { "Little CMS's sRGB", rgb8, srgbProfile() },
        { "colord's sRGB", rgb8, profileOrSkip(Colord + "sRGB.icc") },
        { "Ghostscript's sRGB (HP's)", rgb8, profileOrSkip(Ghostscript + "srgb.icc") },
        { "colord's sRGB, 16 bits", rgb16, profileOrSkip(Colord + "sRGB.icc") },
        { "grey with sRGB's curve", grey8, profileOrSkip(Ghostscript + "default_gray.icc") },
        { "bilevel with a grey profile", bilevel, greyProfile(2.2) },
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SampleFunction samples = [&](std::uint32_t x, std::uint32_t y, int s) {
            return std::uint64_t { (x * 37 + y * 11 + static_cast<std::uint32_t>(s) * 101) * 977u }
            & ((std::uint64_t { 1 } << c.spec.bitsPerSample) - 1);
        };
        TiffSpec tagged = c.spec;
        tagged.iccProfile = c.profile;
        ASSERT_TRUE(writeTiff(dir.file("plain.tif"), c.spec, samples));
        ASSERT_TRUE(writeTiff(dir.file("tagged.tif"), tagged, samples));
        for (const std::vector<std::string> &mode :
            { std::vector<std::string> { "-truecolors" }, { "-colors", "16" }, { "-binary", "halft45" } }) {
            SCOPED_TRACE(mode[0]);
            const Converted plain = convert(dir.file("plain.tif"), mode);
            const Converted managed = convert(dir.file("tagged.tif"), mode);
            ASSERT_EQ(managed.run.exitCode, 0);
            EXPECT_EQ(managed.run.err, "");
            EXPECT_GT(plain.bytes.size(), 54u);
            EXPECT_TRUE(managed.bytes == plain.bytes);
        }
    }
}

TEST(ColourProfiles, NoIccTakesTheNumbersAsTheyAre)
{
    ScratchDir dir;
    const std::string adobe = profileOrSkip(Colord + "AdobeRGB1998.icc");
    const ProfiledPage page = toProfile(testPicture(64, 32), adobe, 8);
    TiffSpec plain = page.spec({});
    ASSERT_TRUE(writeTiff(dir.file("plain.tif"), plain, page.function()));
    ASSERT_TRUE(writeTiff(dir.file("tagged.tif"), page.spec(adobe), page.function()));
    const Converted managed = convert(dir.file("tagged.tif"), { "-no-icc" });
    EXPECT_EQ(managed.run.exitCode, 0);
    EXPECT_TRUE(managed.bytes == convert(dir.file("plain.tif")).bytes);
}

// Each profile below is refused, for the reason in `says`: the page converts as if it had
// none, with exit 0 and one warning line.
TEST(ColourProfiles, AProfileThatCannotBeUsedOnlyWarns)
{
    const std::string adobe = profileOrSkip(Colord + "AdobeRGB1998.icc");
    std::string garbage(600, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>(i * 7919 % 251);
    // Header and tag table intact, the tags' data gone: Little CMS opens it, then cannot use it.
    const auto tags = static_cast<std::size_t>(static_cast<unsigned char>(adobe[131]));
    const std::string noTags = adobe.substr(0, 128 + 4 + 12 * tags);
    std::string huge = adobe;
    huge.resize((std::size_t { 4 } << 20) + 1, '\0');
    struct Case
    {
        const char *name;
        std::string profile;
        std::uint16_t samplesPerPixel;
        const char *says;
    };
    const Case cases[] = {
        { "cut short", adobe.substr(0, 100), 3, "Little CMS cannot read it" },
        { "garbage", garbage, 3, "Little CMS cannot read it" },
        { "without its tags", noTags, 3, "Little CMS cannot use it" },
        { "CMYK profile on an RGB page", profileOrSkip(Ghostscript + "default_cmyk.icc"), 3,
            "it is for CMYK colours, the page has RGB ones" },
        { "RGB profile on a grey page", adobe, 1, "it is for RGB colours, the page has grey ones" },
        { "over 4 MiB", huge, 3, "it has 4194305 bytes, more than the limit of 4 MiB" },
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TiffSpec spec;
        spec.samplesPerPixel = c.samplesPerPixel;
        spec.photometric = c.samplesPerPixel == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
        const SampleFunction samples = [](std::uint32_t x, std::uint32_t y, int s) {
            return std::uint64_t { (x * 5 + y * 9 + static_cast<std::uint32_t>(s) * 40) % 256 };
        };
        ASSERT_TRUE(writeTiff(dir.file("plain.tif"), spec, samples));
        spec.iccProfile = c.profile;
        const std::string path = dir.file("bad.tif");
        ASSERT_TRUE(writeTiff(path, spec, samples));
        for (const char *mode : { "-truecolors", "-colors" }) {
            std::vector<std::string> args = { mode };
            if (std::string(mode) == "-colors")
                args.push_back("256");
            const Converted managed = convert(path, args);
            EXPECT_EQ(managed.run.exitCode, 0);
            EXPECT_EQ(managed.run.out, "");
            // One line, whose reason may go on with Little CMS's own words.
            EXPECT_EQ(managed.run.err.rfind("wrenfield-convert: " + path
                              + ": warning: ICC profile ignored: " + std::string(c.says),
                          0),
                0u)
                << managed.run.err;
            EXPECT_EQ(std::count(managed.run.err.begin(), managed.run.err.end(), '\n'), 1);
            EXPECT_EQ(managed.run.err.back(), '\n');
            EXPECT_TRUE(managed.bytes == convert(dir.file("plain.tif"), args).bytes);
        }
    }

    // A page that fails says only why it failed: callers read the first line for the reason.
    TiffSpec spec;
    spec.compression = COMPRESSION_LZW;
    spec.iccProfile = garbage;
    const std::string path = dir.file("damaged.tif");
    ASSERT_TRUE(writeTiff(path, spec, [](std::uint32_t x, std::uint32_t, int) { return x % 256; }));
    {
        // libtiff writes the strips first, the directory last: spoil the first strip.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(8);
        file.write(std::string(64, '\xff').data(), 64);
    }
    const Converted failed = convert(path);
    EXPECT_NE(failed.run.exitCode, 0);
    EXPECT_EQ(std::count(failed.run.err.begin(), failed.run.err.end(), '\n'), 1);
    EXPECT_EQ(failed.run.err.find("warning"), std::string::npos) << failed.run.err;
}

// tiffsplit writes its pages without their profiles; the run names the file and page they
// came from, and each page must come out as when converted straight from the file.
TEST(ColourProfiles, ASplitPageTakesItsProfileFromItsFile)
{
    ScratchDir dir;
    const std::string adobe = profileOrSkip(Colord + "AdobeRGB1998.icc");
    const std::string cmyk = profileOrSkip(Ghostscript + "default_cmyk.icc");
    const RgbImage picture = testPicture(64, 48);
    const ProfiledPage first = toProfile(picture, adobe, 8);
    const ProfiledPage second = toProfile(picture, cmyk, 8);
    TiffSpec plain = first.spec({});
    const std::string file = dir.file("scan.tif");
    ASSERT_TRUE(writeTiff(file,
        { { first.spec(adobe), first.function() }, { second.spec(cmyk), second.function() },
            { plain, first.function() } }));
    ScratchDir splitDir;
    const ToolResult split = runProgram(tiffsplitPath(), { file, splitDir.file("kestrova") });
    ASSERT_EQ(split.exitCode, 0) << split.err;
    std::vector<std::string> pages = listFolder(splitDir.path());
    ASSERT_EQ(pages.size(), 3u);
    for (std::string &page : pages)
        page = splitDir.file(page);
    for (std::size_t j = 0; j < pages.size(); ++j) {
        SCOPED_TRACE(pages[j]);
        const std::string number = std::to_string(j + 1);
        const Converted direct = convert(file, { "-out", "bmp", "-truecolors", "-page", number });
        const Converted road
            = convert(pages[j], { "-out", "bmp", "-truecolors", "-icc-from", file, "-icc-page", number });
        EXPECT_EQ(road.run.err, "");
        EXPECT_GT(direct.bytes.size(), 54u);
        EXPECT_TRUE(road.bytes == direct.bytes);
    }

    // A profile source that cannot be read is a bad profile: the page converts without one.
    const Converted unmanaged = convert(pages[0], { "-no-icc" });
    for (const auto &[from, page] :
        { std::pair<std::string, std::string> { dir.file("gone.tif"), "1" }, { file, "9" } }) {
        const Converted road = convert(pages[0], { "-icc-from", from, "-icc-page", page });
        EXPECT_EQ(road.run.exitCode, 0);
        EXPECT_NE(
            road.run.err.find("warning: ICC profile ignored: cannot read it from " + from + " page " + page),
            std::string::npos)
            << road.run.err;
        EXPECT_TRUE(road.bytes == unmanaged.bytes);
    }
}

} // namespace
