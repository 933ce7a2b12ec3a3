// SPDX-License-Identifier: MIT
#pragma once

#include "colourgrid.h"
#include "quantize.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace wfc {

struct MatrixTerms;

// The order of a pixel's three bytes in the rows a colour table writes: the RGB that the rest
// of the converter works on, or the BMP's own blue-green-red, which saves a pass over rows
// that go straight into the file.
enum class PixelOrder { Rgb, Bgr };

// A page's colour transform into 8-bit sRGB, held as tables that colourprofile.cpp prepares
// once per page (from the profile's own tags, or with Little CMS), and applied here to rows of
// interleaved samples. Tables rather than the colour engine per pixel: Little CMS's own 8-bit
// transforms cost 10 to 50 ns a pixel, several times what decoding the page costs, and its
// CMYK set-up alone takes longer than converting a small page.
class ColourTable
{
public:
    // How the table turns samples into sRGB.
    enum class Kind {
        None, // no transform: the colours are sRGB already, or nothing is known of them
        Grey, // one channel, a colour for every level
        MatrixShaper, // three channels: a curve each to linear light, a 3x3 matrix into linear
                      // sRGB, clipping, then sRGB's own curve
        Grid, // three or four channels: tetrahedral interpolation in a grid of sRGB colours
    };

    // Side of the grids: the same as Little CMS's own for 3 and 4 channels, whose transforms
    // (and so tificc) interpolate in grids of these sizes too.
    static constexpr int GridPoints3 = 33;
    static constexpr int GridPoints4 = 17;

    // Computes the sRGB colour of `count` grid nodes: 16-bit samples in, 16-bit sRGB out.
    using NodeSource = ColourGrid::NodeSource;

    // A grey table: the colour of each of the 2^bits levels.
    static ColourTable grey(unsigned bits, std::vector<Rgb8> levels);
    // A matrix-shaper: curves[c] holds the linear light of channel c at the curvePoint()s for
    // the bits; linear sRGB = matrix (row major) x curves + offset.
    static ColourTable matrixShaper(unsigned bits, std::array<std::vector<float>, 3> curves,
        const std::array<float, 9> &matrix, const std::array<float, 3> &offset);
    // A grid of `points` per side over `channels` (3 or 4) inputs (see ColourGrid), whose nodes
    // `source` computes as pixels first reach them.
    static ColourTable grid(unsigned bits, int channels, int points, NodeSource source);

    // sRGB's own curve (IEC 61966-2.1) from linear light, 0 to 1, to 8 bits; NaN gives 0.
    static std::uint8_t encodeSrgb(float linear);

    // The points at which a curve is sampled for samples of `bits` bits: 256, one per level,
    // for 8 bits; for 16 bits 4097, every 16th level (the last, 65536, taken as 65535), a curve
    // of gamma 2.2 being within 1/100000 of itself between them.
    static std::size_t curvePoints(unsigned bits) { return bits > 8 ? 4097 : 256; }
    // Where point i lies, from 0 to 1.
    static double curvePoint(std::size_t i, unsigned bits);
    // A 16-bit sample's value on such a curve, interpolated between its two points.
    static float curveAt(const float *curve, std::uint16_t v)
    {
        const float *at = curve + (v >> 4);
        return at[0] + (at[1] - at[0]) * static_cast<float>(v & 15) * (1.0F / 16.0F);
    }

    // The kind of table; Kind::None until one is built.
    Kind kind() const { return m_kind; }
    // True when there is no transform to apply.
    bool empty() const { return m_kind == Kind::None; }
    // Samples per pixel the table takes.
    int channels() const { return m_channels; }
    // Bits per sample the table takes: 8 or 16.
    unsigned bits() const { return m_bits; }

    // Prepares for a page of `pixels` pixels: large pages get lookup tables that small ones
    // would not repay. The colours are the same either way. Call before applying.
    void prepareFor(std::uint64_t pixels);
    // Grey tables: the colour of each level.
    const std::vector<Rgb8> &levels() const { return m_levels; }

    // Converts `count` pixels of channels() 8-bit samples each (bits() == 8) into three bytes
    // each, in `order`. `in` may be `out` itself for three channels. Two threads may apply one
    // table at once.
    void apply(
        const std::uint8_t *in, std::size_t count, std::uint8_t *out, PixelOrder order = PixelOrder::Rgb);
    // The same for 16-bit samples (bits() == 16).
    void apply(
        const std::uint16_t *in, std::size_t count, std::uint8_t *out, PixelOrder order = PixelOrder::Rgb);

private:
    template<typename Sample>
    void applyGrey(const Sample *in, std::size_t count, std::uint8_t *out, PixelOrder order) const;
    MatrixTerms matrixTerms() const;
    template<typename Sample>
    void applyAny(const Sample *in, std::size_t count, std::uint8_t *out, PixelOrder order);

    Kind m_kind = Kind::None;
    int m_channels = 0;
    unsigned m_bits = 8;
    // Grey.
    std::vector<Rgb8> m_levels;
    // Matrix-shaper. 8-bit samples: what each channel's level adds to linear R, G, B (and a
    // spare float), its curve and its column of the matrix in one, the offset in the first
    // channel's: 12 KiB. 16-bit samples: the curves alone, [channel][point], for the terms of
    // 4097 points would not stay in the first-level cache; the columns then multiply (see
    // matrixkernel.h).
    std::vector<float> m_terms;
    std::size_t m_termPoints = 0;
    std::array<float, 12> m_columns {}; // R, G, B and a spare per column
    std::array<float, 4> m_offset {};
    std::vector<float> m_levels16; // 16-bit samples on large pages: each curve at every level
    // Grid.
    std::unique_ptr<ColourGrid> m_grid;
};

} // namespace wfc
