// SPDX-License-Identifier: MIT
// seedgen: writes the fuzzer's generated seed corpus, one small file per TIFF flavour the
// converter decodes (and a few malformed ones), each followed by two option bytes.
//
//   seedgen <folder>
#include "rawtiff.h"
#include "scratchdir.h"
#include "tifffixture.h"

#include <cstdio>
#include <tiffio.h>

using namespace wfctest;

namespace {

// The pattern keeps only the low `bits` bits of a hash of x, y and the sample index, so
// neighbouring pixels differ and every value fits the sample width. With 4 bits, it keeps h & 15.
SampleFunction busy(unsigned bits)
{
    return [bits](std::uint32_t x, std::uint32_t y, int s) {
        std::uint32_t h = x * 0x9e3779b1u + y * 0x85ebca77u + static_cast<std::uint32_t>(s) * 0xc2b2ae3du;
        // Low bits of the products depend only on low bits of x, y and s; folding the high half
        // down lets every input bit reach the bits the mask keeps.
        h ^= h >> 15;
        return std::uint64_t { h } & ((std::uint64_t { 1 } << bits) - 1);
    };
}

// This counts the flavours emitted. It rotates the second option pair and is printed at the end.
int written = 0;

// Writes the page to <folder>/<name>.tif, then copies it with each option byte pair appended.
void emit(const std::string &folder, const std::string &name, const std::vector<TiffPage> &pages)
{
    // libtiff writes the file first, so that its exact bytes can be read back and copied with a
    // suffix.
    const std::string path = folder + "/" + name + ".tif";
    if (!writeTiff(path, pages)) {
        std::fprintf(stderr, "seedgen: libtiff refused %s\n", name.c_str());
        return;
    }
    const std::string tiff = readFile(path);
    // The plain TIFF is removed, so only the suffixed copies are left in the folder.
    std::remove(path.c_str());
    // Option bytes (last byte: mode and flags, the one before: colours and page).
    const char options[][2] = { { 0, 0 }, { 0, 1 }, { 0, 0x11 }, { 14, 2 }, { 0, 3 }, { 0x40, 0x23 } };
    // Every flavour gets pair 0 and one pair from 1 to 5, rotating by flavour: the first gets 1,
    // the fifth gets 5, the sixth gets 1 again.
    const int pick[] = { 0, 1 + written % 5 };
    for (int i : pick)
        writeFile(folder + "/" + name + "_" + std::to_string(i) + ".tif", tiff + std::string(options[i], 2));
    ++written;
}

void emit(const std::string &folder, const std::string &name, TiffSpec spec, unsigned bits = 0)
{
    // A 13 x 7 page in 3-row strips gives three strips, the last of one row, and 1-bit rows that
    // end partway through a byte.
    spec.width = 13;
    spec.height = 7;
    spec.rowsPerStrip = 3;
    // A nonzero bits argument overrides the width of the pattern's values; otherwise the sample
    // width is used.
    emit(folder, name, { { spec, busy(bits ? bits : spec.bitsPerSample) } });
}

TiffSpec single(unsigned bits, std::uint16_t photometric)
{
    TiffSpec s;
    s.bitsPerSample = static_cast<std::uint16_t>(bits);
    s.samplesPerPixel = 1;
    s.photometric = photometric;
    return s;
}

// Each spec gets plain, tiled, planar (multi-sample only) and big-endian LZW variants.
void layouts(const std::string &folder, const std::string &name, TiffSpec s)
{
    emit(folder, name, s);
    TiffSpec tiled = s;
    // A 16 x 16 tile is larger than the 13 x 7 page, so the page is one partial tile.
    tiled.tileWidth = 16;
    tiled.tileHeight = 16;
    emit(folder, name + "_tiled", tiled);
    // Separate planes only differ from contiguous ones when there is more than one sample.
    if (s.samplesPerPixel > 1) {
        TiffSpec planar = s;
        planar.separate = true;
        emit(folder, name + "_planar", planar);
    }
    TiffSpec big = s;
    // The 'b' in libtiff's write mode writes the file big-endian.
    big.mode = "wb";
    big.compression = COMPRESSION_LZW;
    emit(folder, name + "_bigendian_lzw", big);
}

void malformed(const std::string &folder)
{
    // These files are built byte by byte with RawTiff rather than through libtiff, and they get
    // their option bytes directly instead of going through emit, so they are not counted.
    RawTiff loop;
    const std::uint32_t strip = loop.append(std::vector<std::uint8_t>(4, 0x80));
    const std::uint32_t ifd = loop.appendIfd(RawTiff::page(2, 2, 8, 1, 1, strip, 4));
    loop.setFirstIfd(ifd);
    // The directory's next link points back at itself, so a reader that follows the chain without
    // a guard would never leave it.
    loop.setNextIfd(ifd, ifd);
    writeFile(folder + "/ifd_loop.tif", loop.bytes() + std::string("\0\x40", 2));
    RawTiff past;
    past.setFirstIfd(past.appendIfd(RawTiff::page(64, 64, 8, 1, 1, 4000, 4096)));
    writeFile(folder + "/offset_past_end.tif", past.bytes() + std::string("\0\0", 2));
    RawTiff huge;
    const std::uint32_t data = huge.append(std::vector<std::uint8_t>(16, 0x55));
    huge.setFirstIfd(huge.appendIfd(RawTiff::page(3000, 3000, 1, 1, 0, data, 16, COMPRESSION_CCITTFAX4)));
    writeFile(folder + "/huge_fax.tif", huge.bytes() + std::string("\x03\0", 2));
}

// Pages with ICC profiles, from Ghostscript's small ones (libgs-common): whole, cut short, for
// another colour space than the page's, and without their tags' data.
void profiled(const std::string &folder)
{
    // The profiles are read from the system's Ghostscript folder; a missing file reads as empty.
    const std::string dir = "/usr/share/color/icc/ghostscript/";
    const std::string rgb = readFile(dir + "a98.icc");
    const std::string wide = readFile(dir + "rommrgb.icc");
    const std::string cmyk = readFile(dir + "ps_cmyk.icc");
    const std::string grey = readFile(dir + "sgray.icc");
    const std::string lab = readFile(dir + "lab.icc");
    // A press profile of L*a*b* tables, which the converter reads itself.
    const std::string press = readFile(dir + "default_cmyk.icc");
    // If any one of these profiles is absent, the whole profiled set is skipped.
    if (rgb.empty() || press.empty() || wide.empty() || cmyk.empty() || grey.empty() || lab.empty()) {
        std::fprintf(
            stderr, "seedgen: no ICC profiles in %s (libgs-common), no profiled seeds\n", dir.c_str());
        return;
    }
    // The spec is copied with a profile attached, so the base specs stay unprofiled for the next
    // call.
    const auto with = [](TiffSpec spec, const std::string &profile) {
        spec.iccProfile = profile;
        return spec;
    };
    TiffSpec rgb8;
    TiffSpec rgb16 = rgb8;
    rgb16.bitsPerSample = 16;
    TiffSpec cmyk8 = rgb8;
    cmyk8.samplesPerPixel = 4;
    cmyk8.photometric = PHOTOMETRIC_SEPARATED;
    TiffSpec cmyk16 = cmyk8;
    cmyk16.bitsPerSample = 16;
    TiffSpec lab8 = rgb8;
    lab8.photometric = PHOTOMETRIC_CIELAB;
    TiffSpec rgba8 = rgb8;
    rgba8.samplesPerPixel = 4;
    rgba8.extraSamples = { EXTRASAMPLE_UNASSALPHA };
    TiffSpec palette = single(8, PHOTOMETRIC_PALETTE);
    // The colormap has 256 entries for each of red, green and blue (768 in all). Multiplying by
    // 7919 and keeping 16 bits scatters their values.
    palette.colormap.assign(3u << 8, 0);
    for (std::size_t i = 0; i < palette.colormap.size(); ++i)
        palette.colormap[i] = static_cast<std::uint16_t>(i * 7919u);
    TiffSpec ycbcr = rgb8;
    ycbcr.photometric = PHOTOMETRIC_YCBCR;
    ycbcr.subsamplingH = 2;
    ycbcr.subsamplingV = 2;
    emit(folder, "rgb8_icc", with(rgb8, rgb));
    emit(folder, "rgb16_icc", with(rgb16, wide));
    emit(folder, "rgba8_icc", with(rgba8, rgb));
    emit(folder, "cmyk8_icc", with(cmyk8, cmyk));
    emit(folder, "cmyk16_icc", with(cmyk16, cmyk));
    emit(folder, "cmyk8_icc_press", with(cmyk8, press));
    emit(folder, "cmyk16_icc_press", with(cmyk16, press));
    emit(folder, "grey8_icc", with(single(8, PHOTOMETRIC_MINISWHITE), grey));
    emit(folder, "grey16_icc", with(single(16, PHOTOMETRIC_MINISBLACK), grey));
    emit(folder, "lab8_icc", with(lab8, lab));
    emit(folder, "palette8_icc", with(palette, rgb));
    emit(folder, "ycbcr22_icc", with(ycbcr, rgb));
    // Keeping the first 200 bytes leaves a profile that ends partway through.
    emit(folder, "rgb8_icc_cut", with(rgb8, rgb.substr(0, 200)));
    emit(folder, "rgb8_icc_cmyk", with(rgb8, cmyk));
    // This keeps the 128-byte ICC header, the 4-byte tag count and four 12-byte tag entries (180
    // bytes in all), and drops the data those entries point at.
    emit(folder, "cmyk8_icc_no_tags", with(cmyk8, cmyk.substr(0, 128 + 4 + 12 * 4)));
    // Matrix-shapers whose curves are parametric ('para' tags), as colord writes them.
    const std::string colord = "/usr/share/color/icc/colord/";
    const std::string adobe = readFile(colord + "AdobeRGB1998.icc");
    const std::string proPhoto = readFile(colord + "ProPhotoRGB.icc");
    // The colord profiles are optional: each seed is written only when its profile file exists.
    if (!adobe.empty())
        emit(folder, "rgb8_icc_para", with(rgb8, adobe));
    if (!proPhoto.empty())
        emit(folder, "rgb16_icc_para", with(rgb16, proPhoto));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: seedgen <folder>\n");
        return 2;
    }
    TIFFSetWarningHandler(nullptr);
    const std::string folder = argv[1];
    // For each bit depth there is greyscale in every layout, and a palette of 3 << bits entries (6
    // at 1 bit, 196608 at 16 bits).
    for (unsigned bits : { 1u, 2u, 4u, 8u, 12u, 16u }) {
        layouts(folder, "grey" + std::to_string(bits), single(bits, PHOTOMETRIC_MINISBLACK));
        TiffSpec palette = single(bits, PHOTOMETRIC_PALETTE);
        palette.colormap.assign(3u << bits, 0);
        for (std::size_t i = 0; i < palette.colormap.size(); ++i)
            palette.colormap[i] = static_cast<std::uint16_t>(i * 7919u);
        // A 12-bit palette is built but never emitted; only 8 bits or fewer, and 16, are written.
        if (bits <= 8 || bits == 16)
            emit(folder, "palette" + std::to_string(bits), palette);
    }
    for (std::uint16_t compression :
        { COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4, COMPRESSION_CCITTRLE, COMPRESSION_PACKBITS }) {
        TiffSpec fax = single(1, PHOTOMETRIC_MINISWHITE);
        fax.compression = compression;
        // Only the Fax3 seed is written LSB-first, so that both fill orders appear.
        fax.fillOrder = compression == COMPRESSION_CCITTFAX3 ? FILLORDER_LSB2MSB : 0;
        emit(folder, "fax" + std::to_string(compression), fax);
    }
    for (unsigned bits : { 8u, 16u }) {
        TiffSpec rgb;
        rgb.bitsPerSample = static_cast<std::uint16_t>(bits);
        layouts(folder, "rgb" + std::to_string(bits), rgb);
        TiffSpec alpha = rgb;
        alpha.samplesPerPixel = 4;
        alpha.extraSamples = { EXTRASAMPLE_UNASSALPHA };
        emit(folder, "rgba" + std::to_string(bits), alpha);
        TiffSpec cmyk = rgb;
        cmyk.samplesPerPixel = 4;
        cmyk.photometric = PHOTOMETRIC_SEPARATED;
        emit(folder, "cmyk" + std::to_string(bits), cmyk);
        TiffSpec lab = rgb;
        lab.photometric = PHOTOMETRIC_CIELAB;
        emit(folder, "lab" + std::to_string(bits), lab);
    }
    TiffSpec ycbcr;
    ycbcr.photometric = PHOTOMETRIC_YCBCR;
    emit(folder, "ycbcr11", ycbcr);
    ycbcr.subsamplingH = 2;
    ycbcr.subsamplingV = 2;
    emit(folder, "ycbcr22", ycbcr);
    // The JPEG seed bypasses the 13 x 7 overload. With 2 x 2 subsampling, libtiff's JPEG codec
    // wants strips of a multiple of 16 rows, so the page is 16 x 16 in a single strip.
    TiffSpec jpeg = ycbcr;
    jpeg.compression = COMPRESSION_JPEG;
    jpeg.width = 16;
    jpeg.height = 16;
    jpeg.rowsPerStrip = 16;
    emit(folder, "jpeg_ycbcr", { { jpeg, busy(8) } });
    for (unsigned bits : { 16u, 32u, 64u }) {
        TiffSpec f = single(bits, PHOTOMETRIC_MINISBLACK);
        f.sampleFormat = SAMPLEFORMAT_IEEEFP;
        emit(folder, "float" + std::to_string(bits), f);
        // 64-bit integers are not written, so the 64-bit pass emits a 32-bit integer page a second
        // time.
        TiffSpec i = single(bits == 64 ? 32 : bits, PHOTOMETRIC_MINISBLACK);
        i.sampleFormat = SAMPLEFORMAT_INT;
        emit(folder, "int" + std::to_string(i.bitsPerSample), i);
    }
    // Orientation 1 is TIFF's default, top-left, so only 2 to 8 are written, each as an 8-bit page
    // and a 1-bit page.
    for (std::uint16_t orientation = 2; orientation <= 8; ++orientation) {
        TiffSpec o;
        o.orientation = orientation;
        emit(folder, "orientation" + std::to_string(orientation), o);
        TiffSpec fax = single(1, PHOTOMETRIC_MINISBLACK);
        fax.orientation = orientation;
        emit(folder, "bilevel_orientation" + std::to_string(orientation), fax);
    }
    TiffSpec page;
    page.width = 5;
    page.height = 3;
    // This is one file of three directories. The last page is 1-bit, and photometric 0 makes it
    // MinIsWhite.
    emit(folder, "three_pages", { { page, busy(8) }, { page, busy(8) }, { single(1, 0), busy(1) } });
    malformed(folder);
    profiled(folder);
    // The count covers only emit's successes, not the malformed files.
    std::printf("%d flavours\n", written);
    return 0;
}
