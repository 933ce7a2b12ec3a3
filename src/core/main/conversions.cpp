// SPDX-License-Identifier: MIT
#include "core/main/conversions.h"

#include "core/errors/runtimeerror.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace Conversions {
namespace {

// Base 8 accepts 0-7, base 16 adds a-f in either case, and any other base is treated as decimal.
bool isDigit(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (base == 8)
        return u >= u'0' && u <= u'7';
    if (base == 16)
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    return u >= u'0' && u <= u'9';
}

// "&H" and "&O" numbers: up to 4 digits are a 16-bit value, more a 32-bit one, both signed.
double radixValue(const QString &digits, int base)
{
    quint64 value = 0;
    for (QChar c : digits)
        value = value * static_cast<quint64>(base) + static_cast<quint64>(QString(c).toInt(nullptr, base));
    const int bitsPerDigit = base == 16 ? 4 : 3;
    // Width follows the digit count, not the value: "&HFFFF" (16 bits) gives -1 as a 16-bit value,
    // while "&H0FFFF" (20 bits) is wide and gives 65535.
    const bool wide = digits.size() * bitsPerDigit > 16;
    if (!wide && value <= 0xFFFF)
        return static_cast<qint16>(static_cast<quint16>(value));
    // Anything beyond 32 bits is overflow, while within them "&HFFFFFFFF" wraps to -1.
    if (value > 0xFFFFFFFFull)
        throw RuntimeError(6);
    return static_cast<qint32>(static_cast<quint32>(value));
}

// Parses the longest number at the start of text (which holds no blanks). Returns the value
// and how many characters it used; nothing when no number starts there.
std::optional<double> leadingNumber(const QString &text, qsizetype &used)
{
    used = 0;
    // Only "&H" and "&O", in either case, start a radix number; "&" with anything else, or with no
    // digits after it, is no number.
    if (text.size() >= 2 && text[0] == QLatin1Char('&')) {
        const QChar kind = text[1].toUpper();
        const int base = kind == QLatin1Char('H') ? 16 : kind == QLatin1Char('O') ? 8 : 0;
        if (base == 0)
            return std::nullopt;
        qsizetype i = 2;
        while (i < text.size() && isDigit(text[i], base))
            ++i;
        if (i == 2)
            return std::nullopt;
        used = i;
        return radixValue(text.mid(2, i - 2), base);
    }
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    const qsizetype mantissaStart = i;
    while (i < text.size() && isDigit(text[i], 10))
        ++i;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && isDigit(text[i], 10))
            ++i;
    }
    const QString mantissa = text.mid(mantissaStart, i - mantissaStart);
    // A sign alone, or a lone "." with or without a sign, leaves no number.
    if (mantissa.isEmpty() || mantissa == QStringLiteral("."))
        return std::nullopt;
    if (i < text.size()) {
        const QChar e = text[i].toUpper();
        // An exponent counts only when digits follow it: "1e" uses one character, "2.5D3" uses
        // five.
        if (e == QLatin1Char('E') || e == QLatin1Char('D')) {
            qsizetype j = i + 1;
            if (j < text.size() && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
                ++j;
            const qsizetype digits = j;
            while (j < text.size() && isDigit(text[j], 10))
                ++j;
            if (j > digits)
                i = j;
        }
    }
    used = i;
    QByteArray ascii = text.left(i).toLatin1();
    // strtod knows no D exponent, so it is rewritten as e, and "2.5D3" parses as 2500.
    ascii.replace('d', 'e').replace('D', 'e');
    const double value = std::strtod(ascii.constData(), nullptr);
    // Values too large for a double, such as "1e999", come back infinite and raise overflow.
    if (!std::isfinite(value))
        throw RuntimeError(6);
    return value;
}

} // namespace

QString booleanText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

bool toBoolean(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
        return false;
    qsizetype used = 0;
    const std::optional<double> number = leadingNumber(trimmed, used);
    // The whole trimmed text must be one number: "1x" or "" raises type mismatch, while "&H1" is
    // true and "-0" is false.
    if (!number || used != trimmed.size())
        throw RuntimeError(13);
    return *number != 0.0;
}

double numericPrefix(const QString &text)
{
    QString compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        // Only spaces, tabs and line feeds are dropped; any other character, a carriage return
        // included, ends the number.
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n'))
            compact.append(c);
    }
    qsizetype used = 0;
    // Text with no leading number gives 0, but a radix or exponent overflow still throws
    // RuntimeError 6.
    return leadingNumber(compact, used).value_or(0.0);
}

int roundHalfEven(double value)
{
    const double rounded = std::nearbyint(value); // the default rounding mode: halves to even
    // Ties go to even, so 2.5 gives 2 and 3.5 gives 4; the negated test also sends NaN to
    // overflow.
    if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()))
        throw RuntimeError(6);
    return static_cast<int>(rounded);
}

} // namespace Conversions
