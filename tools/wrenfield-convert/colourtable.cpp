// SPDX-License-Identifier: MIT
#include "colourtable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wfc {

namespace {

// Four floats worked on side by side: R, G, B and a spare. GCC and Clang give vector types on
// every processor (SSE, NEON, ...); elsewhere a plain array does the same, more slowly.
#if defined(__GNUC__)
using Float4 = float __attribute__((vector_size(16)));
#else
struct Float4
{
    float v[4];
    float operator[](int i) const { return v[i]; }
    friend Float4 operator+(Float4 a, Float4 b)
    {
        return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } };
    }
    friend Float4 operator-(Float4 a, Float4 b)
    {
        return { { a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3] } };
    }
    friend Float4 operator*(Float4 a, float f)
    {
        return { { a.v[0] * f, a.v[1] * f, a.v[2] * f, a.v[3] * f } };
    }
};
#endif

inline Float4 load4(const float *p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Each of the four between 0 and `high`, NaN as 0, without a branch: colours clip at random in
// a photograph, and branches would be mispredicted (compilers do not turn the scalar form into
// minss and maxss).
inline Float4 clamp4(Float4 v, float high)
{
#if defined(__SSE2__)
    return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(high));
#else
    Float4 out = v;
    for (int k = 0; k < 4; ++k) {
        const float low = v[k] > 0.0F ? v[k] : 0.0F;
        out[k] = low < high ? low : high;
    }
    return out;
#endif
}

// sRGB's own curve (IEC 61966-2.1) from linear light to 8 bits, as a table over linear light
// in 1/65535 steps, fine enough that even the darkest levels, where the curve is steepest,
// round as the formula does.
const std::uint8_t *srgbEncoding()
{
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> out(65536, 255);
        std::size_t next = 0;
        for (int level = 0; level < 255; ++level) {
            // Linear light at which the encoded value reaches level + 0.5, where rounding
            // moves on to the next level.
            const double encoded = (level + 0.5) / 255.0;
            const double linear
                = encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
            const auto end
                = std::min<std::size_t>(65536, static_cast<std::size_t>(std::ceil(linear * 65535.0)));
            for (; next < end; ++next)
                out[next] = static_cast<std::uint8_t>(level);
        }
        return out;
    }();
    return table.data();
}

// The six tetrahedra of a cube, by the order of the three fractions: bit 2 for f0 >= f1, bit 1
// for f1 >= f2, bit 0 for f0 >= f2 (two of the eight patterns cannot happen).
constexpr std::uint8_t TetrahedronAxes[8][3] = { { 2, 1, 0 }, { 2, 1, 0 }, { 1, 2, 0 }, { 1, 0, 2 },
    { 2, 0, 1 }, { 0, 2, 1 }, { 0, 1, 2 }, { 0, 1, 2 } };

// A cube is cut into six tetrahedra along its diagonal, and the one holding a point is chosen
// by the order of the point's three fractions, without a branch (the order of a photograph's
// fractions is random). Its vertices: the cube's first node and three more, `vertex` floats
// from it; each vertex's weight is its fraction less the next one's.
struct Tetrahedron
{
    std::size_t vertex[3];
    float fraction[3];
};

inline Tetrahedron tetrahedronOf(const float fraction[3], const std::size_t step[3])
{
    const unsigned pattern = (fraction[0] >= fraction[1] ? 4u : 0u) | (fraction[1] >= fraction[2] ? 2u : 0u)
        | (fraction[0] >= fraction[2] ? 1u : 0u);
    const std::uint8_t *axes = TetrahedronAxes[pattern];
    Tetrahedron t;
    t.vertex[0] = step[axes[0]];
    t.vertex[1] = t.vertex[0] + step[axes[1]];
    t.vertex[2] = t.vertex[1] + step[axes[2]];
    t.fraction[0] = fraction[axes[0]];
    t.fraction[1] = fraction[axes[1]];
    t.fraction[2] = fraction[axes[2]];
    return t;
}

inline Float4 interpolate(const float *node, const Tetrahedron &t)
{
    const Float4 n0 = load4(node);
    const Float4 n1 = load4(node + t.vertex[0]);
    const Float4 n2 = load4(node + t.vertex[1]);
    const Float4 n3 = load4(node + t.vertex[2]);
    return n0 + (n1 - n0) * t.fraction[0] + (n2 - n1) * t.fraction[1] + (n3 - n2) * t.fraction[2];
}

// Where sample value v of `maximum` falls on an axis of `points` nodes, from scaled = v times
// (points - 1): its cell, and its place within the cell. The last node belongs to the last
// cell, at fraction 1.
inline std::uint32_t cellOf(std::uint32_t scaled, std::uint32_t maximum, int points)
{
    return std::min(scaled / maximum, static_cast<std::uint32_t>(points - 2));
}

// Linear light (times 65535) to 8-bit sRGB; out of sRGB's gamut is clipped, as Little CMS
// clips, and NaN becomes 0.
inline std::uint8_t encodeLinear(const std::uint8_t *encode, float scaled)
{
    const float low = scaled > 0.0F ? scaled : 0.0F;
    return encode[static_cast<unsigned>((low < 65535.0F ? low : 65535.0F) + 0.5F)];
}

} // namespace

ColourTable::AxisStep ColourTable::axisStep(std::uint32_t scaled, std::uint32_t maximum, int points)
{
    const std::uint32_t cell = cellOf(scaled, maximum, points);
    return { cell, static_cast<float>(scaled - cell * maximum) / static_cast<float>(maximum) };
}

std::uint8_t ColourTable::encodeSrgb(float linear)
{
    return encodeLinear(srgbEncoding(), linear * 65535.0F);
}

double ColourTable::curvePoint(std::size_t i, unsigned bits)
{
    if (bits <= 8)
        return static_cast<double>(i) / 255.0;
    return std::min(1.0, static_cast<double>(i) * 16.0 / 65535.0);
}

ColourTable ColourTable::grey(unsigned bits, std::vector<Rgb8> levels)
{
    ColourTable table;
    table.m_kind = Kind::Grey;
    table.m_channels = 1;
    table.m_bits = bits;
    table.m_levels = std::move(levels);
    return table;
}

ColourTable ColourTable::matrixShaper(unsigned bits, std::array<std::vector<float>, 3> curves,
    const std::array<float, 9> &matrix, const std::array<float, 3> &offset)
{
    ColourTable table;
    table.m_kind = Kind::MatrixShaper;
    table.m_channels = 3;
    table.m_bits = bits;
    table.m_termPoints = curves[0].size();
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t k = 0; k < 3; ++k)
            table.m_columns[4 * c + k] = matrix[3 * k + c];
    }
    std::copy(offset.begin(), offset.end(), table.m_offset.begin());
    if (bits > 8) {
        for (const std::vector<float> &curve : curves)
            table.m_terms.insert(table.m_terms.end(), curve.begin(), curve.end());
    } else {
        table.m_terms.assign(3 * table.m_termPoints * 4, 0.0F);
        for (std::size_t c = 0; c < 3; ++c) {
            for (std::size_t i = 0; i < table.m_termPoints; ++i) {
                float *term = table.m_terms.data() + (c * table.m_termPoints + i) * 4;
                for (std::size_t k = 0; k < 3; ++k)
                    term[k] = matrix[3 * k + c] * curves[c][i] + (c == 0 ? offset[k] : 0.0F);
            }
        }
    }
    srgbEncoding(); // built now, outside any row loop
    return table;
}

ColourTable ColourTable::grid(unsigned bits, int channels, int points, NodeSource source)
{
    ColourTable table;
    table.m_kind = Kind::Grid;
    table.m_channels = channels;
    table.m_bits = bits;
    table.m_points = points;
    table.m_source = std::move(source);
    const auto side = static_cast<std::size_t>(points);
    std::size_t nodes = 1;
    std::size_t cells = 1;
    for (int c = channels - 1; c >= 0; --c) {
        table.m_stride[static_cast<std::size_t>(c)] = NodeFloats * nodes;
        table.m_cellStride[static_cast<std::size_t>(c)] = cells;
        nodes *= side;
        cells *= side - 1;
    }
    table.m_nodes.assign(nodes * NodeFloats, 0.0F);
    table.m_nodeReady.assign(nodes, 0);
    table.m_cellReady = std::make_unique<std::atomic<std::uint8_t>[]>(cells);
    table.m_fill = std::make_unique<std::mutex>();
    if (bits == 8) {
        table.m_axis8.resize(256);
        for (std::uint32_t v = 0; v < 256; ++v)
            table.m_axis8[v] = axisStep(v * static_cast<std::uint32_t>(points - 1), 255, points);
    }
    return table;
}

// Computes the nodes at the corners of a cell that no earlier cell computed.
void ColourTable::fillCell(std::size_t cell, const std::size_t *index)
{
    const std::lock_guard lock(*m_fill);
    if (m_cellReady[cell].load(std::memory_order_relaxed))
        return; // the other thread was first
    const int n = m_channels;
    const auto last = static_cast<std::size_t>(m_points - 1);
    std::uint16_t in[16 * 4];
    std::uint16_t out[16 * 3];
    std::size_t missing[16];
    std::size_t count = 0;
    for (unsigned corner = 0; corner < (1u << n); ++corner) {
        std::size_t node = 0;
        for (int c = 0; c < n; ++c) {
            const std::size_t at = index[c] + ((corner >> c) & 1u);
            node += at * (m_stride[static_cast<std::size_t>(c)] / NodeFloats);
            in[count * static_cast<std::size_t>(n) + static_cast<std::size_t>(c)]
                = static_cast<std::uint16_t>((at * 65535 + last / 2) / last);
        }
        if (!m_nodeReady[node]) {
            m_nodeReady[node] = 1;
            missing[count++] = node;
        }
    }
    if (count > 0)
        m_source(in, count, out);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < 3; ++k)
            m_nodes[missing[i] * NodeFloats + k] = static_cast<float>(out[i * 3 + k]) * (255.0F / 65535.0F);
    }
    m_cellReady[cell].store(1, std::memory_order_release);
}

template<typename Sample>
void ColourTable::applyGrey(const Sample *in, std::size_t count, std::uint8_t *rgb, PixelOrder order) const
{
    const std::size_t r = order == PixelOrder::Bgr ? 2 : 0;
    for (std::size_t x = 0; x < count; ++x, rgb += 3) {
        const Rgb8 &c = m_levels[in[x]];
        rgb[r] = c.r;
        rgb[1] = c.g;
        rgb[2 - r] = c.b;
    }
}

template<typename Sample>
void ColourTable::applyMatrix(const Sample *in, std::size_t count, std::uint8_t *rgb, PixelOrder order) const
{
    const std::size_t r = order == PixelOrder::Bgr ? 2 : 0;
    const std::uint8_t *encode = srgbEncoding();
    const std::size_t stride = m_termPoints * (sizeof(Sample) == 1 ? 4 : 1);
    const float *red = m_terms.data();
    const float *green = red + stride;
    const float *blue = green + stride;
    const Float4 columns[3]
        = { load4(m_columns.data()), load4(m_columns.data() + 4), load4(m_columns.data() + 8) };
    const Float4 offset = load4(m_offset.data());
    for (std::size_t x = 0; x < count; ++x, in += 3, rgb += 3) {
        Float4 linear;
        if constexpr (sizeof(Sample) == 1) {
            linear = load4(red + std::size_t { in[0] } * 4) + load4(green + std::size_t { in[1] } * 4)
                + load4(blue + std::size_t { in[2] } * 4);
        } else {
            linear = columns[0] * curveAt(red, in[0]) + columns[1] * curveAt(green, in[1])
                + columns[2] * curveAt(blue, in[2]) + offset;
        }
        // Out of sRGB's gamut is clipped, as Little CMS clips.
        const Float4 index = clamp4(linear * 65535.0F, 65535.0F) + 0.5F;
        rgb[r] = encode[static_cast<unsigned>(index[0])];
        rgb[1] = encode[static_cast<unsigned>(index[1])];
        rgb[2 - r] = encode[static_cast<unsigned>(index[2])];
    }
}

template<std::size_t N, typename Sample>
void ColourTable::applyGrid(const Sample *in, std::size_t count, std::uint8_t *rgb, PixelOrder order)
{
    const std::size_t r = order == PixelOrder::Bgr ? 2 : 0;
    constexpr std::uint32_t maximum = sizeof(Sample) == 1 ? 255 : 65535;
    const auto scale = static_cast<std::uint32_t>(m_points - 1);
    const auto lastCell = static_cast<std::uint32_t>(m_points - 2);
    Sample previous[N] = {};
    for (std::size_t x = 0; x < count; ++x, in += N, rgb += 3) {
        // Flat areas, common in artwork, repeat the pixel before. (Its samples are kept
        // aside: `in` may be `rgb` itself, already overwritten.)
        if (x > 0 && std::memcmp(in, previous, sizeof previous) == 0) {
            rgb[0] = rgb[-3];
            rgb[1] = rgb[-2];
            rgb[2] = rgb[-1];
            continue;
        }
        std::size_t index[N];
        float fraction[N];
        std::size_t offset = 0;
        std::size_t cell = 0;
        std::memcpy(previous, in, sizeof previous);
        for (std::size_t c = 0; c < N; ++c) {
            AxisStep step;
            if constexpr (sizeof(Sample) == 1) {
                step = m_axis8[in[c]];
            } else {
                const std::uint32_t scaled = in[c] * scale;
                step.cell = std::min(scaled / maximum, lastCell);
                step.fraction = static_cast<float>(scaled - step.cell * maximum) * (1.0F / 65535.0F);
            }
            index[c] = step.cell;
            fraction[c] = step.fraction;
            offset += step.cell * m_stride[c];
            cell += step.cell * m_cellStride[c];
        }
        if (!m_cellReady[cell].load(std::memory_order_acquire))
            fillCell(cell, index);
        const float *node = m_nodes.data() + offset;
        Float4 out;
        if constexpr (N == 3) {
            out = interpolate(node, tetrahedronOf(fraction, m_stride.data()));
        } else {
            // As Little CMS does for four inputs: tetrahedral interpolation in the two slices
            // of the first input around the point, then linear between them.
            const Tetrahedron t = tetrahedronOf(fraction + 1, m_stride.data() + 1);
            const Float4 low = interpolate(node, t);
            out = low + (interpolate(node + m_stride[0], t) - low) * fraction[0];
        }
        // The weights are positive and add up to 1, so the colour lies within its nodes',
        // 0 to 255: rounding is all there is to do.
        rgb[r] = static_cast<std::uint8_t>(out[0] + 0.5F);
        rgb[1] = static_cast<std::uint8_t>(out[1] + 0.5F);
        rgb[2 - r] = static_cast<std::uint8_t>(out[2] + 0.5F);
    }
}

template<typename Sample>
void ColourTable::applyAny(const Sample *in, std::size_t count, std::uint8_t *out, PixelOrder order)
{
    switch (m_kind) {
    case Kind::None:
        break;
    case Kind::Grey:
        applyGrey(in, count, out, order);
        break;
    case Kind::MatrixShaper:
        applyMatrix(in, count, out, order);
        break;
    case Kind::Grid:
        if (m_channels == 4)
            applyGrid<4>(in, count, out, order);
        else
            applyGrid<3>(in, count, out, order);
        break;
    }
}

void ColourTable::apply(const std::uint8_t *in, std::size_t count, std::uint8_t *out, PixelOrder order)
{
    applyAny(in, count, out, order);
}

void ColourTable::apply(const std::uint16_t *in, std::size_t count, std::uint8_t *out, PixelOrder order)
{
    applyAny(in, count, out, order);
}

} // namespace wfc
