// SPDX-License-Identifier: MIT
#include "appicon.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

QIcon applicationIcon()
{
    QIcon icon;
    for (const int size : { 16, 32, 48, 64 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0x3b, 0x5b, 0x8c));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        QFont font(QStringLiteral("Arial"));
        font.setBold(true);
        font.setPixelSize(size * 3 / 4);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("W"));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
