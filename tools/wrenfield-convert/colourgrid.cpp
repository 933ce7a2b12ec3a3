// SPDX-License-Identifier: MIT
#include "colourgrid.h"

#include "colourtable.h"
#include "simd.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wfc {

namespace {

constexpr std::int32_t One = 1 << ColourGrid::WeightBits;
constexpr int SumBits = ColourGrid::WeightBits + ColourGrid::NodeBits;

// A weighted sum of nodes (weights adding up to One) to an 8-bit level, rounded.
inline std::uint8_t levelOf(std::int32_t sum)
{
    return static_cast<std::uint8_t>(std::min((sum + (1 << (SumBits - 1))) >> SumBits, 255));
}

// The three places of a tetrahedral interpolation, largest first, with the input each belongs
// to. Ties go to the earlier input; any order of equal places gives the same colour, as long
// as the three inputs are distinct. Each place carries its input in its lowest two bits, so
// that sorting the keys sorts both; the SSE2 path sorts the same keys.
struct Sorted
{
    std::uint32_t fraction[3];
    std::uint32_t input[3];
};

inline Sorted sortFractions(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    const std::uint32_t ka = a << 2;
    const std::uint32_t kb = b << 2 | 1;
    const std::uint32_t kc = c << 2 | 2;
    const std::uint32_t high = std::max(std::max(ka, kb), kc);
    const std::uint32_t low = std::min(std::min(ka, kb), kc);
    const std::uint32_t middle = ka + kb + kc - high - low;
    return { { high >> 2, middle >> 2, low >> 2 }, { high & 3, middle & 3, low & 3 } };
}

} // namespace

ColourGrid::ColourGrid(unsigned bits, int channels, int points, NodeSource source)
    : m_bits(bits)
    , m_channels(channels)
    , m_points(points)
    , m_shift(points == 33 ? 5 : 4)
    , m_source(std::move(source))
{
    const auto side = static_cast<std::size_t>(points);
    const auto n = static_cast<std::size_t>(channels);
    std::size_t nodes = 1;
    for (std::size_t c = 0; c < n; ++c) {
        m_nodeStride[c] = nodes;
        nodes *= side;
    }
    // Four inputs: one entry fewer along the first.
    std::size_t entries = 1;
    for (std::size_t c = 0; c < n; ++c) {
        m_entryStride[c] = entries;
        entries *= n == 4 && c == 0 ? side - 1 : side;
    }
    m_entryWidth = n == 4 ? 8 : 4;
    // Untouched until cells are filled: the pages of the grid that no colour reaches are never
    // written. operator new aligns them to 16 bytes, as the SSE2 path's loads need.
    m_entries.reset(new std::int16_t[entries * m_entryWidth]);
    m_cellReady = std::make_unique<std::atomic<std::uint8_t>[]>(entries);
    m_nodeReady = std::make_unique<std::uint8_t[]>(nodes);
}

ColourGrid::~ColourGrid() = default;

// Writes a node into the entries that hold it.
void ColourGrid::storeNode(std::size_t node, const std::uint16_t *rgb)
{
    std::int16_t level[3];
    for (std::size_t k = 0; k < 3; ++k)
        level[k] = static_cast<std::int16_t>((std::uint32_t { rgb[k] } * 32640 + 32767) / 65535);
    const auto side = static_cast<std::size_t>(m_points);
    if (m_channels == 3) {
        std::int16_t *entry = m_entries.get() + node * 4;
        std::copy(level, level + 3, entry);
        entry[3] = 0;
        return;
    }
    // Along the first input, the node is the low one of its own entry and the high one of the
    // entry before.
    const std::size_t first = node % side;
    const std::size_t rest = node / side;
    const std::size_t entry = first + rest * (side - 1);
    for (const auto &[at, lane] :
        { std::pair { entry, std::size_t { 0 } }, std::pair { entry - 1, std::size_t { 1 } } }) {
        if ((lane == 0 && first == side - 1) || (lane == 1 && first == 0))
            continue;
        std::int16_t *e = m_entries.get() + at * 8;
        for (std::size_t k = 0; k < 3; ++k)
            e[2 * k + lane] = level[k];
        e[6 + lane] = 0;
    }
}

// Computes the nodes at the corners of a cell that no earlier cell computed. They are computed
// outside the lock, so that two threads reaching new cells fill them side by side; a node both
// compute at once comes out the same from each, and is stored once.
void ColourGrid::fillCell(std::size_t cell, const Step *steps)
{
    const auto n = static_cast<std::size_t>(m_channels);
    const auto last = static_cast<std::uint32_t>(m_points - 1);
    std::uint16_t in[16 * 4];
    std::uint16_t out[16 * 3];
    std::size_t missing[16];
    std::size_t count = 0;
    {
        const std::lock_guard lock(m_fill);
        if (m_cellReady[cell].load(std::memory_order_relaxed))
            return; // the other thread was first
        for (unsigned corner = 0; corner < (1u << n); ++corner) {
            std::size_t node = 0;
            for (std::size_t c = 0; c < n; ++c) {
                const std::uint32_t at = steps[c].cell + ((corner >> c) & 1u);
                node += at * m_nodeStride[c];
                in[count * n + c] = static_cast<std::uint16_t>((at * 65535 + last / 2) / last);
            }
            if (!m_nodeReady[node])
                missing[count++] = node;
        }
    }
    if (count > 0)
        m_source(in, count, out);
    const std::lock_guard lock(m_fill);
    for (std::size_t i = 0; i < count; ++i) {
        if (!m_nodeReady[missing[i]]) {
            storeNode(missing[i], out + 3 * i);
            m_nodeReady[missing[i]] = 1;
        }
    }
    m_cellReady[cell].store(1, std::memory_order_release);
}

template<std::size_t N> void ColourGrid::interpolate(const Step *steps, std::uint8_t *rgb)
{
    // The last three inputs take part in the tetrahedra; with four, the first is the line.
    constexpr std::size_t first = N == 4 ? 1 : 0;
    std::size_t cell = 0;
    for (std::size_t c = 0; c < N; ++c)
        cell += steps[c].cell * m_entryStride[c];
    if (!m_cellReady[cell].load(std::memory_order_acquire))
        fillCell(cell, steps);
    const Sorted s
        = sortFractions(steps[first].fraction, steps[first + 1].fraction, steps[first + 2].fraction);
    const std::int32_t weight[4] = { One - static_cast<std::int32_t>(s.fraction[0]),
        static_cast<std::int32_t>(s.fraction[0] - s.fraction[1]),
        static_cast<std::int32_t>(s.fraction[1] - s.fraction[2]), static_cast<std::int32_t>(s.fraction[2]) };
    const std::int16_t *vertex[4] = { m_entries.get() + cell * m_entryWidth };
    for (std::size_t v = 1; v < 4; ++v)
        vertex[v] = vertex[v - 1] + m_entryStride[first + s.input[v - 1]] * m_entryWidth;
    // With four inputs, each vertex's weight is split between the two slices of the first.
    std::int32_t low[4];
    std::int32_t high[4] = {};
    for (std::size_t v = 0; v < 4; ++v) {
        if constexpr (N == 4)
            high[v]
                = static_cast<std::int32_t>((static_cast<std::uint32_t>(weight[v]) * steps[0].fine) >> 16);
        low[v] = weight[v] - high[v];
    }
    for (std::size_t k = 0; k < 3; ++k) {
        std::int32_t sum = 0;
        for (std::size_t v = 0; v < 4; ++v) {
            if constexpr (N == 4)
                sum += low[v] * vertex[v][2 * k] + high[v] * vertex[v][2 * k + 1];
            else
                sum += low[v] * vertex[v][k];
        }
        rgb[k] = levelOf(sum);
    }
}

template<std::size_t N, typename Sample>
void ColourGrid::applyPlain(const Sample *in, std::size_t count, std::uint8_t *out, std::size_t r)
{
    Sample previous[N] = {};
    std::uint8_t rgb[3] = {};
    for (std::size_t x = 0; x < count; ++x, in += N, out += 3) {
        // Flat areas, common in artwork, repeat the pixel before. (Its samples are kept
        // aside: `in` may be `out` itself, already overwritten.)
        if (x == 0 || std::memcmp(in, previous, sizeof previous) != 0) {
            std::memcpy(previous, in, sizeof previous);
            Step steps[N];
            for (std::size_t c = 0; c < N; ++c)
                steps[c] = step(sizeof(Sample) == 1 ? in[c] * 257u : in[c], m_shift);
            interpolate<N>(steps, rgb);
        }
        out[r] = rgb[0];
        out[1] = rgb[1];
        out[2 - r] = rgb[2];
    }
}

#if defined(__SSE2__)
namespace {

// The entry strides of a 17-point grid of four inputs, in entries (16 bytes).
constexpr int EntriesM = 16;
constexpr int EntriesY = 16 * 17;
constexpr int EntriesK = 16 * 17 * 17;
constexpr int EntriesFar = EntriesM + EntriesY + EntriesK; // to the opposite corner

// Eight CMYK pixels' positions and weights, worked out side by side as interpolate<4>() works
// them out one by one: each one's first entry (in bytes), its second and third vertices (in
// bytes from the first; the fourth is always the opposite corner), and its eight weights, the
// low and high slice of each vertex in turn.
struct EightPixels
{
    alignas(16) std::int32_t base[8];
    alignas(16) std::int32_t vertex[2][8];
    alignas(16) std::int16_t weights[8][8];
};

// 16-bit lanes to 32-bit ones (zero-extended), times 16: entries to bytes.
inline void storeBytes(__m128i entries, std::int32_t *out)
{
    const __m128i zero = _mm_setzero_si128();
    _mm_store_si128(reinterpret_cast<__m128i *>(out), _mm_slli_epi32(_mm_unpacklo_epi16(entries, zero), 4));
    _mm_store_si128(
        reinterpret_cast<__m128i *>(out + 4), _mm_slli_epi32(_mm_unpackhi_epi16(entries, zero), 4));
}

// Eight pixels' samples as 16 bits, in 16-bit lanes: C and Y of a pixel side by side in
// cy, M and K in mk, four pixels to a vector.
struct Wide8
{
    __m128i cy[2];
    __m128i mk[2];
};

// 8-bit samples times 257.
inline Wide8 widen(const std::uint8_t *in)
{
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16));
    const __m128i lowByte = _mm_set1_epi16(0xff);
    const __m128i times257 = _mm_set1_epi16(257);
    return { { _mm_mullo_epi16(_mm_and_si128(first, lowByte), times257),
                 _mm_mullo_epi16(_mm_and_si128(second, lowByte), times257) },
        { _mm_mullo_epi16(_mm_srli_epi16(first, 8), times257),
            _mm_mullo_epi16(_mm_srli_epi16(second, 8), times257) } };
}

// 16-bit samples as they are.
inline Wide8 widen(const std::uint16_t *in)
{
    Wide8 out;
    for (int half = 0; half < 2; ++half) {
        // C M Y K C M Y K to C Y M K C Y M K, then the C-Y and M-K pairs of two vectors.
        const auto pairs = [&](int i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * half + 8 * i));
            return _mm_castsi128_ps(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xd8), 0xd8));
        };
        const __m128 a = pairs(0);
        const __m128 b = pairs(1);
        out.cy[half] = _mm_castps_si128(_mm_shuffle_ps(a, b, 0x88));
        out.mk[half] = _mm_castps_si128(_mm_shuffle_ps(a, b, 0xdd));
    }
    return out;
}

inline void prepareEight(const Wide8 &wide, EightPixels &out)
{
    const __m128i *cy = wide.cy;
    const __m128i *mk = wide.mk;
    // The first entry: C + 16 M + 272 Y + 4624 K, in bytes.
    const __m128i cyStrides = _mm_set1_epi32(1 | EntriesY << 16);
    const __m128i mkStrides = _mm_set1_epi32(EntriesM | EntriesK << 16);
    for (int half = 0; half < 2; ++half) {
        const __m128i entry = _mm_add_epi32(_mm_madd_epi16(_mm_srli_epi16(cy[half], 12), cyStrides),
            _mm_madd_epi16(_mm_srli_epi16(mk[half], 12), mkStrides));
        _mm_store_si128(reinterpret_cast<__m128i *>(out.base + 4 * half), _mm_slli_epi32(entry, 4));
    }

    // The places of M, Y and K as sort keys (the place in 1/4096 times 4, plus the input),
    // eight to a vector; and the place of C in 1/65536.
    const __m128i lowWord = _mm_set1_epi32(0xffff);
    const auto keys = [&](const __m128i pair[2], bool high, short input) {
        const auto key = [&](__m128i p) {
            const __m128i sample = high ? _mm_srli_epi32(p, 16) : _mm_and_si128(p, lowWord);
            return _mm_and_si128(_mm_slli_epi32(sample, 2), _mm_set1_epi32(0x3ffc));
        };
        return _mm_or_si128(_mm_packs_epi32(key(pair[0]), key(pair[1])), _mm_set1_epi16(input));
    };
    const __m128i keyM = keys(mk, false, 0);
    const __m128i keyY = keys(cy, true, 1);
    const __m128i keyK = keys(mk, true, 2);
    const __m128i fineC = _mm_slli_epi16(_mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(cy[0], 16), 16),
                                             _mm_srai_epi32(_mm_slli_epi32(cy[1], 16), 16)),
        4);
    const __m128i high = _mm_max_epi16(_mm_max_epi16(keyM, keyY), keyK);
    const __m128i low = _mm_min_epi16(_mm_min_epi16(keyM, keyY), keyK);
    const __m128i middle
        = _mm_sub_epi16(_mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(keyM, keyY), keyK), high), low);

    // The second vertex lies along the input of the largest place, the third one short of the
    // opposite corner along the input of the smallest.
    const auto entriesAlong = [](__m128i key) {
        const __m128i input = _mm_and_si128(key, _mm_set1_epi16(3));
        const __m128i isM = _mm_cmpeq_epi16(input, _mm_setzero_si128());
        const __m128i isY = _mm_cmpeq_epi16(input, _mm_set1_epi16(1));
        return _mm_xor_si128(_mm_set1_epi16(EntriesK),
            _mm_xor_si128(_mm_and_si128(isM, _mm_set1_epi16(EntriesM ^ EntriesK)),
                _mm_and_si128(isY, _mm_set1_epi16(EntriesY ^ EntriesK))));
    };
    storeBytes(entriesAlong(high), out.vertex[0]);
    storeBytes(_mm_sub_epi16(_mm_set1_epi16(EntriesFar), entriesAlong(low)), out.vertex[1]);

    // The four vertices' weights, each split between the two slices of C.
    const __m128i fh = _mm_srli_epi16(high, 2);
    const __m128i fm = _mm_srli_epi16(middle, 2);
    const __m128i fl = _mm_srli_epi16(low, 2);
    const __m128i weight[4]
        = { _mm_sub_epi16(_mm_set1_epi16(One), fh), _mm_sub_epi16(fh, fm), _mm_sub_epi16(fm, fl), fl };
    __m128i a[8];
    for (int v = 0; v < 4; ++v) {
        a[2 * v + 1] = _mm_mulhi_epu16(weight[v], fineC);
        a[2 * v] = _mm_sub_epi16(weight[v], a[2 * v + 1]);
    }
    // Transposed: a row of eight weights per pixel.
    const __m128i t[8] = { _mm_unpacklo_epi16(a[0], a[1]), _mm_unpackhi_epi16(a[0], a[1]),
        _mm_unpacklo_epi16(a[2], a[3]), _mm_unpackhi_epi16(a[2], a[3]), _mm_unpacklo_epi16(a[4], a[5]),
        _mm_unpackhi_epi16(a[4], a[5]), _mm_unpacklo_epi16(a[6], a[7]), _mm_unpackhi_epi16(a[6], a[7]) };
    const __m128i u[8] = { _mm_unpacklo_epi32(t[0], t[2]), _mm_unpackhi_epi32(t[0], t[2]),
        _mm_unpacklo_epi32(t[1], t[3]), _mm_unpackhi_epi32(t[1], t[3]), _mm_unpacklo_epi32(t[4], t[6]),
        _mm_unpackhi_epi32(t[4], t[6]), _mm_unpacklo_epi32(t[5], t[7]), _mm_unpackhi_epi32(t[5], t[7]) };
    for (int p = 0; p < 4; ++p) {
        _mm_store_si128(reinterpret_cast<__m128i *>(out.weights[2 * p]), _mm_unpacklo_epi64(u[p], u[4 + p]));
        _mm_store_si128(
            reinterpret_cast<__m128i *>(out.weights[2 * p + 1]), _mm_unpackhi_epi64(u[p], u[4 + p]));
    }
}

} // namespace

template<std::size_t R, typename Sample>
void ColourGrid::apply4Sse2(const Sample *in, std::size_t count, std::uint8_t *out)
{
    const auto *entries = reinterpret_cast<const std::uint8_t *>(m_entries.get());
    const std::atomic<std::uint8_t> *ready = m_cellReady.get();
    const auto load
        = [](const std::uint8_t *p) { return _mm_load_si128(reinterpret_cast<const __m128i *>(p)); };
    EightPixels eight;
    std::uint8_t levels[8 * 3 + 1];
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8, in += 32, out += 24) {
        prepareEight(widen(in), eight);
        for (std::size_t i = 0; i < 8; ++i) {
            const auto base = static_cast<std::size_t>(eight.base[i]);
            if (!ready[base / 16].load(std::memory_order_acquire)) {
                Step steps[4];
                for (std::size_t c = 0; c < 4; ++c)
                    steps[c] = step(sizeof(Sample) == 1 ? in[4 * i + c] * 257u : in[4 * i + c], 4);
                fillCell(base / 16, steps);
            }
            const std::uint8_t *corner = entries + base;
            const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i *>(eight.weights[i]));
            const __m128i sum01 = _mm_add_epi32(_mm_madd_epi16(load(corner), _mm_shuffle_epi32(w, 0x00)),
                _mm_madd_epi16(load(corner + eight.vertex[0][i]), _mm_shuffle_epi32(w, 0x55)));
            const __m128i sum23
                = _mm_add_epi32(_mm_madd_epi16(load(corner + eight.vertex[1][i]), _mm_shuffle_epi32(w, 0xaa)),
                    _mm_madd_epi16(load(corner + EntriesFar * 16), _mm_shuffle_epi32(w, 0xff)));
            __m128i sum = _mm_srai_epi32(
                _mm_add_epi32(_mm_add_epi32(sum01, sum23), _mm_set1_epi32(1 << (SumBits - 1))), SumBits);
            if constexpr (R != 0)
                sum = _mm_shuffle_epi32(sum, 0xc6); // blue, green, red
            const __m128i words = _mm_packs_epi32(sum, sum);
            const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
            std::memcpy(levels + 3 * i, &packed, 4);
        }
        std::memcpy(out, levels, 24);
    }
    applyPlain<4>(in, count - x, out, R);
}
#endif

template<typename Sample>
void ColourGrid::applyAny(const Sample *in, std::size_t count, std::uint8_t *out, PixelOrder order)
{
    const std::size_t r = order == PixelOrder::Bgr ? 2 : 0;
    if (m_channels == 3)
        return applyPlain<3>(in, count, out, r);
#if defined(__SSE2__)
    if (simdLevel() != SimdLevel::Plain && m_points == 17)
        return r == 0 ? apply4Sse2<0>(in, count, out) : apply4Sse2<2>(in, count, out);
#endif
    applyPlain<4>(in, count, out, r);
}

void ColourGrid::apply(const std::uint8_t *in, std::size_t count, std::uint8_t *out, PixelOrder order)
{
    applyAny(in, count, out, order);
}

void ColourGrid::apply(const std::uint16_t *in, std::size_t count, std::uint8_t *out, PixelOrder order)
{
    applyAny(in, count, out, order);
}

} // namespace wfc
