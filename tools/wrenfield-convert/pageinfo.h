// SPDX-License-Identifier: MIT
#pragma once

#include "quantize.h"
#include "status.h"

#include <cstddef>
#include <cstdint>

struct tiff;
typedef struct tiff TIFF;

namespace wfc {

// How a sample's bits are to be read.
enum class SampleKind {
    Unsigned, // unsigned integer
    Signed, // two's complement integer
    Float, // IEEE floating point (16, 24, 32 or 64 bits)
};

// The colour model our own decoder converts from.
enum class ColourModel {
    Grey, // one channel; Photometric min-is-black, or min-is-white (see PageInfo::minIsWhite)
    Palette, // one channel of indices into the TIFF's colormap
    Rgb, // red, green, blue (also JPEG-compressed YCbCr, which libjpeg converts for us)
    Cmyk, // cyan, magenta, yellow, black inks
    YCbCr, // uncompressed luma and chroma without subsampling
    Lab, // CIE L*a*b*
};

// The colour space an embedded ICC profile must describe for it to apply to a page's numbers.
enum class ProfileSpace {
    None, // no colour management: bilevel pages (black stays black), LogLuv (absolute colours)
    Grey, // one channel of grey levels, 0 black (min-is-white pages are turned round first)
    Rgb, // red, green, blue; also YCbCr, which becomes RGB first, and palette colours
    Cmyk, // cyan, magenta, yellow, black inks
    Lab, // CIE L*a*b*
};

// Who decodes the pixels.
enum class DecodePath {
    Native, // our own unpacking of libtiff's decoded strips and tiles
    LibtiffRgba, // libtiff's RGBA interface (old-style JPEG, subsampled YCbCr, LogLuv)
};

// The facts about one TIFF page that decoding and writing need.
struct PageInfo
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t samplesPerPixel = 1;
    SampleKind sampleKind = SampleKind::Unsigned;
    std::uint16_t photometric = 0;
    std::uint16_t compression = 1;
    bool planarSeparate = false;
    std::uint16_t orientation = 1; // the TIFF Orientation tag, 1 to 8
    bool tiled = false;
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    std::uint32_t rowsPerStrip = 0; // clamped to the height

    ColourModel model = ColourModel::Grey;
    bool minIsWhite = false; // grey: 0 is white
    int colourChannels = 1; // the samples the colour model uses, before any alpha
    int alphaSample = -1; // index of the alpha sample, or -1
    bool alphaAssociated = false; // alpha is premultiplied into the colour
    const std::uint16_t *colormap[3] = { nullptr, nullptr, nullptr }; // palette: 2^bits entries each
    bool colormapEightBit = false; // the colormap holds 8-bit values (an old writers' habit)

    ProfileSpace profileSpace = ProfileSpace::None; // what an ICC profile must describe to apply

    double xPixelsPerMetre = 0; // 0 when the file does not say
    double yPixelsPerMetre = 0;
    DecodePath path = DecodePath::Native;

    // True for a 1-bit page of black and white with no alpha, which can pass through unchanged.
    bool bilevel() const;
    // For a bilevel page: true when a set bit means white.
    bool setBitIsWhite() const;
    // Palette pages: colormap entry `index` (below 2^bitsPerSample) in 8 bits per channel.
    Rgb8 paletteEntry(std::size_t index) const;
    // The precision, 8 or 16 bits, at which the page's colours reach a colour transform: 8 for
    // pages of up to 8 bits per sample (and for what becomes 8-bit RGB before its colours are
    // known: YCbCr, pages libtiff's RGBA interface decodes), 16 for everything finer (deeper
    // integers, floats, the 16-bit colormap, L*a*b*).
    unsigned colourBits() const;
};

// The ICC profile (tag 34675) of a page: bytes owned by libtiff, valid while the directory
// that holds them stays the current one.
struct IccProfileBytes
{
    const std::uint8_t *data = nullptr;
    std::uint32_t size = 0;

    bool empty() const { return size == 0; }
};

// The ICC profile of the current directory of `tif`; empty when it has none.
IccProfileBytes readIccProfile(TIFF *tif);

// Reads the current directory of `tif` and decides how to decode it. May adjust the handle
// (JPEG-compressed YCbCr is switched to libjpeg's RGB output).
Status readPageInfo(TIFF *tif, PageInfo &info);

} // namespace wfc
