// SPDX-License-Identifier: MIT
#include "pageinfo.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tiffio.h>

namespace wfc {

namespace {

// readPageInfo fills a PageInfo from the current TIFF directory in a fixed order. It reads the
// layout (size, sample format, strips or tiles, resolution), then the channels and photometric,
// then checks the codec, then runs classify, which picks a colour model or hands decoding to
// libtiff's RGBA interface. A page that classify refuses still falls back to that interface when
// libtiff accepts it. The profile space is derived last, from the final model and path. The
// PageInfo methods answer questions about a filled-in page: whether it is bilevel, what a set bit
// means, the palette colours, and the precision at which colours reach a transform.
Status unsupported(const std::string &what)
{
    return { ExitCode::Undecodable, "unsupported " + what };
}

bool nativeDepth(SampleKind kind, std::uint16_t bits)
{
    // Integers of any width from 1 to 16 bits are allowed, plus 24 and 32, so 12-bit passes and
    // 20-bit does not.
    if (kind == SampleKind::Float)
        return bits == 16 || bits == 24 || bits == 32 || bits == 64;
    return (bits >= 1 && bits <= 16) || bits == 24 || bits == 32;
}

bool isCcitt(std::uint16_t compression)
{
    // A page compressed with any of these and lacking a photometric tag is taken as min-is-white.
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3
        || compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTRLEW;
}

// Some old writers stored 8-bit values in the 16-bit colormap; libtiff's own RGBA reader
// assumes so when no entry reaches 256, and so do we.
bool isEightBitColormap(const PageInfo &info)
{
    // classify refuses palettes over 16 bits before calling this, so there are at most 65536
    // entries.
    const std::size_t entries = std::size_t { 1 } << info.bitsPerSample;
    for (std::size_t i = 0; i < entries; ++i) {
        // One entry of 256 or more in any channel shows the colormap holds true 16-bit values.
        if (info.colormap[0][i] >= 256 || info.colormap[1][i] >= 256 || info.colormap[2][i] >= 256)
            return false;
    }
    return true;
}

double pixelsPerMetre(double value, std::uint16_t unit)
{
    // Non-finite or non-positive resolutions give 0, the value meaning "unknown".
    if (!std::isfinite(value) || value <= 0)
        return 0;
    if (unit == RESUNIT_INCH)
        return value / 0.0254;
    if (unit == RESUNIT_CENTIMETER)
        return value * 100.0;
    return 0; // RESUNIT_NONE gives an aspect ratio only
}

void readResolution(TIFF *tif, PageInfo &info)
{
    float x = 0;
    float y = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x))
        info.xPixelsPerMetre = pixelsPerMetre(x, unit);
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y))
        info.yPixelsPerMetre = pixelsPerMetre(y, unit);
    // A file that gives one resolution usually means square pixels.
    if (info.xPixelsPerMetre == 0)
        info.xPixelsPerMetre = info.yPixelsPerMetre;
    // When neither resolution is given, both stay 0.
    if (info.yPixelsPerMetre == 0)
        info.yPixelsPerMetre = info.xPixelsPerMetre;
}

Status readLayout(TIFF *tif, PageInfo &info)
{
    // A page must give both its width and its height.
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &info.width)
        || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &info.height))
        return { ExitCode::Undecodable, "the page has no image size" };
    if (info.width == 0 || info.height == 0)
        return { ExitCode::Undecodable,
            "empty image (" + std::to_string(info.width) + " x " + std::to_string(info.height) + " pixels)" };
    std::uint16_t format = SAMPLEFORMAT_UINT;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &info.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &info.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &info.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &info.orientation);
    // An out-of-range orientation is treated as top-left, so later code can rely on values 1 to 8.
    if (info.orientation < 1 || info.orientation > 8)
        info.orientation = ORIENTATION_TOPLEFT;
    if (info.samplesPerPixel == 0)
        return { ExitCode::Undecodable, "the page has no samples per pixel" };
    // A single-sample page counts as contiguous whatever its PlanarConfiguration says.
    info.planarSeparate = planar == PLANARCONFIG_SEPARATE && info.samplesPerPixel > 1;
    // Signed samples of up to 16 bits are read as their unsigned bit pattern, as libtiff's
    // RGBA reader and Pillow read them: the 8- and 16-bit "signed" pages met in practice
    // hold unsigned picture data, and shifting them by half the range posterises them.
    if (format == SAMPLEFORMAT_INT)
        info.sampleKind = info.bitsPerSample > 16 ? SampleKind::Signed : SampleKind::Unsigned;
    else if (format == SAMPLEFORMAT_IEEEFP)
        info.sampleKind = SampleKind::Float;
    else if (format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_VOID)
        info.sampleKind = SampleKind::Unsigned;
    else
        return unsupported("sample format " + std::to_string(format) + " (complex numbers)");

    info.tiled = TIFFIsTiled(tif) != 0;
    if (info.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &info.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &info.tileHeight);
        // A tile of zero width or height is refused.
        if (info.tileWidth == 0 || info.tileHeight == 0)
            return { ExitCode::Undecodable, "the page has tiles of zero size" };
    } else {
        std::uint32_t rows = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
        // A strip of 0 rows, or of more rows than the page has, becomes a single strip of the
        // whole height; height 100 gives 100.
        info.rowsPerStrip = rows == 0 || rows > info.height ? info.height : rows;
    }
    readResolution(tif, info);
    return {};
}

Status readChannels(TIFF *tif, PageInfo &info)
{
    std::uint16_t extraCount = 0;
    std::uint16_t *extraTypes = nullptr;
    // extraTypes may stay null, which the alpha test below allows for.
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    // For example, 2 samples with 2 extras leave no colour to decode.
    if (extraCount >= info.samplesPerPixel)
        return { ExitCode::Undecodable, "the page has no colour samples, only extra samples" };
    info.colourChannels = info.samplesPerPixel - extraCount;
    // Only an extra sample marked as alpha is alpha; "unspecified" ones are ignored.
    if (extraCount > 0 && extraTypes
        && (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA)) {
        // Only the first extra sample is examined, and alpha is taken to follow the colour samples
        // directly.
        info.alphaSample = info.colourChannels;
        info.alphaAssociated = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    std::uint16_t inkSet = 0;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &info.photometric)) {
        // Without the tag: an ink set means inks; otherwise go by the number of samples.
        if (TIFFGetField(tif, TIFFTAG_INKSET, &inkSet) && info.samplesPerPixel >= 4 && info.alphaSample < 0) {
            // colourChannels is raised to at least 4 so that classify's CMYK test passes even when
            // extras were declared.
            info.photometric = PHOTOMETRIC_SEPARATED;
            info.colourChannels = std::max(info.colourChannels, 4);
        } else if (info.colourChannels >= 3) {
            info.photometric = PHOTOMETRIC_RGB;
        } else {
            // With fewer than three colour samples the page is grey, and CCITT compression makes
            // it min-is-white.
            info.photometric = isCcitt(info.compression) ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
        }
    }
    // Four or more RGB samples without declared alpha are RGBA in practice; libtiff's own
    // reader (and so every tool built on it) takes the fourth as associated alpha.
    if (info.photometric == PHOTOMETRIC_RGB && info.samplesPerPixel >= 4 && info.alphaSample < 0) {
        // colourChannels is not reduced here, so it still counts the fourth sample.
        info.alphaSample = 3;
        info.alphaAssociated = true;
    }
    return {};
}

Status classifyYCbCr(TIFF *tif, PageInfo &info)
{
    // Setting JPEGCOLORMODE makes libtiff hand out RGB strips; this is the handle adjustment
    // readPageInfo's callers are told of.
    if (info.compression == COMPRESSION_JPEG) {
        // libjpeg upsamples and converts; the strips then hold plain RGB.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        info.model = ColourModel::Rgb;
        return {};
    }
    std::uint16_t horizontal = 1;
    std::uint16_t vertical = 1;
    // Only unsubsampled (1 × 1), 8-bit unsigned YCbCr is decoded natively.
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical);
    if (horizontal == 1 && vertical == 1 && info.bitsPerSample == 8
        && info.sampleKind == SampleKind::Unsigned) {
        info.model = ColourModel::YCbCr;
        return {};
    }
    // Separate planes are refused here, though readPageInfo still falls back to RGBA if libtiff
    // accepts the page.
    if (info.planarSeparate)
        return unsupported("YCbCr subsampling in separate planes");
    info.path = DecodePath::LibtiffRgba;
    return {};
}

Status classify(TIFF *tif, PageInfo &info)
{
    // Old-style JPEG and the Log photometrics always go to the RGBA interface, before any model is
    // chosen.
    if (info.compression == COMPRESSION_OJPEG || info.photometric == PHOTOMETRIC_LOGL
        || info.photometric == PHOTOMETRIC_LOGLUV) {
        info.path = DecodePath::LibtiffRgba;
        return {};
    }
    switch (info.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        info.model = ColourModel::Grey;
        info.minIsWhite = info.photometric == PHOTOMETRIC_MINISWHITE;
        break;
    case PHOTOMETRIC_PALETTE:
        info.model = ColourModel::Palette;
        // This bound also limits isEightBitColormap's loop to at most 65536 entries.
        if (info.sampleKind != SampleKind::Unsigned || info.bitsPerSample > 16)
            return unsupported("palette page with " + std::to_string(info.bitsPerSample) + "-bit indices");
        // The colormap pointers belong to libtiff and stay valid only while this directory is
        // current.
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &info.colormap[0], &info.colormap[1], &info.colormap[2]))
            return { ExitCode::Undecodable, "palette page without a colormap" };
        info.colormapEightBit = isEightBitColormap(info);
        break;
    case PHOTOMETRIC_RGB:
        if (info.colourChannels < 3)
            return unsupported("RGB page with " + std::to_string(info.colourChannels) + " colour samples");
        info.model = ColourModel::Rgb;
        break;
    case PHOTOMETRIC_SEPARATED: {
        std::uint16_t inkSet = INKSET_CMYK;
        TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
        if (info.colourChannels == 1) {
            // A single ink: the amount of ink, so 0 is white.
            info.model = ColourModel::Grey;
            info.minIsWhite = true;
        } else if (inkSet == INKSET_CMYK && info.colourChannels >= 4) {
            info.model = ColourModel::Cmyk;
        } else {
            return unsupported("separated page with " + std::to_string(info.colourChannels) + " inks");
        }
        break;
    }
    case PHOTOMETRIC_YCBCR:
        WFC_TRY(classifyYCbCr(tif, info));
        break;
    case PHOTOMETRIC_CIELAB:
        if (info.bitsPerSample != 8 && info.bitsPerSample != 16)
            return unsupported(std::to_string(info.bitsPerSample) + "-bit CIE L*a*b* page");
        info.model = ColourModel::Lab;
        break;
    default:
        return unsupported("photometric interpretation " + std::to_string(info.photometric));
    }
    // The depth is checked only on the native path; YCbCr sent to RGBA skips the check.
    if (info.path == DecodePath::Native && !nativeDepth(info.sampleKind, info.bitsPerSample))
        return unsupported(std::to_string(info.bitsPerSample) + "-bit samples");
    // YCbCr and L*a*b* need three colour samples.
    if ((info.model == ColourModel::YCbCr || info.model == ColourModel::Lab) && info.colourChannels < 3)
        return unsupported("colour page with " + std::to_string(info.colourChannels) + " colour samples");
    return {};
}

// Which profiles can speak for the page's numbers. Bilevel pages pass through untouched in
// every mode, and LogLuv pages hold absolute colours of their own.
ProfileSpace profileSpaceOf(const PageInfo &info)
{
    // This test comes first, so a black-and-white palette page gets no profile either.
    if (info.bilevel())
        return ProfileSpace::None;
    if (info.path == DecodePath::LibtiffRgba) {
        // On the RGBA path only RGB and YCbCr pages take an RGB profile; LogL, LogLuv and other
        // old-style JPEG pages take none.
        const bool rgb = info.photometric == PHOTOMETRIC_RGB || info.photometric == PHOTOMETRIC_YCBCR;
        return rgb ? ProfileSpace::Rgb : ProfileSpace::None;
    }
    switch (info.model) {
    case ColourModel::Grey:
        return ProfileSpace::Grey;
    case ColourModel::Palette:
    case ColourModel::Rgb:
    case ColourModel::YCbCr:
        return ProfileSpace::Rgb;
    case ColourModel::Cmyk:
        return ProfileSpace::Cmyk;
    case ColourModel::Lab:
        return ProfileSpace::Lab;
    }
    return ProfileSpace::None;
}

} // namespace

bool PageInfo::bilevel() const
{
    // Only native single-sample 1-bit pages without alpha qualify.
    if (path != DecodePath::Native || bitsPerSample != 1 || alphaSample >= 0 || samplesPerPixel != 1)
        return false;
    // Every 1-bit grey page is bilevel, whichever way round it is.
    if (model == ColourModel::Grey)
        return true;
    if (model != ColourModel::Palette)
        return false;
    // A two-entry colormap of exactly black and white is bilevel too.
    const Rgb8 first = paletteEntry(0);
    const Rgb8 second = paletteEntry(1);
    auto isBlack = [](Rgb8 c) { return c.r == 0 && c.g == 0 && c.b == 0; };
    auto isWhite = [](Rgb8 c) { return c.r == 255 && c.g == 255 && c.b == 255; };
    return (isBlack(first) && isWhite(second)) || (isWhite(first) && isBlack(second));
}

bool PageInfo::setBitIsWhite() const
{
    // bilevel() has made sure both entries are pure black or white, so checking red alone is
    // enough.
    if (model == ColourModel::Palette)
        return paletteEntry(1).r == 255;
    // On grey pages a set bit is the maximum value, which is white unless the page is
    // min-is-white.
    return !minIsWhite;
}

Rgb8 PageInfo::paletteEntry(std::size_t index) const
{
    auto convert = [this](std::uint16_t v) {
        // 16-bit values are scaled with rounding, so 65535 gives 255 and 32896 gives 128.
        // Eight-bit colormaps are used as they are.
        return static_cast<std::uint8_t>(colormapEightBit ? v : (v + 128u) / 257u);
    };
    return { convert(colormap[0][index]), convert(colormap[1][index]), convert(colormap[2][index]) };
}

unsigned PageInfo::colourBits() const
{
    // The RGBA path and YCbCr both reach the transform as 8-bit RGB.
    if (path == DecodePath::LibtiffRgba || model == ColourModel::YCbCr)
        return 8;
    if (model == ColourModel::Palette || model == ColourModel::Lab)
        return 16;
    // Floats are always 16, while integers go by depth: 8-bit gives 8 and 12-bit gives 16.
    return bitsPerSample <= 8 && sampleKind != SampleKind::Float ? 8 : 16;
}

IccProfileBytes readIccProfile(TIFF *tif)
{
    std::uint32_t size = 0;
    void *data = nullptr;
    // A missing tag or null data gives an empty profile.
    if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &data) || !data)
        return {};
    return { static_cast<const std::uint8_t *>(data), size };
}

Status readPageInfo(TIFF *tif, PageInfo &info)
{
    // Resetting first means no field from a previous page survives.
    info = PageInfo {};
    WFC_TRY(readLayout(tif, info));
    WFC_TRY(readChannels(tif, info));
    // The codec is checked before classify, so a missing codec is reported as such instead of
    // falling back.
    if (!TIFFIsCODECConfigured(info.compression))
        return unsupported("compression " + std::to_string(info.compression)
            + " (not available in the libtiff this program uses)");
    Status classified = classify(tif, info);
    if (!classified.ok()) {
        // What we do not decode ourselves, libtiff's RGBA interface may still manage.
        char message[1024] = "";
        // TIFFRGBAImageOK fills the buffer with its reason. When it refuses, classify's own error
        // is returned instead.
        if (!TIFFRGBAImageOK(tif, message))
            return classified;
        // Fields that classify had already set before failing are left as they were.
        info.path = DecodePath::LibtiffRgba;
    }
    // This runs after the path is final, so fallback pages follow the RGBA rules.
    info.profileSpace = profileSpaceOf(info);
    return {};
}

} // namespace wfc
