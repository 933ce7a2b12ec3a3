// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace wfc {

enum class PixelOrder;

// A grid of sRGB colours over three or four input channels, interpolated as Little CMS
// interpolates its own grids (tetrahedra; with four inputs, tetrahedra in the two slices of
// the first input around a point and a straight line between them), in fixed point: nodes in
// 1/128 of an 8-bit level, weights in 1/4096. That is within a hundredth of a level of the
// exact interpolation, and integer arithmetic gives the same bytes on every processor, with
// or without the SSE2 path. Nodes are computed cell by cell as pixels first reach them: a
// page's colours fill a tenth of a CMYK grid or less.
class ColourGrid
{
public:
    // Computes the sRGB colour of `count` nodes: 16-bit samples in, 16-bit sRGB out.
    using NodeSource = std::function<void(const std::uint16_t *in, std::size_t count, std::uint16_t *out)>;

    // A grid of `points` per side, 17 or 33, over `channels` (3 or 4) inputs of `bits` (8 or
    // 16) bits.
    ColourGrid(unsigned bits, int channels, int points, NodeSource source);
    ~ColourGrid();
    ColourGrid(const ColourGrid &) = delete;
    ColourGrid &operator=(const ColourGrid &) = delete;

    // Converts `count` pixels of channels() samples each. `in` may be `out` for three channels.
    // Two threads may apply one grid at once.
    void apply(const std::uint8_t *in, std::size_t count, std::uint8_t *out, PixelOrder order);
    void apply(const std::uint16_t *in, std::size_t count, std::uint8_t *out, PixelOrder order);

    // The fixed point.
    static constexpr int WeightBits = 12; // weights and fractions of a cell
    static constexpr int NodeBits = 7; // fraction bits of an 8-bit level in a node

    // Where a sample falls along one input: its cell, and its place in the cell in 1/65536
    // (which splits a vertex's weight between the two slices of the first of four inputs)
    // and in 1/4096.
    struct Step
    {
        std::uint32_t cell = 0;
        std::uint32_t fine = 0;
        std::uint32_t fraction = 0;
    };
    // The sample taken as 16 bits (an 8-bit one times 257) on an axis of 2^shift cells: the
    // top `shift` bits are the cell, the rest the place in it. (That puts the axis's nodes a
    // 65536th of the range apart from where 65535ths would: a sixtieth of an 8-bit level at
    // most, where it shows at all.) The SSE2 path repeats the same steps, eight samples at a
    // time.
    static Step step(std::uint32_t wide, unsigned shift)
    {
        const std::uint32_t fine = (wide << shift) & 0xffff;
        return { wide >> (16 - shift), fine, fine >> (16 - WeightBits) };
    }

private:
    // Either apply: the grid's kernel for the samples' width.
    template<typename Sample>
    void applyAny(const Sample *in, std::size_t count, std::uint8_t *out, PixelOrder order);
    template<std::size_t N, typename Sample>
    void applyPlain(const Sample *in, std::size_t count, std::uint8_t *out, std::size_t r);
    template<std::size_t R, typename Sample>
    void apply4Sse2(const Sample *in, std::size_t count, std::uint8_t *out);
    template<std::size_t N> void interpolate(const Step *steps, std::uint8_t *rgb);
    void fillCell(std::size_t cell, const Step *steps);
    void storeNode(std::size_t node, const std::uint16_t *rgb);

    unsigned m_bits;
    int m_channels;
    int m_points;
    unsigned m_shift; // log2 of the cells along an input
    NodeSource m_source;
    std::array<std::size_t, 4> m_nodeStride {}; // between nodes along each input
    // The nodes, in 1/128 of an 8-bit level (signed for pmaddwd, at most 32640), in entries.
    // Three inputs: an entry per node, R, G, B and 0. Four: an entry per node but the last
    // along the first input, holding that node and the next one along it side by side (R, R',
    // G, G', B, B', 0, 0): a vertex's pair of slices, which one pmaddwd of the SSE2 path takes
    // from memory. The first input is the fastest in both.
    std::size_t m_entryWidth = 4; // in int16
    std::array<std::size_t, 4> m_entryStride {}; // between entries along each input
    std::unique_ptr<std::int16_t[]> m_entries;
    // A cell is marked ready (released), at its first entry, once its nodes are written, so a
    // thread that sees the mark (acquired) sees the nodes; filling takes the mutex.
    std::unique_ptr<std::atomic<std::uint8_t>[]> m_cellReady;
    std::unique_ptr<std::uint8_t[]> m_nodeReady; // under m_fill
    std::mutex m_fill;
};

} // namespace wfc
