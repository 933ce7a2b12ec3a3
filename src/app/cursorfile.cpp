// SPDX-License-Identifier: MIT
#include "cursorfile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>

namespace {

quint16 little16(const QByteArray &bytes, qsizetype at)
{
    return static_cast<quint16>(static_cast<quint8>(bytes[at]) | static_cast<quint8>(bytes[at + 1]) << 8);
}

} // namespace

std::optional<QCursor> loadCursorFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Cursor files are a few kilobytes; anything much larger is not one.
    const QByteArray bytes = file.read(1 << 20);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The .cur layout is the .ico one with the hot spot where an icon keeps its planes and
    // bit count: type 2 in the header, then x and y in the first directory entry.
    QImageReader reader(&buffer, "ico");
    const QImage picture = reader.read();
    if (picture.isNull())
        return std::nullopt;
    const QPixmap pixmap = QPixmap::fromImage(picture);
    if (bytes.size() >= 14 && little16(bytes, 2) == 2) {
        const int x = std::min<int>(little16(bytes, 10), pixmap.width() - 1);
        const int y = std::min<int>(little16(bytes, 12), pixmap.height() - 1);
        return QCursor(pixmap, x, y);
    }
    return QCursor(pixmap);
}
