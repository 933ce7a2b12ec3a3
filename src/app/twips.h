// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>
#include <cmath>

// The window was designed in twips: 15 twips are one pixel at 96 DPI.
inline int twips(int value)
{
    return static_cast<int>(std::lround(value / 15.0));
}

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}
