// SPDX-License-Identifier: MIT
#include "appicon.h"

#include <QByteArray>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The picture, in a 64 x 64 grid. Only shapes that SVG and QPainter draw alike are used (a
// rounded rectangle with a vertical gradient, one stroked polyline with round caps and joins)
// and no text: a font would differ from one machine to the next.
constexpr qreal GridSize = 64;
// All shapes are in 64-unit grid coordinates, shared by the painter and the SVG text.
constexpr QRectF Tile(4, 4, 56, 56);
constexpr qreal TileRadius = 10;
constexpr QRgb TileTop = 0x4a6fa8;
constexpr QRgb TileBottom = 0x2c4770;
// These five points are the corners of the one stroke, drawn as a polyline.
constexpr QPointF Letter[] = { { 15, 20 }, { 23.5, 45 }, { 32, 27 }, { 40.5, 45 }, { 49, 20 } };
constexpr qreal LetterWidth = 7;
constexpr QRgb LetterColour = 0xffffff;

// Up to 6 significant digits: 23.5 prints as "23.5" and 64 as "64", never with trailing zeros.
QByteArray number(qreal value)
{
    return QByteArray::number(value, 'g', 6);
}

QByteArray colour(QRgb rgb)
{
    // QColor::name gives "#rrggbb", so these constants carry no alpha.
    return QColor(rgb).name().toLatin1();
}

void paint(QPainter &painter, int size)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling by size / 64 maps the grid onto the image: 0.25 at 16 pixels, 4 at 256 pixels.
    painter.scale(size / GridSize, size / GridSize);
    // The gradient runs from the tile's top (4) to its bottom (60) in grid units. It matches the
    // SVG's userSpaceOnUse gradient, so both renderings agree.
    QLinearGradient gradient(0, Tile.top(), 0, Tile.bottom());
    gradient.setColorAt(0, QColor(TileTop));
    gradient.setColorAt(1, QColor(TileBottom));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(Tile, TileRadius, TileRadius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(LetterColour), LetterWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(Letter, static_cast<int>(std::size(Letter)));
}

} // namespace

QImage applicationIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // The image starts transparent, so the area outside the rounded corners stays clear.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, size);
    // Painting is ended before the image is returned, so all drawing has reached it.
    painter.end();
    return image;
}

QList<int> applicationIconSizes()
{
    return { 16, 22, 24, 32, 48, 64, 128, 256 };
}

QIcon applicationIcon()
{
    QIcon icon;
    // Each size is painted at its own resolution, not scaled from one bitmap.
    for (const int size : applicationIconSizes())
        icon.addPixmap(QPixmap::fromImage(applicationIconImage(size)));
    return icon;
}

QByteArray applicationIconSvg()
{
    QByteArray letter;
    for (const QPointF &point : Letter)
        letter += (letter.isEmpty() ? "M" : " L") + number(point.x()) + ' ' + number(point.y());
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!-- SPDX-License-Identifier: MIT -->\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
        + number(GridSize) + "\" height=\"" + number(GridSize) + "\" viewBox=\"0 0 " + number(GridSize) + ' '
        + number(GridSize) + "\">\n"
        + "  <defs>\n"
          "    <linearGradient id=\"tile\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\""
        + number(Tile.top()) + "\" x2=\"0\" y2=\"" + number(Tile.bottom()) + "\">\n"
        + "      <stop offset=\"0\" stop-color=\"" + colour(TileTop) + "\"/>\n"
        + "      <stop offset=\"1\" stop-color=\"" + colour(TileBottom) + "\"/>\n"
        + "    </linearGradient>\n"
          "  </defs>\n"
          "  <rect x=\""
        + number(Tile.x()) + "\" y=\"" + number(Tile.y()) + "\" width=\"" + number(Tile.width())
        + "\" height=\"" + number(Tile.height()) + "\" rx=\"" + number(TileRadius) + "\" ry=\""
        + number(TileRadius) + "\" fill=\"url(#tile)\"/>\n" + "  <path d=\"" + letter
        + "\" fill=\"none\" stroke=\"" + colour(LetterColour) + "\" stroke-width=\"" + number(LetterWidth)
        + "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"
          "</svg>\n";
}
