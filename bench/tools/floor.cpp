// SPDX-License-Identifier: MIT
// floor: the least any converter must do for a page: libtiff decodes every strip or tile,
// and a BMP's worth of bytes is written. The speed bench reports our time against it.
//
//   floor <input.tif> <page from 1> <output> <bits per pixel of the BMP>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <tiffio.h>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: floor <input.tif> <page> <output> <bits>\n");
        return 2;
    }
    // A null handler turns libtiff's warnings off, so only the usage line can reach stderr.
    TIFFSetWarningHandler(nullptr);
    TIFF *tif = TIFFOpen(argv[1], "rm");
    // Pages are counted from 1 and directories from 0, so page "1" opens directory 0. The 'm' in
    // the mode asks libtiff not to memory-map the file.
    if (!tif || !TIFFSetDirectory(tif, static_cast<tdir_t>(std::atoi(argv[2]) - 1)))
        return 1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t photometric = 0;
    std::uint16_t compression = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Old-style JPEG goes through libtiff's whole-image RGBA reader instead of the strip-and-tile
    // loop below.
    if (compression == COMPRESSION_OJPEG) {
        std::vector<std::uint32_t> raster(std::size_t { width } * height);
        if (!TIFFReadRGBAImage(tif, width, height, raster.data(), 1))
            return 1;
    } else {
        // This must come before the strip or tile size is asked for, because the colour mode
        // changes how many bytes each strip decodes to.
        if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        const bool tiled = TIFFIsTiled(tif);
        const tmsize_t size = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
        // One buffer sized for a single strip or tile is reused for every read.
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
        const std::uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
        for (std::uint32_t i = 0; i < count; ++i) {
            const tmsize_t got = tiled ? TIFFReadEncodedTile(tif, i, buffer.data(), size)
                                       : TIFFReadEncodedStrip(tif, i, buffer.data(), size);
            // Only a negative count is a failure; a short last strip is not.
            if (got < 0)
                return 1;
        }
    }
    TIFFClose(tif);

    const unsigned bits = static_cast<unsigned>(std::atoi(argv[4]));
    // Each BMP row is padded to a multiple of 4 bytes. For example, width 13 at 24 bits is 312
    // bits, and (312 + 31) / 32 * 4 gives 40 bytes.
    const std::uint64_t stride = (std::uint64_t { width } * bits + 31) / 32 * 4;
    // The file is a 54-byte header, then 4 bytes per palette entry for 8 bits or fewer (8 bits
    // adds 1024), then the rows. A 13 x 7 page at 24 bits comes to 54 + 40 * 7 = 334 bytes.
    std::uint64_t remaining = 54 + (bits <= 8 ? 4u << bits : 0u) + stride * height;
    FILE *out = std::fopen(argv[3], "wb");
    if (!out)
        return 1;
    // The bytes are all zero: only how many are written counts, in 1 MiB writes.
    std::vector<char> chunk(std::size_t { 1 } << 20, 0);
    while (remaining > 0) {
        const std::size_t n = remaining < chunk.size() ? static_cast<std::size_t>(remaining) : chunk.size();
        if (std::fwrite(chunk.data(), 1, n, out) != n)
            return 1;
        remaining -= n;
    }
    // fclose can report a write that failed late, so its result decides the exit status.
    return std::fclose(out) == 0 ? 0 : 1;
}
