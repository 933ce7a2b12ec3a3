// SPDX-License-Identifier: MIT
#include "windowstyle.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QPainter>
#include <QStyleOption>

WindowStyle::WindowStyle() = default;

void WindowStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    switch (element) {
    case PE_FrameGroupBox:
        drawFrame(option, painter, widget);
        break;
    case PE_FrameFocusRect:
        drawFocusRect(option, painter, widget);
        break;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        break;
    }
}

void WindowStyle::drawFrame(const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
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

void WindowStyle::drawFocusRect(const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    // A list asks for its current row's focus frame whatever moved the focus there; a mouse
    // user keeps the base style's.
    const bool inList = (option->state & State_Item) || qobject_cast<const QAbstractItemView *>(widget);
    if (inList && !(widget && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange))) {
        QProxyStyle::drawPrimitive(PE_FrameFocusRect, option, painter, widget);
        return;
    }
    QPalette::ColorRole text = inList ? QPalette::Text : QPalette::WindowText;
    const auto *focus = qstyleoption_cast<const QStyleOptionFocusRect *>(option);
    if (focus && focus->backgroundColor == option->palette.color(QPalette::Highlight))
        text = QPalette::HighlightedText; // on a selected row
    // A row's frame goes inside it, where a selected row's own colour surrounds it; a
    // caption's stays inside its control, which may be only just taller than the text.
    QRect frame = option->rect;
    if (inList)
        frame.adjust(1, 1, -1, -1);
    else if (widget)
        frame &= widget->rect();
    drawFocusFrame(option, painter, frame, text);
}

void WindowStyle::drawControl(
    ControlElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    // Inside the button's edge, around its caption, where the highlighted outline does not
    // hide it.
    if (element == CE_PushButton && (option->state & State_HasFocus))
        drawFocusFrame(option, painter, option->rect.adjusted(3, 3, -3, -3), QPalette::ButtonText);
}

void WindowStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_Slider && (option->state & State_HasFocus))
        drawFocusFrame(option, painter, option->rect, QPalette::WindowText);
}

void WindowStyle::drawFocusFrame(
    const QStyleOption *option, QPainter *painter, const QRect &rect, QPalette::ColorRole text)
{
    // Shown to keyboard users only, as the base style does.
    if (!(option->state & State_KeyboardFocusChange))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(option->palette.color(text), 1));
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->restore();
}
