// SPDX-License-Identifier: MIT
#include "surfacecolours.h"

#include <QPalette>
#include <QWidget>

namespace SurfaceColours {

void fixBackground(QWidget *widget, const QColor &background)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    widget->setPalette(palette);
}

void fix(QWidget *widget, const QColor &background, const QColor &text, const QColor &disabledText)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Active, QPalette::WindowText, text);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, text);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    widget->setPalette(palette);
}

void groundOnBase(QWidget *view)
{
    QPalette palette = view->palette();
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        palette.setColor(group, QPalette::Window, palette.color(group, QPalette::Base));
    view->setPalette(palette);
}

} // namespace SurfaceColours
