// SPDX-License-Identifier: MIT
// libFuzzer target over the whole conversion: open from memory, decode, reduce colours and
// write the BMP into memory; then count the pages of the same bytes. The last two bytes of an
// input choose the options, the rest is the TIFF (a TIFF reader ignores trailing bytes, so
// seeds are plain TIFFs plus two bytes).
#include "bmpwriter.h"
#include "converter.h"
#include "convertlimits.h"
#include "options.h"
#include "pagecount.h"
#include "tifffile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Keeps the BMP in memory and checks that every write stays inside the reserved size.
class MemorySink : public wfc::ByteSink
{
public:
    wfc::Status reserve(std::uint64_t size) override
    {
        m_bytes.assign(static_cast<std::size_t>(size), 0);
        return {};
    }

    wfc::Status writeAt(std::uint64_t offset, const std::uint8_t *data, std::size_t size) override
    {
        if (offset > m_bytes.size() || size > m_bytes.size() - offset)
            std::abort();
        std::memcpy(m_bytes.data() + offset, data, size);
        return {};
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

wfc::ConvertOptions optionsFrom(std::uint8_t a, std::uint8_t b)
{
    wfc::ConvertOptions options;
    switch (a % 4) {
    case 0:
        options.mode = wfc::ColourMode::TrueColour;
        break;
    case 1:
        options.mode = wfc::ColourMode::Palette;
        options.colours = (a & 0x10) ? 256 : 16;
        break;
    case 2:
        options.mode = wfc::ColourMode::Palette;
        options.colours = 2 + b % 255;
        break;
    default:
        options.mode = wfc::ColourMode::Binary;
        options.binary = static_cast<wfc::BinaryMethod>((a >> 2) % 3);
        break;
    }
    options.dither = (a & 0x20) ? wfc::Dither::None : wfc::Dither::FloydSteinberg;
    options.page = 1 + (b >> 6);
    return options;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 10)
        return 0;
    const wfc::ConvertOptions options = optionsFrom(data[size - 1], data[size - 2]);
    // Lower ceilings than the tool's keep each run fast and small, and still reach every
    // limit check.
    wfc::ConvertLimits limits;
    limits.maxBmpBytes = std::uint64_t { 48 } << 20;
    limits.maxBandBytes = std::uint64_t { 64 } << 20;
    limits.maxBufferedPageBytes = std::uint64_t { 64 } << 20;
    limits.paletteCacheBytes = std::uint64_t { 8 } << 20;
    limits.rowByRowThreshold = std::uint64_t { 1 } << 20;
    limits.tiff.maxSingleAllocation = std::int64_t { 256 } << 20;
    // Every page with two bands of compressed strips decodes on two threads, so that the
    // second handle meets the same hostile bytes.
    limits.parallelDecodeFrom = 0;
    // Colour-managed pages of a few dozen rows already split their batches between the two
    // threads, each through its own handle.
    limits.colourBatchPixels = 128;

    wfc::TiffFile file;
    if (wfc::TiffFile::openMemory(data, size - 2, limits.tiff, file).ok()) {
        MemorySink sink;
        (void)wfc::convertPage(file, options, limits, sink);
    }
    // The count walks the directory chain with the strip tables left unread, a path of its
    // own through libtiff.
    wfc::TiffFile directories;
    if (wfc::TiffFile::openMemory(
            data, size - 2, limits.tiff, directories, wfc::TiffFile::Reading::Directories)
            .ok()) {
        std::uint32_t pages = 0;
        (void)wfc::countPages(directories, 256, pages);
    }
    return 0;
}
