// SPDX-License-Identifier: MIT
#include "testtiff.h"

#include <QFile>
#include <tiffio.h>
#include <vector>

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

bool writeProfiledPages(const QString &path, const QList<ProfiledPage> &pages, int width, int height)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    bool ok = true;
    for (const ProfiledPage &page : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.channels);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.channels == 4 ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
        if (!page.profile.isEmpty())
            TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(page.profile.size()),
                page.profile.constData());
        std::vector<uint8_t> row(static_cast<size_t>(width * page.channels));
        for (int y = 0; y < height; ++y) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = static_cast<uint8_t>((i * 37 + static_cast<size_t>(y) * 23) % 256);
            ok = ok && TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) >= 0;
        }
        ok = ok && TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ok;
}

bool writeOldJpegPages(const QString &path, const QList<QByteArray> &jpegs, int width, int height)
{
    // libtiff writes no old-style JPEG, so the file is laid out byte by byte: the header, the
    // JPEG streams, then one directory per page.
    QByteArray bytes("II*\0\0\0\0\0", 8);
    const auto put16 = [&](quint32 v) {
        bytes.append(static_cast<char>(v & 0xff));
        bytes.append(static_cast<char>((v >> 8) & 0xff));
    };
    const auto put32 = [&](quint32 v) {
        put16(v & 0xffff);
        put16(v >> 16);
    };
    QList<quint32> offsets;
    for (const QByteArray &jpeg : jpegs) {
        offsets.append(static_cast<quint32>(bytes.size()));
        bytes.append(jpeg);
        if (bytes.size() % 2)
            bytes.append('\0');
    }
    constexpr quint32 Entries = 12;
    constexpr quint32 IfdSize = 2 + 12 * Entries + 4;
    const auto firstIfd = static_cast<quint32>(bytes.size());
    for (qsizetype i = 0; i < jpegs.size(); ++i) {
        const auto w = static_cast<quint32>(width);
        const auto h = static_cast<quint32>(height);
        const auto size = static_cast<quint32>(jpegs[i].size());
        const quint32 entries[Entries][4] = {
            { 256, 4, 1, w }, // ImageWidth
            { 257, 4, 1, h }, // ImageLength
            { 258, 3, 1, 8 }, // BitsPerSample
            { 259, 3, 1, 6 }, // Compression: old-style JPEG
            { 262, 3, 1, 1 }, // Photometric: min-is-black
            { 273, 4, 1, offsets[i] }, // StripOffsets
            { 277, 3, 1, 1 }, // SamplesPerPixel
            { 278, 4, 1, h }, // RowsPerStrip
            { 279, 4, 1, size }, // StripByteCounts
            { 512, 3, 1, 1 }, // JPEGProc: baseline
            { 513, 4, 1, offsets[i] }, // JPEGInterchangeFormat
            { 514, 4, 1, size }, // JPEGInterchangeFormatLength
        };
        put16(Entries);
        for (const auto &entry : entries) {
            put16(entry[0]);
            put16(entry[1]);
            put32(entry[2]);
            if (entry[1] == 3) {
                put16(entry[3]);
                put16(0);
            } else {
                put32(entry[3]);
            }
        }
        put32(i + 1 < jpegs.size() ? firstIfd + static_cast<quint32>(i + 1) * IfdSize : 0);
    }
    for (int b = 0; b < 4; ++b)
        bytes[4 + b] = static_cast<char>((firstIfd >> (8 * b)) & 0xff);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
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
