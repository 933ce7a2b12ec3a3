// SPDX-License-Identifier: MIT
// The palette modes run part of their work on a second thread; the BMP must not depend on it.
#include "bmpwriter.h"
#include "converter.h"
#include "scratchdir.h"
#include "tifffile.h"
#include "tifffixture.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <tiffio.h>

using namespace wfctest;

namespace {

class MemorySink : public wfc::ByteSink
{
public:
    wfc::Status reserve(std::uint64_t size) override
    {
        bytes.assign(static_cast<std::size_t>(size), 0);
        return {};
    }
    wfc::Status writeAt(std::uint64_t offset, const std::uint8_t *data, std::size_t size) override
    {
        if (offset > bytes.size() || size > bytes.size() - offset)
            return { wfc::ExitCode::CannotWrite, "write past the reserved size" };
        std::memcpy(bytes.data() + offset, data, size);
        return {};
    }
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> convert(const std::string &path, const wfc::ConvertOptions &options, int threads)
{
    wfc::ConvertLimits limits;
    limits.threads = threads;
    wfc::TiffFile file;
    EXPECT_TRUE(wfc::TiffFile::openFile(path, limits.tiff, file).ok());
    MemorySink sink;
    const wfc::Status status = wfc::convertPage(file, options, limits, sink);
    EXPECT_TRUE(status.ok()) << status.reason();
    return sink.bytes;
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

} // namespace
