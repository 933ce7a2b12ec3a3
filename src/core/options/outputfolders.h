// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace OutputFolders {

// The path of a special folder; id 0 is the desktop. "" when it cannot be resolved.
QString SpecialFolderPath(int id);

// The output folder at first start: the desktop followed by a separator; the home folder
// stands in where there is no desktop folder.
QString DefaultOutputFolder();

} // namespace OutputFolders
