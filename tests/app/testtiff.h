// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <vector>

// Small TIFF fixtures for the window's tests.
namespace TestTiff {

// Writes a TIFF with one 8-bit grey page per value, each page filled with its value.
bool writeGreyPages(const QString &path, const std::vector<int> &values, int width = 8, int height = 8);

// The value of the first pixel of a converted page: reads a BMP (8 or 24 bit) or, from the
// test double of the converter, a TIFF. -1 when the file cannot be read.
int firstPixelValue(const QString &path);

} // namespace TestTiff
