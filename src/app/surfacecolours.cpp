// SPDX-License-Identifier: MIT
#include "surfacecolours.h"

#include <QPalette>
#include <QWidget>

namespace SurfaceColours {

void fixBackground(QWidget *widget, const QColor &background)
{
    // Starting from the widget's own palette keeps every role not set here as the desktop gave it;
    // setColor without a group sets Window in all groups.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    widget->setPalette(palette);
}

void fix(QWidget *widget, const QColor &background, const QColor &text, const QColor &disabledText)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    // WindowText is set group by group so that the disabled group can get its own colour; one call
    // without a group would give it the active colour.
    palette.setColor(QPalette::Active, QPalette::WindowText, text);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, text);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    widget->setPalette(palette);
}

void fixIndicator(QWidget *option, const QColor &ground, const QColor &mark, const QColor &disabledMark)
{
    QPalette palette = option->palette();
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        palette.setColor(group, QPalette::Base, ground);
        palette.setColor(group, QPalette::Text, group == QPalette::Disabled ? disabledMark : mark);
    }
    option->setPalette(palette);
}

void groundOnBase(QWidget *view)
{
    QPalette palette = view->palette();
    // Each group copies its own Base, so a disabled view's window colour follows its disabled base
    // and not the active one.
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        palette.setColor(group, QPalette::Window, palette.color(group, QPalette::Base));
    view->setPalette(palette);
}

} // namespace SurfaceColours
