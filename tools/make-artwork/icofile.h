// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QList>
#include <QPoint>

class QByteArray;

// Windows icon (.ico) and cursor (.cur) files: a directory of images, each a 32-bit
// BITMAPINFOHEADER bitmap with its alpha channel and a 1-bit mask for readers that ignore
// alpha. The two formats differ in one word of the header and in what the directory entry
// carries: a cursor's entry holds its hotspot where an icon's holds planes and bit count.
namespace IcoFile {

struct Image
{
    QImage picture; // at most 256 x 256; converted to ARGB32
    QPoint hotspot; // cursors only: the pixel that points
};

// The bytes of an icon file holding the images in the given order.
QByteArray icon(const QList<QImage> &images);

// The bytes of a cursor file holding the images in the given order.
QByteArray cursor(const QList<Image> &images);

} // namespace IcoFile
