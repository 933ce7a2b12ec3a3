// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

// The program's icon, drawn in code: a white "W" on a slate-blue tile.
QIcon applicationIcon();
