// SPDX-License-Identifier: MIT
#include "colourtable.h"

#include "matrixkernel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace wfc {

namespace {

// Linear light (times 65535) to 8-bit sRGB; out of sRGB's gamut is clipped, as Little CMS
// clips, and NaN becomes 0.
inline std::uint8_t encodeLinear(const std::uint8_t *encode, float scaled)
{
    // NaN fails the comparison, so it lands on 0 along with negatives. The value is then capped at
    // 65535 and rounded to the nearest entry of the 65536-entry table; for example, 0.5 linear
    // gives 32767.5 + 0.5, which is index 32768.
    const float low = scaled > 0.0F ? scaled : 0.0F;
    return encode[static_cast<unsigned>((low < 65535.0F ? low : 65535.0F) + 0.5F)];
}

} // namespace

std::uint8_t ColourTable::encodeSrgb(float linear)
{
    // Scales linear light from 0 to 1 onto the table's 0 to 65535 range, so anything above 1 clips
    // to white.
    return encodeLinear(srgbEncodingTable(), linear * 65535.0F);
}

double ColourTable::curvePoint(std::size_t i, unsigned bits)
{
    if (bits <= 8)
        return static_cast<double>(i) / 255.0;
    // 4097 points spaced every 16 levels. Point 4096 would be 65536/65535, just above 1, so the
    // min pins it to 1.
    return std::min(1.0, static_cast<double>(i) * 16.0 / 65535.0);
}

ColourTable ColourTable::grey(unsigned bits, std::vector<Rgb8> levels)
{
    ColourTable table;
    // The levels are indexed by the raw sample in applyGrey, so they must hold 2^bits entries: 256
    // for 8 bits, 65536 for 16.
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
    // Every curve is read up to this length, so all three need at least as many points as the
    // first.
    table.m_termPoints = curves[0].size();
    for (std::size_t c = 0; c < 3; ++c) {
        // Transposes the row-major matrix: m_columns[4c..4c+2] is column c, what channel c adds to
        // linear R, G and B; the fourth float stays 0.
        for (std::size_t k = 0; k < 3; ++k)
            table.m_columns[4 * c + k] = matrix[3 * k + c];
    }
    std::copy(offset.begin(), offset.end(), table.m_offset.begin());
    if (bits > 8) {
        // 16-bit: the three curves back to back, channel c starting at c * m_termPoints, as
        // matrixTerms and prepareFor expect.
        for (const std::vector<float> &curve : curves)
            table.m_terms.insert(table.m_terms.end(), curve.begin(), curve.end());
    } else {
        // 8-bit: each level of each channel gets four floats, its curve value times its matrix
        // column. The offset is folded into channel 0 only, so summing the three channels' terms
        // gives linear sRGB directly: 3 * 256 * 4 floats.
        table.m_terms.assign(3 * table.m_termPoints * 4, 0.0F);
        for (std::size_t c = 0; c < 3; ++c) {
            for (std::size_t i = 0; i < table.m_termPoints; ++i) {
                float *term = table.m_terms.data() + (c * table.m_termPoints + i) * 4;
                for (std::size_t k = 0; k < 3; ++k)
                    term[k] = matrix[3 * k + c] * curves[c][i] + (c == 0 ? offset[k] : 0.0F);
            }
        }
    }
    srgbEncodingTable(); // built now, outside any row loop
    return table;
}

ColourTable ColourTable::grid(unsigned bits, int channels, int points, NodeSource source)
{
    ColourTable table;
    table.m_kind = Kind::Grid;
    table.m_channels = channels;
    table.m_bits = bits;
    table.m_grid = std::make_unique<ColourGrid>(bits, channels, points, std::move(source));
    return table;
}

template<typename Sample>
void ColourTable::applyGrey(const Sample *in, std::size_t count, std::uint8_t *rgb, PixelOrder order) const
{
    // For Bgr, red goes to byte 2 and blue to byte 0.
    const std::size_t r = order == PixelOrder::Bgr ? 2 : 0;
    for (std::size_t x = 0; x < count; ++x, rgb += 3) {
        const Rgb8 &c = m_levels[in[x]];
        rgb[r] = c.r;
        rgb[1] = c.g;
        rgb[2 - r] = c.b;
    }
}

MatrixTerms ColourTable::matrixTerms() const
{
    MatrixTerms terms;
    terms.terms8 = m_terms.data();
    for (std::size_t c = 0; c < 3; ++c) {
        terms.curves16[c] = m_terms.data() + c * m_termPoints;
        // Stays null until prepareFor has built the per-level curves; the 16-bit kernel receives
        // the null as it is.
        terms.levels16[c] = m_levels16.empty() ? nullptr : m_levels16.data() + c * 65536;
    }
    terms.columns = m_columns.data();
    terms.offset = m_offset.data();
    return terms;
}

void ColourTable::prepareFor(std::uint64_t pixels)
{
    // A curve at every 16-bit level saves interpolating three times a pixel; building it costs
    // as much as interpolating for a tenth of a megapixel.
    if (m_kind != Kind::MatrixShaper || m_bits <= 8 || pixels < (std::uint64_t { 1 } << 18)
        || !m_levels16.empty())
        return;
    // 3 * 65536 floats, 768 KiB, built once; a second call returns early because the vector is no
    // longer empty.
    m_levels16.resize(3 * 65536);
    for (std::size_t c = 0; c < 3; ++c) {
        const float *curve = m_terms.data() + c * m_termPoints;
        for (std::size_t v = 0; v < 65536; ++v)
            m_levels16[c * 65536 + v] = curveAt(curve, static_cast<std::uint16_t>(v));
    }
}

template<typename Sample>
void ColourTable::applyAny(const Sample *in, std::size_t count, std::uint8_t *out, PixelOrder order)
{
    switch (m_kind) {
    // No transform: `out` is left as it is.
    case Kind::None:
        break;
    case Kind::Grey:
        applyGrey(in, count, out, order);
        break;
    case Kind::MatrixShaper:
        // Chosen at compile time by sample width, so each instantiation contains only the kernel
        // for its own width.
        if constexpr (sizeof(Sample) == 1)
            applyMatrix8(matrixTerms(), in, count, out, order);
        else
            applyMatrix16(matrixTerms(), in, count, out, order);
        break;
    case Kind::Grid:
        m_grid->apply(in, count, out, order);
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
