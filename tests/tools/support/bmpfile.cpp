// SPDX-License-Identifier: MIT
#include "bmpfile.h"

#include "scratchdir.h"

namespace wfctest {

namespace {

// Reads four bytes at `at` as a little-endian unsigned value, the byte order of every BMP header
// field: bytes 36 00 00 00 give 54. The caller keeps at + 3 inside the string.
std::uint32_t get32(const std::string &b, std::size_t at)
{
    return std::uint32_t { static_cast<std::uint8_t>(b[at]) }
    | std::uint32_t { static_cast<std::uint8_t>(b[at + 1]) } << 8
        | std::uint32_t { static_cast<std::uint8_t>(b[at + 2]) } << 16
        | std::uint32_t { static_cast<std::uint8_t>(b[at + 3]) } << 24;
}

std::uint16_t get16(const std::string &b, std::size_t at)
{
    return static_cast<std::uint16_t>(
        static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8);
}

} // namespace

BmpFile readBmp(const std::string &path)
{
    BmpFile bmp;
    const std::string bytes = readFile(path);
    bmp.actualFileSize = bytes.size();
    // 54 bytes are the 14-byte file header plus the 40-byte info header; anything shorter or
    // without the "BM" signature stops here with only actualFileSize filled.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
        bmp.error = "not a BMP";
        return bmp;
    }
    bmp.fileSizeField = get32(bytes, 2);
    bmp.pixelOffset = get32(bytes, 10);
    bmp.infoSize = get32(bytes, 14);
    bmp.width = static_cast<std::int32_t>(get32(bytes, 18));
    bmp.height = static_cast<std::int32_t>(get32(bytes, 22));
    bmp.planes = get16(bytes, 26);
    bmp.bitsPerPixel = get16(bytes, 28);
    bmp.compression = get32(bytes, 30);
    bmp.imageSize = get32(bytes, 34);
    bmp.xPixelsPerMetre = static_cast<std::int32_t>(get32(bytes, 38));
    bmp.yPixelsPerMetre = static_cast<std::int32_t>(get32(bytes, 42));
    bmp.coloursUsed = get32(bytes, 46);
    bmp.coloursImportant = get32(bytes, 50);
    const unsigned bits = bmp.bitsPerPixel;
    // Only positive sizes pass, so only bottom-up files are accepted and a negative (top-down)
    // height is refused.
    if (bmp.width <= 0 || bmp.height <= 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) {
        bmp.error = "unexpected size or depth";
        return bmp;
    }
    // Palette depths hold coloursUsed entries, or 2^bits when that field is 0: 8 bits with 0 gives
    // 256 entries, 1024 bytes from offset 54. 24-bit files have none.
    const std::uint32_t entries = bits <= 8 ? (bmp.coloursUsed ? bmp.coloursUsed : 1u << bits) : 0;
    if (54 + std::size_t { entries } * 4 > bytes.size()) {
        bmp.error = "truncated palette";
        return bmp;
    }
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Each entry is stored as blue, green, red and a reserved byte, and is kept here as r, g,
        // b.
        bmp.palette.push_back(static_cast<std::uint8_t>(bytes[54 + 4 * i + 2]));
        bmp.palette.push_back(static_cast<std::uint8_t>(bytes[54 + 4 * i + 1]));
        bmp.palette.push_back(static_cast<std::uint8_t>(bytes[54 + 4 * i]));
    }
    const auto width = static_cast<std::uint32_t>(bmp.width);
    const auto height = static_cast<std::uint32_t>(bmp.height);
    // Rows are padded to whole 32-bit words: width 5 at 4 bits takes (20 + 31) / 32 * 4 = 4 bytes,
    // and at 24 bits (120 + 31) / 32 * 4 = 16 bytes.
    const std::size_t stride = (std::size_t { width } * bits + 31) / 32 * 4;
    if (bmp.pixelOffset + stride * height > bytes.size()) {
        bmp.error = "truncated pixels";
        return bmp;
    }
    bmp.rgb.resize(std::size_t { width } * height * 3);
    if (bits <= 8)
        bmp.indices.resize(std::size_t { width } * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        // Stored rows run bottom-up, so output row y reads stored row height - 1 - y.
        const std::size_t row = bmp.pixelOffset + (height - 1 - y) * stride;
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t *out = bmp.rgb.data() + 3 * (std::size_t { y } * width + x);
            if (bits == 24) {
                out[0] = static_cast<std::uint8_t>(bytes[row + 3 * x + 2]);
                out[1] = static_cast<std::uint8_t>(bytes[row + 3 * x + 1]);
                out[2] = static_cast<std::uint8_t>(bytes[row + 3 * x]);
                continue;
            }
            const std::size_t bit = std::size_t { x } * bits;
            const auto byte = static_cast<std::uint8_t>(bytes[row + bit / 8]);
            // Pixels are packed from the high bits of each byte: at 1 bit, x = 3 gives bit 3, a
            // shift of 8 - 1 - 3 = 4 and a mask of 1.
            const unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            bmp.indices[std::size_t { y } * width + x] = static_cast<std::uint8_t>(index);
            // The index is recorded before this check, so on error the indices up to this pixel
            // are filled and rgb is partly written.
            if (index >= entries) {
                bmp.error = "index beyond the palette";
                return bmp;
            }
            for (int c = 0; c < 3; ++c)
                out[c] = bmp.palette[3 * index + static_cast<unsigned>(c)];
        }
    }
    return bmp;
}

} // namespace wfctest
