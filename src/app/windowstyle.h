// SPDX-License-Identifier: MIT
#pragma once

#include <QProxyStyle>

// The application's style for the window's frames, drawn as an outline only. Fusion fills a
// frame's inside with a faint grey, which shows the white boxes of the labels and option
// buttons on it; the designed frames share the window's white.
class WindowStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    WindowStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
};
