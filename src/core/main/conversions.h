// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The runtime's conversions between setting text and values.
namespace Conversions {

// "True" or "False".
QString booleanText(bool value);
// Text to Boolean: "True" and "False" in any letter case, or any number (zero is false).
// Throws RuntimeError 13 (type mismatch) for anything else.
bool toBoolean(const QString &text);
// The numeric value of the longest leading number in text, blanks ignored ("62.5" 62.5,
// " 1 2" 12, "&H1F" 31, "abc" 0).
double numericPrefix(const QString &text);
// Rounds to the nearest integer, halves to the even neighbour. Throws RuntimeError 6
// (overflow) outside the 32-bit range.
int roundHalfEven(double value);

} // namespace Conversions
