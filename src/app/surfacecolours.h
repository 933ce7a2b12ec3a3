// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>

class QWidget;

// Colours for the parts of the window whose background the design fixes. A desktop palette
// brings its own text colours, made for its own backgrounds: light text on a dark desktop would
// vanish on the designed white. So wherever the background is fixed, the text colour is fixed
// with it; everything else keeps following the desktop.
namespace SurfaceColours {

// The design's text colour on white.
inline const QColor DesignedText = Qt::black;
// Disabled text on white: visibly lighter than black, still above 5:1 against white.
inline const QColor DesignedDisabledText = QColor(0x6d, 0x6d, 0x6d);

// Gives widget a fixed background (Window) in every colour group.
void fixBackground(QWidget *widget, const QColor &background);

// Gives widget a fixed background and text (WindowText) that reads on it, in every colour
// group: text in the active and inactive window, disabledText when the widget is disabled.
void fix(QWidget *widget, const QColor &background, const QColor &text, const QColor &disabledText);

// Fills what an item view draws with the window colour (the header beyond its last column,
// the ground of its scroll bars) with the view's own base colour instead, in every colour
// group.
void groundOnBase(QWidget *view);

} // namespace SurfaceColours
