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

// Gives an option button's indicator (its ground and its mark, drawn from Base and Text) the
// design's colours in every colour group, so that its state reads as on a light desktop. A dark
// desktop's indicator is a dark disc, which on the designed white looks like a selected option.
// Only for controls without children: the roles would pass on to them.
void fixIndicator(QWidget *option, const QColor &ground, const QColor &mark, const QColor &disabledMark);

// Fills what an item view draws with the window colour (the header beyond its last column,
// the ground of its scroll bars) with the view's own base colour instead, in every colour
// group.
void groundOnBase(QWidget *view);

} // namespace SurfaceColours
