// SPDX-License-Identifier: MIT
#include "icofile.h"

#include <QByteArray>
#include <QtEndian>

namespace IcoFile {
namespace {

// Written as the type word of the file header.
enum class Kind : quint16 {
    Icon = 1,
    Cursor = 2,
};

// Stores only the low 16 bits, little-endian, so values passed in must fit.
void put16(QByteArray &out, quint32 value)
{
    char bytes[2];
    qToLittleEndian(static_cast<quint16>(value), bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// One image as the directory entry points to it: the header of a bottom-up DIB whose
// height counts the colour rows and the mask rows together, the BGRA rows, then the mask
// (a set bit is transparent), each mask row padded to four bytes.
QByteArray bitmap(const QImage &picture)
{
    // ARGB32 makes every scanline an array of QRgb, whatever the input format.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const auto width = static_cast<quint32>(image.width());
    const auto height = static_cast<quint32>(image.height());
    // Mask rows hold 1 bit per pixel padded to whole 32-bit words: width 16 gives (16 + 31) / 32 *
    // 4 = 4 bytes, width 33 gives 8.
    const quint32 maskStride = (width + 31) / 32 * 4;
    QByteArray out;
    // A 40-byte BITMAPINFOHEADER: doubled height, one plane, 32 bits, no compression, and image
    // size (width * 4 + maskStride) * height. The resolution and colour-count fields stay 0.
    put32(out, 40);
    put32(out, width);
    put32(out, height * 2);
    put16(out, 1);
    put16(out, 32);
    put32(out, 0); // BI_RGB
    put32(out, (width * 4 + maskStride) * height);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    // Rows go bottom-up, each pixel written as B, G, R, A.
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            out.append(static_cast<char>(qBlue(row[x])));
            out.append(static_cast<char>(qGreen(row[x])));
            out.append(static_cast<char>(qRed(row[x])));
            out.append(static_cast<char>(qAlpha(row[x])));
        }
    }
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QByteArray mask(static_cast<qsizetype>(maskStride), '\0');
        for (int x = 0; x < image.width(); ++x) {
            // Only fully transparent pixels set their mask bit, most significant bit first.
            if (qAlpha(row[x]) == 0)
                mask[x / 8] = static_cast<char>(mask[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(mask);
    }
    return out;
}

QByteArray file(Kind kind, const QList<Image> &images)
{
    QByteArray out;
    put16(out, 0);
    put16(out, static_cast<quint16>(kind));
    put16(out, static_cast<quint32>(images.size()));
    QList<QByteArray> bitmaps;
    for (const Image &image : images)
        bitmaps.append(bitmap(image.picture));
    // Bitmaps follow the 6-byte header and one 16-byte entry per image. A single image starts at
    // 22; the next starts at 22 plus the first bitmap's size.
    auto offset = static_cast<quint32>(6 + 16 * images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QImage &picture = images[i].picture;
        // A size of 256 is written as 0.
        out.append(static_cast<char>(picture.width() & 0xff));
        out.append(static_cast<char>(picture.height() & 0xff));
        out.append('\0'); // no palette
        out.append('\0');
        if (kind == Kind::Cursor) {
            put16(out, static_cast<quint32>(images[i].hotspot.x()));
            put16(out, static_cast<quint32>(images[i].hotspot.y()));
        } else {
            put16(out, 1);
            put16(out, 32);
        }
        put32(out, static_cast<quint32>(bitmaps[i].size()));
        put32(out, offset);
        offset += static_cast<quint32>(bitmaps[i].size());
    }
    for (const QByteArray &bytes : bitmaps)
        out.append(bytes);
    return out;
}

} // namespace

// Icon entries carry no hotspot, so a default QPoint is used.
QByteArray icon(const QList<QImage> &images)
{
    QList<Image> entries;
    for (const QImage &picture : images)
        entries.append({ picture, {} });
    return file(Kind::Icon, entries);
}

QByteArray cursor(const QList<Image> &images)
{
    return file(Kind::Cursor, images);
}

} // namespace IcoFile
