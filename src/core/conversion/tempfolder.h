// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The temporary folder T of a conversion run: the TEMP folder when only the current user can
// write to it, otherwise the user's private folder under the system's temporary folder. The
// run executes helper programs that it finds in T, so T must never be a folder where another
// user could plant one. Returns "" when no such folder can be had.
QString RunTempFolder();
