// SPDX-License-Identifier: MIT
#include "testtiff.h"

#include <QFile>
#include <tiffio.h>

namespace TestTiff {

bool writeGreyPages(const QString &path, const std::vector<int> &values, int width, int height)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    bool ok = true;
    for (const int value : values) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
        std::vector<uint8_t> row(static_cast<size_t>(width), static_cast<uint8_t>(value));
        for (int y = 0; y < height; ++y)
            ok = ok && TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) >= 0;
        ok = ok && TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ok;
}

int firstPixelValue(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    if (bytes.startsWith("BM") && bytes.size() >= 54) {
        const auto u32 = [&](int at) {
            return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]))
                | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8
                | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16
                | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
        };
        const uint32_t offset = u32(10);
        const int bits = static_cast<uint8_t>(bytes[28]);
        if (offset >= static_cast<uint32_t>(bytes.size()))
            return -1;
        const auto first = static_cast<uint8_t>(bytes[static_cast<int>(offset)]);
        if (bits == 24)
            return first; // blue of the bottom-left pixel: grey pages have equal channels
        if (bits == 8)
            return static_cast<uint8_t>(bytes[54 + 4 * first]); // through the palette
        return -1;
    }
    file.close();
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return -1;
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
    const int value = TIFFReadScanline(tif, row.data(), 0, 0) >= 0 && !row.empty() ? row[0] : -1;
    TIFFClose(tif);
    return value;
}

} // namespace TestTiff
