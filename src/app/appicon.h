// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QList>

class QByteArray;
class QImage;

// The program's icon: a white "W" drawn as one stroke on a slate-blue tile. The window icon,
// the PNG sizes and the scalable SVG of the desktop's icon theme all come from the one
// description in appicon.cpp, so the menu and the window always show the same picture.

// The sizes the icon is painted at, for the window and the icon theme alike: the theme's
// usual sizes, so no desktop has to scale a bitmap.
QList<int> applicationIconSizes();

// The icon at each of those sizes, painted without any image-format plugin.
QIcon applicationIcon();

// The icon painted into a transparent size x size image.
QImage applicationIconImage(int size);

// The icon as a standalone SVG document (64 x 64 user units).
QByteArray applicationIconSvg();
