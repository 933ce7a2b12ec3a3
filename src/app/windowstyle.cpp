// SPDX-License-Identifier: MIT
#include "windowstyle.h"

#include <QGroupBox>
#include <QPainter>
#include <QStyleOption>

WindowStyle::WindowStyle() = default;

void WindowStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    if (element != PE_FrameGroupBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The frame starts below the title, where the base style starts it.
    const auto *box = qobject_cast<const QGroupBox *>(widget);
    const int top = box && !box->title().isEmpty()
        ? std::max(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget), option->fontMetrics.height())
        : 0;
    const QRectF frame = QRectF(option->rect.adjusted(0, top + 4, -1, -1)).adjusted(0.5, 0.5, 0, 0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(option->palette.color(QPalette::Window).darker(135), 1));
    painter->drawRoundedRect(frame, 2, 2);
    painter->restore();
}
