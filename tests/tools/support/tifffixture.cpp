// SPDX-License-Identifier: MIT
#include "tifffixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tiffio.h>

namespace wfctest {

namespace {

// This is the deleter for unique_ptr, so TIFFClose runs on every return path of writeTiff,
// including the early failures.
struct TiffCloser
{
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};

// Appends `count` samples to a bit-packed or byte-aligned buffer.
class SamplePacker
{
public:
    // bits is the sample width. Whole-byte widths are copied as bytes, and any other width is
    // packed bit by bit.
    explicit SamplePacker(unsigned bits)
        : m_bits(bits)
    { }

    void add(std::uint64_t pattern)
    {
        if (m_bits % 8 == 0) {
            // Whole bytes in host order: libtiff swaps them for a big-endian file itself.
            std::uint8_t bytes[8];
            std::memcpy(bytes, &pattern, 8);
            m_data.insert(m_data.end(), bytes, bytes + m_bits / 8);
            return;
        }
        // Bits are packed most significant first, both within the sample and within each byte.
        // With 4 bits, adding 0xA and then 0x5 gives the single byte 0xA5. A new zeroed byte
        // starts whenever m_bitPos is 0.
        for (int i = static_cast<int>(m_bits) - 1; i >= 0; --i) {
            if (m_bitPos == 0)
                m_data.push_back(0);
            if ((pattern >> i) & 1u)
                m_data.back() = static_cast<std::uint8_t>(m_data.back() | (0x80u >> m_bitPos));
            m_bitPos = (m_bitPos + 1) % 8;
        }
    }

    // TIFF rows start on a byte boundary, so the rest of a partly filled byte stays zero as
    // padding.
    void endRow() { m_bitPos = 0; }
    std::vector<std::uint8_t> &data() { return m_data; }

private:
    unsigned m_bits;
    // This is the next bit to fill in the last byte, from 0 to 7; 0 means a new byte is needed.
    unsigned m_bitPos = 0;
    std::vector<std::uint8_t> m_data;
};

void setTags(TIFF *tif, const TiffSpec &s)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, s.sampleFormat);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, s.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // COMPRESSION is set before the codec's own tags (JPEG colour mode, predictor, Group 3
    // options), because libtiff accepts those only once the codec is chosen.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
    if (s.compression == COMPRESSION_JPEG && s.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, s.subsamplingH, s.subsamplingV);
        // With RGB colour mode, libtiff converts the RGB samples it is given to YCbCr while
        // encoding.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    } else if (s.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, s.subsamplingH, s.subsamplingV);
    }
    if (s.predictor)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, s.predictor);
    if (s.fillOrder)
        TIFFSetField(tif, TIFFTAG_FILLORDER, s.fillOrder);
    if (s.orientation)
        TIFFSetField(tif, TIFFTAG_ORIENTATION, s.orientation);
    if (s.group3Options)
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, static_cast<std::uint32_t>(s.group3Options));
    if (!s.extraSamples.empty())
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(s.extraSamples.size()),
            s.extraSamples.data());
    if (!s.colormap.empty()) {
        // colormap holds three equal runs. For 8-bit samples, 768 entries give n = 256 per
        // channel.
        const std::size_t n = s.colormap.size() / 3;
        TIFFSetField(
            tif, TIFFTAG_COLORMAP, s.colormap.data(), s.colormap.data() + n, s.colormap.data() + 2 * n);
    }
    if (s.inkSet)
        TIFFSetField(tif, TIFFTAG_INKSET, s.inkSet);
    if (!s.iccProfile.empty())
        TIFFSetField(
            tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(s.iccProfile.size()), s.iccProfile.data());
    // The three resolution tags go together and are written only when a unit is given.
    if (s.resolutionUnit) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, s.xResolution);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, s.yResolution);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, s.resolutionUnit);
    }
    // A tiled page gets no RowsPerStrip, and a page in strips ignores tileHeight.
    if (s.tileWidth) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, s.tileWidth);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, s.tileHeight);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
    }
}

// Rows [first, last) of one plane (or of all samples, interleaved), packed.
std::vector<std::uint8_t> packRows(const TiffSpec &s, const SampleFunction &f, int plane, std::uint32_t x0,
    std::uint32_t columns, std::uint32_t first, std::uint32_t last)
{
    SamplePacker packer(s.bitsPerSample);
    for (std::uint32_t y = first; y < last; ++y) {
        for (std::uint32_t x = x0; x < x0 + columns; ++x) {
            // Cells past the right or bottom edge, which only edge tiles reach, are filled with
            // zero samples.
            const bool inside = x < s.width && y < s.height;
            // Separate planes carry only this plane's sample for each pixel; contiguous ones
            // interleave all samples of a pixel.
            if (s.separate) {
                packer.add(inside ? f(x, y, plane) : 0);
            } else {
                for (int c = 0; c < s.samplesPerPixel; ++c)
                    packer.add(inside ? f(x, y, c) : 0);
            }
        }
        packer.endRow();
    }
    // data() returns a reference, so the buffer is moved out rather than copied.
    return std::move(packer.data());
}

// Uncompressed subsampled YCbCr: blocks of h x v luma samples followed by Cb and Cr.
std::vector<std::uint8_t> packYCbCrRows(
    const TiffSpec &s, const SampleFunction &f, std::uint32_t first, std::uint32_t last)
{
    std::vector<std::uint8_t> out;
    const std::uint32_t h = s.subsamplingH;
    const std::uint32_t v = s.subsamplingV;
    // The loop steps one block height at a time. Each block is h x v luma bytes followed by one Cb
    // byte and one Cr byte, so a 2 x 2 block is 6 bytes.
    for (std::uint32_t by = first; by < last; by += v) {
        for (std::uint32_t bx = 0; bx < s.width; bx += h) {
            for (std::uint32_t dy = 0; dy < v; ++dy) {
                // Coordinates are clamped, so a block over the right or bottom edge repeats the
                // last column or row.
                for (std::uint32_t dx = 0; dx < h; ++dx)
                    out.push_back(static_cast<std::uint8_t>(
                        f(std::min(bx + dx, s.width - 1), std::min(by + dy, s.height - 1), 0)));
            }
            // Chroma comes from the block's top-left pixel and is not averaged.
            out.push_back(static_cast<std::uint8_t>(f(bx, by, 1)));
            out.push_back(static_cast<std::uint8_t>(f(bx, by, 2)));
        }
    }
    return out;
}

bool writeStrips(TIFF *tif, const TiffSpec &s, const SampleFunction &f)
{
    // The strip count rounds up. Height 23 with 8 rows per strip gives 3 strips, and the last one
    // holds rows 16 to 22.
    const std::uint32_t strips = (s.height + s.rowsPerStrip - 1) / s.rowsPerStrip;
    const int planes = s.separate ? s.samplesPerPixel : 1;
    // JPEG pages subsample inside the codec from RGB input, so only other compressions get YCbCr
    // blocks built here.
    const bool subsampled = s.photometric == PHOTOMETRIC_YCBCR && s.compression != COMPRESSION_JPEG
        && (s.subsamplingH > 1 || s.subsamplingV > 1);
    for (int p = 0; p < planes; ++p) {
        for (std::uint32_t i = 0; i < strips; ++i) {
            const std::uint32_t first = i * s.rowsPerStrip;
            const std::uint32_t last = std::min(s.height, first + s.rowsPerStrip);
            std::vector<std::uint8_t> data
                = subsampled ? packYCbCrRows(s, f, first, last) : packRows(s, f, p, 0, s.width, first, last);
            // libtiff numbers all strips of plane 0 first, then those of plane 1, so strip i of
            // plane p is p * strips + i.
            const auto strip = static_cast<std::uint32_t>(p) * strips + i;
            if (TIFFWriteEncodedStrip(tif, strip, data.data(), static_cast<tmsize_t>(data.size())) < 0)
                return false;
        }
    }
    return true;
}

bool writeTiles(TIFF *tif, const TiffSpec &s, const SampleFunction &f)
{
    const int planes = s.separate ? s.samplesPerPixel : 1;
    for (int p = 0; p < planes; ++p) {
        for (std::uint32_t y = 0; y < s.height; y += s.tileHeight) {
            for (std::uint32_t x = 0; x < s.width; x += s.tileWidth) {
                // Every tile is a full tileWidth x tileHeight block, even at the edges, and
                // packRows pads whatever lies outside the image.
                std::vector<std::uint8_t> data = packRows(s, f, p, x, s.tileWidth, y, y + s.tileHeight);
                if (TIFFWriteTile(tif, data.data(), x, y, 0, static_cast<std::uint16_t>(p)) < 0)
                    return false;
            }
        }
    }
    return true;
}

} // namespace

bool writeTiff(const std::string &path, const std::vector<TiffPage> &pages)
{
    // The first page's mode opens the file and so applies to every page. An empty list makes at()
    // throw std::out_of_range.
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), pages.at(0).spec.mode.c_str()));
    if (!tif)
        return false;
    for (const TiffPage &page : pages) {
        setTags(tif.get(), page.spec);
        const bool written = page.spec.tileWidth ? writeTiles(tif.get(), page.spec, page.samples)
                                                 : writeStrips(tif.get(), page.spec, page.samples);
        // TIFFWriteDirectory finishes this page's directory and starts a new one for the next
        // page's tags.
        if (!written || !TIFFWriteDirectory(tif.get()))
            return false;
    }
    return true;
}

bool writeTiff(const std::string &path, const TiffSpec &spec, const SampleFunction &samples)
{
    return writeTiff(path, std::vector<TiffPage> { { spec, samples } });
}

std::uint64_t floatBits(double value, unsigned bits)
{
    if (bits == 64) {
        std::uint64_t out = 0;
        std::memcpy(&out, &value, 8);
        return out;
    }
    const auto single = static_cast<float>(value);
    std::uint32_t f = 0;
    std::memcpy(&f, &single, 4);
    if (bits == 32)
        return f;
    // Half precision, for the normal values tests use: rebias the exponent, keep 10 bits.
    const std::uint32_t sign = (f >> 16) & 0x8000u;
    // The exponent is rebiased from single precision's 127 to half precision's 15. For 1.0 the
    // stored exponent 127 becomes 15, so the result is 15 << 10 = 0x3C00.
    const int exponent = static_cast<int>((f >> 23) & 0xff) - 127 + 15;
    // Zero, and values too small for a normal half, become a zero of the same sign.
    if (value == 0 || exponent <= 0)
        return sign;
    // These are the top 10 of the 23 mantissa bits, truncated rather than rounded.
    const std::uint32_t mantissa = (f >> 13) & 0x3ffu;
    return sign | static_cast<std::uint32_t>(exponent) << 10 | mantissa;
}

} // namespace wfctest
