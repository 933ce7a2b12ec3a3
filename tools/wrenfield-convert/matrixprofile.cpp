// SPDX-License-Identifier: MIT
#include "matrixprofile.h"

#include "colourtable.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace wfc {

namespace {

constexpr std::uint32_t Colorants[3] = { iccSignature('r', 'X', 'Y', 'Z'), iccSignature('g', 'X', 'Y', 'Z'),
    iccSignature('b', 'X', 'Y', 'Z') };
constexpr std::uint32_t Curves[3] = { iccSignature('r', 'T', 'R', 'C'), iccSignature('g', 'T', 'R', 'C'),
    iccSignature('b', 'T', 'R', 'C') };
constexpr std::uint32_t GreyCurve = iccSignature('k', 'T', 'R', 'C');

// sRGB's colorants (columns), adapted to the D50 of the profile connection space, as Little
// CMS's own sRGB profile has them.
constexpr double Srgb[3][3] = { { 0.436041, 0.385113, 0.143046 }, { 0.222485, 0.716905, 0.060610 },
    { 0.013920, 0.097067, 0.713913 } };

double s15Fixed16(const std::uint8_t *p)
{
    return static_cast<std::int32_t>(iccNumber32(p)) / 65536.0;
}

double encodeSrgb(double linear)
{
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// A tone curve of a 'curv' or 'para' tag: a table of points, a pure power, or one of the five
// parametric curves.
class ToneCurve
{
public:
    // False when the tag is neither type, or shorter than its contents.
    bool read(const std::vector<std::uint8_t> &tag)
    {
        if (tag.size() < 12)
            return false;
        const std::uint32_t type = iccNumber32(tag.data());
        if (type == iccSignature('c', 'u', 'r', 'v')) {
            const std::uint32_t count = iccNumber32(tag.data() + 8);
            if (tag.size() < 12 + std::size_t { count } * 2)
                return false;
            for (std::uint32_t i = 0; i < count; ++i)
                m_table.push_back((tag[12 + 2 * i] << 8 | tag[13 + 2 * i]) / 65535.0);
            if (count <= 1) {
                // No entry: the identity; one: a gamma, in u8Fixed8.
                m_parameters[0] = count == 0 ? 1.0 : m_table[0] * 65535.0 / 256.0;
                m_table.clear();
            }
            return true;
        }
        if (type != iccSignature('p', 'a', 'r', 'a'))
            return false;
        static constexpr std::size_t Counts[] = { 1, 3, 4, 5, 7 };
        m_function = tag[8] << 8 | tag[9];
        if (m_function > 4 || tag.size() < 12 + 4 * Counts[m_function])
            return false;
        for (std::size_t i = 0; i < Counts[m_function]; ++i)
            m_parameters[i] = s15Fixed16(tag.data() + 12 + 4 * i);
        return true;
    }

    // The curve at x, 0 to 1.
    double operator()(double x) const
    {
        if (!m_table.empty()) {
            const double position = x * static_cast<double>(m_table.size() - 1);
            const auto i = std::min(static_cast<std::size_t>(position), m_table.size() - 2);
            return m_table[i] + (m_table[i + 1] - m_table[i]) * (position - static_cast<double>(i));
        }
        const double g = m_parameters[0];
        const double a = m_parameters[1];
        const double b = m_parameters[2];
        const double c = m_parameters[3];
        const double d = m_parameters[4];
        const double e = m_parameters[5];
        const double f = m_parameters[6];
        const auto power = [g](double v) { return v > 0 ? std::pow(v, g) : 0.0; };
        switch (m_function) {
        case 0:
            return power(x);
        case 1:
            return power(a * x + b);
        case 2:
            return power(a * x + b) + c;
        case 3:
            return x >= d ? power(a * x + b) : c * x;
        default:
            return x >= d ? power(a * x + b) + e : c * x + f;
        }
    }

private:
    int m_function = 0;
    std::array<double, 7> m_parameters { 1, 0, 0, 0, 0, 0, 0 };
    std::vector<double> m_table;
};

bool readCurve(const RawTagReader &tags, std::uint32_t signature, ToneCurve &curve)
{
    return curve.read(tags(signature));
}

// The XYZ of an 'XYZ ' tag.
bool readXyz(const RawTagReader &tags, std::uint32_t signature, double xyz[3])
{
    const std::vector<std::uint8_t> tag = tags(signature);
    if (tag.size() < 20 || iccNumber32(tag.data()) != iccSignature('X', 'Y', 'Z', ' '))
        return false;
    for (int k = 0; k < 3; ++k)
        xyz[k] = s15Fixed16(tag.data() + 8 + 4 * k);
    return true;
}

// Every 4th level and the last: the curves of profiles are smooth, and one that is not sRGB's
// departs from it over a wide range (gamma 2.2 in the shadows, L* in the mid-tones), which
// 65 levels catch at a quarter of the cost.
bool isSrgbCurve(const ToneCurve &curve)
{
    for (int level = 0; level <= 256; level += 4) {
        const double x = std::min(level, 255) / 255.0;
        if (!(std::abs(encodeSrgb(curve(x)) - x) <= 0.25 / 255.0))
            return false;
    }
    return true;
}

// The curve sampled for the table.
std::vector<float> sampled(const ToneCurve &curve, unsigned bits)
{
    std::vector<float> out(ColourTable::curvePoints(bits));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(curve(ColourTable::curvePoint(i, bits)));
    return out;
}

std::array<double, 9> inverse(const double m[3][3])
{
    const double a = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double b = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double determinant = m[0][0] * a + m[0][1] * b + m[0][2] * c;
    return { a / determinant, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / determinant,
        (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / determinant, b / determinant,
        (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / determinant,
        (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / determinant, c / determinant,
        (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / determinant,
        (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / determinant };
}

// Grey: the level's light through sRGB's curve, the same in all three channels (relative
// colorimetric takes the profile's white to sRGB's).
bool buildGrey(const ToneCurve &curve, unsigned bits, ColourTable &table)
{
    const std::vector<float> light = sampled(curve, bits);
    const std::size_t levels = std::size_t { 1 } << bits;
    std::vector<Rgb8> colours(levels);
    for (std::size_t i = 0; i < levels; ++i) {
        const float y
            = bits > 8 ? ColourTable::curveAt(light.data(), static_cast<std::uint16_t>(i)) : light[i];
        const std::uint8_t level = ColourTable::encodeSrgb(y);
        colours[i] = { level, level, level };
    }
    table = ColourTable::grey(bits, std::move(colours));
    return true;
}

} // namespace

bool MatrixProfile::isSrgbEquivalent(const RawTagReader &tags, bool grey)
{
    ToneCurve curve;
    if (grey)
        return readCurve(tags, GreyCurve, curve) && isSrgbCurve(curve);
    for (int c = 0; c < 3; ++c) {
        double xyz[3];
        if (!readXyz(tags, Colorants[c], xyz))
            return false;
        for (int k = 0; k < 3; ++k) {
            if (!(std::abs(xyz[k] - Srgb[k][c]) <= 1e-3))
                return false;
        }
        ToneCurve channel;
        if (!readCurve(tags, Curves[c], channel) || !isSrgbCurve(channel))
            return false;
    }
    return true;
}

std::array<double, 9> MatrixProfile::xyzToLinearSrgb()
{
    return inverse(Srgb);
}

bool MatrixProfile::build(const RawTagReader &tags, bool grey, unsigned bits, ColourTable &table)
{
    if (grey) {
        ToneCurve curve;
        return readCurve(tags, GreyCurve, curve) && curve(0.0) == 0.0 && buildGrey(curve, bits, table);
    }
    double colorants[3][3];
    std::array<std::vector<float>, 3> curves;
    for (int c = 0; c < 3; ++c) {
        double xyz[3];
        ToneCurve curve;
        if (!readXyz(tags, Colorants[c], xyz) || !readCurve(tags, Curves[c], curve) || curve(0.0) != 0.0)
            return false;
        for (int k = 0; k < 3; ++k)
            colorants[k][c] = xyz[k];
        curves[static_cast<std::size_t>(c)] = sampled(curve, bits);
    }
    // Linear sRGB = sRGB's inverse matrix x the profile's colorants x the curves.
    const std::array<double, 9> toSrgb = xyzToLinearSrgb();
    std::array<float, 9> matrix {};
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t c = 0; c < 3; ++c) {
            double sum = 0;
            for (std::size_t j = 0; j < 3; ++j)
                sum += toSrgb[3 * k + j] * colorants[j][c];
            if (!std::isfinite(sum))
                return false;
            matrix[3 * k + c] = static_cast<float>(sum);
        }
    }
    table = ColourTable::matrixShaper(bits, std::move(curves), matrix, {});
    return true;
}

} // namespace wfc
