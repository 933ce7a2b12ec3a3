// SPDX-License-Identifier: MIT
// Draws the program's pictures at build time: the hand cursor and the list's drag icon that
// sit beside the executable, and the application icon at the icon theme's sizes. They are
// drawn by our own code so the repository holds no binary images.
#include "appicon.h"
#include "icofile.h"

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTransform>
#include <cstdio>

namespace {

QPainterPath roundedRect(qreal x, qreal y, qreal width, qreal height, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, width, height), radius, radius);
    return path;
}

// A pointing hand, index finger up, white with a black outline, in the size of the usual
// 32 x 32 arrow. The tip of the finger is the hotspot.
IcoFile::Image handCursor()
{
    QPainterPath hand = roundedRect(9.5, 1.5, 5, 17, 2.5); // index finger
    hand = hand.united(roundedRect(14.5, 10.5, 4.5, 10, 2.25));
    hand = hand.united(roundedRect(19, 11.5, 4.5, 9, 2.25));
    hand = hand.united(roundedRect(23.5, 13, 4, 8, 2));
    hand = hand.united(roundedRect(9.5, 15, 18, 12.5, 4.5)); // palm
    hand = hand.united(roundedRect(12, 24, 13, 6.5, 1.5)); // wrist
    QTransform thumb;
    thumb.translate(11, 21.5);
    thumb.rotate(40);
    hand = hand.united(thumb.map(roundedRect(-8.5, -2.25, 10, 4.5, 2.25)));

    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawPath(hand.simplified());
    // The creases between the folded fingers.
    for (const qreal x : { 14.5, 19.0, 23.5 })
        painter.drawLine(QPointF(x, 15.5), QPointF(x, 19));
    painter.end();
    return { image, QPoint(12, 1) };
}

// A list entry on its way to a new place: a row lifted out of the list with a shadow, and
// an arrow up and down beside it.
QImage dragPicture(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 70));
    painter.drawRoundedRect(QRectF(11, 12, 20, 10), 2, 2); // shadow
    painter.setPen(QPen(QColor(0x2c, 0x47, 0x70), 1.2));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(9, 10, 20, 10), 2, 2); // the entry
    painter.setPen(QPen(QColor(0x4a, 0x6f, 0xa8), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(12.5, 15), QPointF(25.5, 15)); // its text
    QPainterPath arrow;
    arrow.moveTo(4, 3);
    arrow.lineTo(8, 8);
    arrow.lineTo(5.5, 8);
    arrow.lineTo(5.5, 22);
    arrow.lineTo(8, 22);
    arrow.lineTo(4, 27);
    arrow.lineTo(0, 22);
    arrow.lineTo(2.5, 22);
    arrow.lineTo(2.5, 8);
    arrow.lineTo(0, 8);
    arrow.closeSubpath();
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(QColor(0x2c, 0x47, 0x70));
    painter.translate(1, 1);
    painter.drawPath(arrow);
    painter.end();
    return image;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(
            stderr, "make-artwork: cannot write %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

bool writeImage(const QString &path, const QImage &image)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        std::fprintf(
            stderr, "make-artwork: cannot write %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

// The application icon in the hicolor theme's layout: <size>x<size>/apps/<name>.png for each
// size the desktops look for, and scalable/apps/<name>.svg.
bool writeThemeIcons(const QString &themeFolder, const QString &name)
{
    for (const int size : applicationIconSizes()) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(themeFolder).arg(size);
        if (!QDir().mkpath(folder)
            || !writeImage(
                folder + QLatin1Char('/') + name + QStringLiteral(".png"), applicationIconImage(size)))
            return false;
    }
    const QString scalable = themeFolder + QStringLiteral("/scalable/apps");
    return QDir().mkpath(scalable)
        && writeFile(scalable + QLatin1Char('/') + name + QStringLiteral(".svg"), applicationIconSvg());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fputs("usage: make-artwork <program folder> <icon theme folder> <icon name>\n", stderr);
        return 2;
    }
    const QString programFolder = QFile::decodeName(argv[1]);
    const QString themeFolder = QFile::decodeName(argv[2]);
    const QString iconName = QFile::decodeName(argv[3]);
    const bool written = QDir().mkpath(programFolder)
        && writeFile(programFolder + QStringLiteral("/HAND-M.CUR"), IcoFile::cursor({ handCursor() }))
        && writeFile(
            programFolder + QStringLiteral("/drag.ico"), IcoFile::icon({ dragPicture(32), dragPicture(16) }))
        && writeThemeIcons(themeFolder, iconName);
    return written ? 0 : 1;
}
