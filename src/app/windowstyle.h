// SPDX-License-Identifier: MIT
#pragma once

#include <QProxyStyle>

// The application's style where the window draws differently from it:
// - the frames are drawn as an outline only. Fusion fills a frame's inside with a faint grey,
//   which shows the white boxes of the labels and option buttons on it; the designed frames
//   share the window's white.
// - the keyboard focus is framed in the colour of the text it surrounds, so it shows wherever
//   that text reads. Fusion tints its focus frames with the highlight colour, faint on the
//   white surfaces and next to invisible on a dark list, and gives push buttons and sliders
//   none, only a highlighted outline that a light or high-contrast palette barely shows.
class WindowStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    WindowStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;

private:
    void drawFrame(const QStyleOption *option, QPainter *painter, const QWidget *widget) const;
    void drawFocusRect(const QStyleOption *option, QPainter *painter, const QWidget *widget) const;
    // A frame around rect in the colour of the text role when the control has the keyboard's
    // focus.
    static void drawFocusFrame(
        const QStyleOption *option, QPainter *painter, const QRect &rect, QPalette::ColorRole text);
};
