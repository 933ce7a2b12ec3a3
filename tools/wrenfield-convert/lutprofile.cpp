// SPDX-License-Identifier: MIT
#include "lutprofile.h"

#include "colourtable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace wfc {

namespace {

constexpr std::uint32_t LabSpace = iccSignature('L', 'a', 'b', ' ');
constexpr std::uint32_t OutputClass = iccSignature('p', 'r', 't', 'r');

// The connection space's white (D50), as Little CMS has it.
constexpr double White[3] = { 0.9642, 1.0, 0.8249 };

std::uint16_t toWord(double v)
{
    return static_cast<std::uint16_t>(std::floor(std::clamp(v, 0.0, 65535.0) + 0.5));
}

// A lut8 ('mft1') or lut16 ('mft2') tag: a curve per input, a grid (the first input varying
// slowest), a curve per output. Evaluated at 16-bit samples as Little CMS evaluates it: each
// stage's result rounded to 16 bits, the curves interpolated linearly, the grid in tetrahedra
// (with four inputs, in the two slices of the first around the point and along a line between
// them) or, when asked, in whole cubes.
class Lut
{
public:
    // False unless the tag is such a table of `inputs` inputs and `outputs` outputs whose size
    // holds its contents.
    bool read(std::vector<std::uint8_t> tag, int inputs, int outputs)
    {
        m_tag = std::move(tag);
        if (m_tag.size() < 52)
            return false;
        const std::uint32_t type = iccNumber32(m_tag.data());
        m_wide = type == iccSignature('m', 'f', 't', '2');
        if (!m_wide && type != iccSignature('m', 'f', 't', '1'))
            return false;
        if (m_tag[8] != inputs || m_tag[9] != outputs || m_tag[10] < 2)
            return false;
        m_inputs = static_cast<std::size_t>(inputs);
        m_outputs = static_cast<std::size_t>(outputs);
        m_points = m_tag[10];
        m_inEntries = m_wide ? std::size_t { m_tag[48] } << 8 | m_tag[49] : 256;
        m_outEntries = m_wide ? std::size_t { m_tag[50] } << 8 | m_tag[51] : 256;
        m_data = m_wide ? 52 : 48;
        if (m_inEntries < 2 || m_outEntries < 2)
            return false;
        std::uint64_t nodes = 1;
        for (std::size_t c = 0; c < m_inputs; ++c)
            nodes *= m_points;
        m_grid = m_inputs * m_inEntries;
        m_outTables = m_grid + static_cast<std::size_t>(nodes) * m_outputs;
        const std::uint64_t values = m_outTables + m_outputs * m_outEntries;
        m_stride.assign(m_inputs, m_outputs);
        for (std::size_t c = m_inputs - 1; c > 0; --c)
            m_stride[c - 1] = m_stride[c] * m_points;
        return m_data + values * (m_wide ? 2 : 1) <= m_tag.size();
    }

    void evaluate(const std::uint16_t *in, std::uint16_t *out, bool trilinear) const
    {
        std::uint16_t curved[4];
        for (std::size_t c = 0; c < m_inputs; ++c)
            curved[c] = curve(c * m_inEntries, m_inEntries, in[c]);
        std::uint16_t grid[4];
        interpolate(curved, trilinear, grid);
        for (std::size_t k = 0; k < m_outputs; ++k)
            out[k] = curve(m_outTables + k * m_outEntries, m_outEntries, grid[k]);
    }

    bool wide() const { return m_wide; }

private:
    // Value `at` of the tag's data, as 16 bits.
    double value(std::size_t at) const
    {
        const std::uint8_t *p = m_tag.data() + m_data;
        return m_wide ? (p[2 * at] << 8 | p[2 * at + 1]) : p[at] * 257;
    }

    std::uint16_t curve(std::size_t first, std::size_t entries, std::uint16_t v) const
    {
        const double position = v * static_cast<double>(entries - 1) / 65535.0;
        const std::size_t i = std::min(static_cast<std::size_t>(position), entries - 2);
        const double low = value(first + i);
        return toWord(low + (value(first + i + 1) - low) * (position - static_cast<double>(i)));
    }

    // The grid at curved samples, output k of the node `at` (an index of values) being
    // value(m_grid + at + k).
    void interpolate(const std::uint16_t *in, bool trilinear, std::uint16_t *out) const
    {
        std::size_t base = m_grid;
        double place[4];
        for (std::size_t c = 0; c < m_inputs; ++c) {
            const double position = in[c] * static_cast<double>(m_points - 1) / 65535.0;
            const std::size_t cell = std::min(static_cast<std::size_t>(position), m_points - 2);
            place[c] = position - static_cast<double>(cell);
            base += cell * m_stride[c];
        }
        if (trilinear) {
            for (std::size_t k = 0; k < m_outputs; ++k)
                out[k] = toWord(cube(base + k, place));
            return;
        }
        // The tetrahedron of the cube that holds the point: along the input of the largest
        // place first, then the next, then the last; with four inputs, the last three.
        const std::size_t first = m_inputs == 4 ? 1 : 0;
        std::size_t axis[3] = { first, first + 1, first + 2 };
        std::sort(axis, axis + 3, [&](std::size_t a, std::size_t b) { return place[a] > place[b]; });
        const std::size_t vertex[3] = { m_stride[axis[0]], m_stride[axis[0]] + m_stride[axis[1]],
            m_stride[axis[0]] + m_stride[axis[1]] + m_stride[axis[2]] };
        const double weight[3]
            = { place[axis[0]] - place[axis[1]], place[axis[1]] - place[axis[2]], place[axis[2]] };
        const auto tetrahedron = [&](std::size_t at) {
            return value(at) * (1 - place[axis[0]]) + value(at + vertex[0]) * weight[0]
                + value(at + vertex[1]) * weight[1] + value(at + vertex[2]) * weight[2];
        };
        for (std::size_t k = 0; k < m_outputs; ++k) {
            double v = tetrahedron(base + k);
            if (m_inputs == 4)
                v += (tetrahedron(base + k + m_stride[0]) - v) * place[0];
            out[k] = toWord(v);
        }
    }

    double cube(std::size_t at, const double *place) const
    {
        double sum = 0;
        for (unsigned corner = 0; corner < 8; ++corner) {
            double weight = 1;
            std::size_t node = at;
            for (std::size_t c = 0; c < 3; ++c) {
                const bool far = (corner >> c) & 1u;
                weight *= far ? place[c] : 1 - place[c];
                node += far ? m_stride[c] : 0;
            }
            sum += weight * value(node);
        }
        return sum;
    }

    std::vector<std::uint8_t> m_tag;
    bool m_wide = false;
    std::size_t m_inputs = 0;
    std::size_t m_outputs = 0;
    std::size_t m_points = 0;
    std::size_t m_inEntries = 0;
    std::size_t m_outEntries = 0;
    std::size_t m_data = 0; // byte offset of the input curves
    std::size_t m_grid = 0; // value index of the grid
    std::size_t m_outTables = 0; // value index of the output curves
    std::vector<std::size_t> m_stride; // in values
};

// L*a*b* from a table's 16-bit output: lut16 tags hold the ICC's version 2 encoding (L* 100 at
// 0xff00), lut8 ones the version 4 one.
std::array<double, 3> labOf(const std::uint16_t *v, bool v2)
{
    const double top = v2 ? 65280.0 : 65535.0;
    return { v[0] * 100.0 / top, v[1] * 255.0 / top - 128.0, v[2] * 255.0 / top - 128.0 };
}

std::array<double, 3> xyzOf(const std::array<double, 3> &lab)
{
    const auto inverse
        = [](double t) { return t <= 24.0 / 116.0 ? 108.0 / 841.0 * (t - 16.0 / 116.0) : t * t * t; };
    const double fy = (lab[0] + 16.0) / 116.0;
    return { White[0] * inverse(fy + lab[1] / 500.0), White[1] * inverse(fy),
        White[2] * inverse(fy - lab[2] / 200.0) };
}

// The black point Little CMS finds for the profile in relative colorimetric use, as XYZ: the
// darkest the profile prints, made neutral and no lighter than L* 50. A printer's profile
// is asked for its perceptual black (L*a*b* 0, 0, 0 through B2A0) and that read back, which
// discounts an ink limit; others give the black of all four inks at 100%. Zero when Little CMS
// would not compensate. False when a tag it needs cannot be read here.
bool findBlackPoint(
    const RawTagReader &tags, std::uint32_t deviceClass, const Lut &toLab, std::array<double, 3> &black)
{
    black = { 0, 0, 0 };
    std::uint16_t cmyk[4] = { 0xffff, 0xffff, 0xffff, 0xffff };
    if (deviceClass == OutputClass) {
        if (tags(iccSignature('A', '2', 'B', '0')).empty())
            return true; // no perceptual intent to ask
        Lut fromLab;
        if (!tags(iccSignature('B', '2', 'D', '0')).empty()
            || !fromLab.read(tags(iccSignature('B', '2', 'A', '0')), 3, 4))
            return false;
        // L*a*b* 0, 0, 0 in the table's encoding.
        const std::uint16_t lab[3] = { 0, toWord(128.0 / 255.0 * (fromLab.wide() ? 65280.0 : 65535.0)),
            toWord(128.0 / 255.0 * (fromLab.wide() ? 65280.0 : 65535.0)) };
        fromLab.evaluate(lab, cmyk, true);
    } else if (tags(iccSignature('A', '2', 'B', '1')).empty()) {
        return true; // relative colorimetric unsupported: no black to compensate
    }
    std::uint16_t out[3];
    toLab.evaluate(cmyk, out, false);
    black = xyzOf({ std::min(labOf(out, toLab.wide())[0], 50.0), 0.0, 0.0 });
    return true;
}

double encodeSrgb(double linear)
{
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// CMYK to 16-bit sRGB: the table to L*a*b*, XYZ, black-point compensation (black to 0, white
// kept), sRGB's inverse matrix and curve.
struct CmykToSrgb
{
    Lut toLab;
    std::array<double, 3> black {};
    std::array<double, 9> toSrgb {};

    void operator()(const std::uint16_t *in, std::size_t count, std::uint16_t *out) const
    {
        for (std::size_t i = 0; i < count; ++i, in += 4, out += 3) {
            std::uint16_t lab[3];
            toLab.evaluate(in, lab, false);
            std::array<double, 3> xyz = xyzOf(labOf(lab, toLab.wide()));
            for (std::size_t k = 0; k < 3; ++k)
                xyz[k] = White[k] * (xyz[k] - black[k]) / (White[k] - black[k]);
            for (std::size_t k = 0; k < 3; ++k) {
                const double linear
                    = toSrgb[3 * k] * xyz[0] + toSrgb[3 * k + 1] * xyz[1] + toSrgb[3 * k + 2] * xyz[2];
                out[k] = toWord(encodeSrgb(linear) * 65535.0);
            }
        }
    }
};

} // namespace

bool LutProfile::build(
    const RawTagReader &tags, std::uint32_t deviceClass, std::uint32_t pcs, unsigned bits, ColourTable &table)
{
    if (pcs != LabSpace || !tags(iccSignature('D', '2', 'B', '1')).empty())
        return false;
    // Relative colorimetric reads A2B1, or A2B0 where the profile has no A2B1.
    std::vector<std::uint8_t> tag = tags(iccSignature('A', '2', 'B', '1'));
    if (tag.empty())
        tag = tags(iccSignature('A', '2', 'B', '0'));
    auto source = std::make_shared<CmykToSrgb>();
    if (!source->toLab.read(std::move(tag), 4, 3)
        || !findBlackPoint(tags, deviceClass, source->toLab, source->black))
        return false;
    source->toSrgb = MatrixProfile::xyzToLinearSrgb();
    table = ColourTable::grid(bits, 4, ColourTable::GridPoints4,
        [source](
            const std::uint16_t *in, std::size_t count, std::uint16_t *out) { (*source)(in, count, out); });
    return true;
}

} // namespace wfc
