// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <vector>

// Small TIFF fixtures for the window's tests.
namespace TestTiff {

// Writes a TIFF with one 8-bit grey page per value, each page filled with its value.
bool writeGreyPages(const QString &path, const std::vector<int> &values, int width = 8, int height = 8);

// Writes a TIFF of old-style JPEG grey pages (compression 6), one per JPEG stream given, each
// width x height. libtiff reads them but cannot copy their data, so tiffsplit writes a
// damaged first page and stops.
bool writeOldJpegPages(const QString &path, const QList<QByteArray> &jpegs, int width, int height);

// One page of writeProfiledPages: 3 (RGB) or 4 (CMYK) samples per pixel, and the bytes of
// its ICC profile (none when empty).
struct ProfiledPage
{
    QByteArray profile;
    int channels = 3;
};

// Writes a TIFF with one 8-bit page per entry, each a colourful pattern of width x height.
bool writeProfiledPages(const QString &path, const QList<ProfiledPage> &pages, int width, int height);

// The value of the first pixel of a converted page: reads a BMP (8 or 24 bit) or, from the
// test double of the converter, a TIFF. -1 when the file cannot be read.
int firstPixelValue(const QString &path);

} // namespace TestTiff
