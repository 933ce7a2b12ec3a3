// SPDX-License-Identifier: MIT
// The converter runs part of its work on a second thread (decoding every other band of strips,
// gathering and mapping colours); the BMP, and the reason of a failure, must not depend on it.
#include "bmpwriter.h"
#include "colourcheck.h"
#include "converter.h"
#include "memorysink.h"
#include "scratchdir.h"
#include "tifffile.h"
#include "tifffixture.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <tiffio.h>

using namespace wfctest;

namespace {

// The BMP's bytes, or the failure's reason; every page decodes in bands on two threads when
// `threads` is 2, however small.
struct Outcome
{
    std::vector<std::uint8_t> bytes;
    std::string failure;
};

Outcome convertWith(const std::string &path, const wfc::ConvertOptions &options, int threads,
    std::uint64_t paletteCacheBytes = wfc::ConvertLimits {}.paletteCacheBytes,
    std::uint64_t colourBatchPixels = wfc::ConvertLimits {}.colourBatchPixels)
{
    wfc::ConvertLimits limits;
    limits.threads = threads;
    limits.paletteCacheBytes = paletteCacheBytes;
    limits.colourBatchPixels = colourBatchPixels;
    limits.parallelDecodeFrom = 0;
    wfc::TiffFile file;
    if (const wfc::Status opened = wfc::TiffFile::openFile(path, limits.tiff, file); !opened.ok())
        return { {}, opened.reason() };
    if (const wfc::Status page = file.selectPage(options.page); !page.ok())
        return { {}, page.reason() };
    MemorySink sink;
    const wfc::Status status = wfc::convertPage(file, options, limits, sink);
    if (!status.ok())
        return { {}, status.reason() };
    return { sink.bytes, {} };
}

std::vector<std::uint8_t> convert(const std::string &path, const wfc::ConvertOptions &options, int threads,
    std::uint64_t paletteCacheBytes = wfc::ConvertLimits {}.paletteCacheBytes,
    std::uint64_t colourBatchPixels = wfc::ConvertLimits {}.colourBatchPixels)
{
    Outcome outcome = convertWith(path, options, threads, paletteCacheBytes, colourBatchPixels);
    EXPECT_EQ(outcome.failure, "");
    return outcome.bytes;
}

// A photo-like page: smooth gradients with a fine pattern on top, many colours.
std::uint64_t sample(std::uint32_t x, std::uint32_t y, int s)
{
    const double v = 128 + 90 * std::sin((x + 3.0 * s) / 23.0) * std::cos((y + 5.0 * s) / 31.0)
        + static_cast<double>((x * 7 + y * 13 + static_cast<std::uint32_t>(s) * 29) % 17);
    return static_cast<std::uint64_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Tall enough to be mapped in two bands; upright, flipped (rows arrive bottom to top) and
// turned (the page is held by the decoder), in every palette size and dithering.
TEST(Threads, SameBmpOnOneThreadOrTwo)
{
    ScratchDir dir;
    for (const int orientation : { 1, 3, 6 }) {
        TiffSpec spec;
        spec.width = 181;
        spec.height = 263;
        spec.orientation = static_cast<std::uint16_t>(orientation);
        spec.compression = COMPRESSION_LZW;
        const std::string path = dir.file("page" + std::to_string(orientation) + ".tif");
        ASSERT_TRUE(writeTiff(path, spec, sample));
        for (const int colours : { 2, 16, 256 }) {
            for (const wfc::Dither dither : { wfc::Dither::None, wfc::DefaultDither }) {
                SCOPED_TRACE("orientation " + std::to_string(orientation) + ", " + std::to_string(colours)
                    + " colours, dither " + std::to_string(static_cast<int>(dither)));
                wfc::ConvertOptions options;
                options.mode = wfc::ColourMode::Palette;
                options.colours = colours;
                options.dither = dither;
                const std::vector<std::uint8_t> one = convert(path, options, 1);
                ASSERT_GT(one.size(), 54u);
                EXPECT_EQ(convert(path, options, 2), one);
            }
        }
    }
}

// Strip layouts whose bands the second thread shares: odd and even band counts, a short last
// strip, separate planes, 16-bit and bilevel samples, a second page; in each mode.
TEST(Threads, SameBmpWhenStripsDecodeOnTwoThreads)
{
    ScratchDir dir;
    struct Case
    {
        const char *name;
        TiffSpec spec;
    };
    std::vector<Case> cases;
    auto add = [&](const char *name, auto adjust) {
        TiffSpec spec;
        spec.width = 97;
        spec.height = 61;
        spec.compression = COMPRESSION_LZW;
        spec.rowsPerStrip = 8;
        adjust(spec);
        cases.push_back({ name, spec });
    };
    add("rgb lzw, 8 bands", [](TiffSpec &) {});
    add("rgb deflate, 2 bands", [](TiffSpec &s) {
        s.compression = COMPRESSION_ADOBE_DEFLATE;
        s.rowsPerStrip = 40;
    });
    add("rgb one row per strip", [](TiffSpec &s) { s.rowsPerStrip = 1; });
    add("rgb separate planes", [](TiffSpec &s) { s.separate = true; });
    add("grey 16 bit packbits", [](TiffSpec &s) {
        s.compression = COMPRESSION_PACKBITS;
        s.samplesPerPixel = 1;
        s.bitsPerSample = 16;
        s.photometric = PHOTOMETRIC_MINISBLACK;
    });
    add("bilevel group 4", [](TiffSpec &s) {
        s.compression = COMPRESSION_CCITTFAX4;
        s.samplesPerPixel = 1;
        s.bitsPerSample = 1;
        s.photometric = PHOTOMETRIC_MINISWHITE;
    });
    add("rgb turned", [](TiffSpec &s) { s.orientation = 6; });
    // libjpeg turns these into RGB only when the handle asks for it; so must the second one.
    for (const std::uint16_t sampling : { std::uint16_t { 1 }, std::uint16_t { 2 } }) {
        add(sampling == 1 ? "ycbcr jpeg" : "ycbcr jpeg subsampled", [sampling](TiffSpec &s) {
            s.compression = COMPRESSION_JPEG;
            s.photometric = PHOTOMETRIC_YCBCR;
            s.subsamplingH = sampling;
            s.subsamplingV = sampling;
            s.rowsPerStrip = 16;
        });
    }
    for (const Case &c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".tif");
        const unsigned maximum = (1u << c.spec.bitsPerSample) - 1;
        const auto samples
            = [&](std::uint32_t x, std::uint32_t y, int s) { return sample(x, y, s) * maximum / 255; };
        ASSERT_TRUE(writeTiff(path, { { c.spec, samples }, { c.spec, samples } })) << c.name;
        for (const std::uint32_t page : { 1u, 2u }) {
            for (const auto &[mode, colours] :
                { std::pair { wfc::ColourMode::TrueColour, 0 }, std::pair { wfc::ColourMode::Palette, 256 },
                    std::pair { wfc::ColourMode::Binary, 0 } }) {
                SCOPED_TRACE(std::string(c.name) + ", page " + std::to_string(page) + ", mode "
                    + std::to_string(static_cast<int>(mode)));
                wfc::ConvertOptions options;
                options.mode = mode;
                options.colours = colours;
                options.page = page;
                const std::vector<std::uint8_t> one = convert(path, options, 1);
                ASSERT_GT(one.size(), 54u);
                EXPECT_EQ(convert(path, options, 2), one);
            }
        }
    }
}

// A page whose ICC profile is applied: its rows are transformed in batches. In large batches
// (three here, so that each buffer serves twice) the second thread transforms each while the
// next decodes; in small ones, whole bands of strips or tiles, each thread decodes and
// transforms the batches it takes, through a handle of its own, and the batches come out in
// order whoever took them. A grid (CMYK) fills in as the threads reach new cells. The palette
// modes read the page twice when it does not fit their cache.
TEST(Threads, SameBmpWhenAColourProfileIsApplied)
{
    ScratchDir dir;
    const RgbImage picture = testPicture(640, 480);
    const std::string adobe = installedProfile("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    const std::string cmyk = installedProfile("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    struct Case
    {
        const char *name;
        std::string profile;
        unsigned bits;
        std::function<void(TiffSpec &)> adjust;
    };
    const Case cases[] = {
        { "Adobe RGB", adobe, 8, [](TiffSpec &) {} },
        { "ProPhoto 16 bits, turned", installedProfile("/usr/share/color/icc/colord/ProPhotoRGB.icc"), 16,
            [](TiffSpec &s) { s.orientation = 6; } },
        { "CMYK", cmyk, 8, [](TiffSpec &) {} },
        { "CMYK in tiles", cmyk, 8,
            [](TiffSpec &s) {
                s.tileWidth = 128;
                s.tileHeight = 16;
            } },
        { "Adobe RGB in separate planes", adobe, 8, [](TiffSpec &s) { s.separate = true; } },
        { "Adobe RGB in JPEG", adobe, 8,
            [](TiffSpec &s) {
                s.compression = COMPRESSION_JPEG;
                s.photometric = PHOTOMETRIC_YCBCR;
                s.subsamplingH = 2;
                s.subsamplingV = 2;
                s.rowsPerStrip = 16;
            } },
    };
    for (const Case &c : cases) {
        ASSERT_FALSE(c.profile.empty()) << c.name << ": scripts/setup.sh test installs the profile";
        const ProfiledPage page = toProfile(picture, c.profile, c.bits);
        TiffSpec spec = page.spec(c.profile);
        spec.compression = COMPRESSION_LZW;
        c.adjust(spec);
        const std::string path = dir.file(std::string(c.name) + ".tif");
        ASSERT_TRUE(writeTiff(path, spec, page.function()));
        for (const auto &[mode, colours] : { std::pair { wfc::ColourMode::TrueColour, 0 },
                 std::pair { wfc::ColourMode::Palette, 256 }, std::pair { wfc::ColourMode::Binary, 0 } }) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(static_cast<int>(mode)));
            wfc::ConvertOptions options;
            options.mode = mode;
            options.colours = colours;
            const std::vector<std::uint8_t> one = convert(path, options, 1);
            ASSERT_GT(one.size(), 54u);
            EXPECT_EQ(convert(path, options, 2), one);
            EXPECT_EQ(convert(path, options, 2, wfc::ConvertLimits {}.paletteCacheBytes, 640 * 16), one);
            if (mode == wfc::ColourMode::Palette) {
                const std::vector<std::uint8_t> twoPasses = convert(path, options, 1, 0);
                ASSERT_GT(twoPasses.size(), 54u);
                EXPECT_EQ(convert(path, options, 2, 0), twoPasses);
                EXPECT_EQ(convert(path, options, 2, 0, 640 * 16), twoPasses);
            }
        }
    }
}

// A strip whose offset points past the end of the file: the failure names the first strip that
// does not decode, whichever thread decoded it, and nothing after it matters. Also on a page
// whose profile is applied in batches of a band, split between the threads.
TEST(Threads, SameFailureWhenAStripDoesNotDecode)
{
    ScratchDir dir;
    for (const bool profiled : { false, true }) {
        TiffSpec spec;
        spec.width = 64;
        spec.height = 64;
        spec.rowsPerStrip = 8;
        spec.compression = COMPRESSION_PACKBITS;
        if (profiled) {
            spec.iccProfile = installedProfile("/usr/share/color/icc/colord/AdobeRGB1998.icc");
            ASSERT_FALSE(spec.iccProfile.empty()) << "scripts/setup.sh test installs the profile";
        }
        const std::string whole = dir.file(profiled ? "profiled.tif" : "whole.tif");
        ASSERT_TRUE(writeTiff(whole, spec, sample));
        // Strip 3 is an odd band (the second thread's), strip 4 an even one (the first
        // thread's); in batches of a band, the first thread's batch and the second's.
        for (const std::uint32_t lost : { 3u, 4u }) {
            SCOPED_TRACE("strip " + std::to_string(lost) + " lost" + (profiled ? ", profiled" : ""));
            std::uint64_t offset = 0;
            {
                TIFF *in = TIFFOpen(whole.c_str(), "r");
                ASSERT_NE(in, nullptr);
                offset = TIFFGetStrileOffset(in, lost);
                TIFFClose(in);
            }
            std::string bytes = readFile(whole);
            // The offsets array follows the strips; the strip's offset appears there as 4
            // bytes, little-endian.
            const std::string pattern { static_cast<char>(offset & 0xff),
                static_cast<char>((offset >> 8) & 0xff), static_cast<char>((offset >> 16) & 0xff),
                static_cast<char>((offset >> 24) & 0xff) };
            const std::size_t at = bytes.rfind(pattern);
            ASSERT_NE(at, std::string::npos);
            ASSERT_GT(at, offset);
            bytes.replace(at, 4, std::string { '\0', '\0', '\1', '\0' }); // 64 KiB, past the end
            const std::string path = dir.file("lost" + std::to_string(lost) + (profiled ? "p.tif" : ".tif"));
            ASSERT_TRUE(writeFile(path, bytes));

            wfc::ConvertOptions options;
            options.mode = wfc::ColourMode::TrueColour;
            // libtiff's own words name the row its handle reached last, which differs between
            // the handles; the rest must be the same.
            const auto reason = [&](int threads, std::uint64_t batchPixels) {
                return std::regex_replace(
                    convertWith(path, options, threads, wfc::ConvertLimits {}.paletteCacheBytes, batchPixels)
                        .failure,
                    std::regex("scanline [0-9]+"), "scanline #");
            };
            const std::string one = reason(1, 64 * 8);
            EXPECT_NE(one.find("cannot decode strip " + std::to_string(lost) + ":"), std::string::npos)
                << one;
            EXPECT_EQ(reason(2, wfc::ConvertLimits {}.colourBatchPixels), one);
            EXPECT_EQ(reason(2, 64 * 8), one);
        }
    }
}

} // namespace
