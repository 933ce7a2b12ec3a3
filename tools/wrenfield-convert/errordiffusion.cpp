// SPDX-License-Identifier: MIT
#include "errordiffusion.h"

#include <cmath>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wfc {

namespace {

constexpr int Half = 1 << (ErrorShift - 1);
// Squared error lengths whose shortening factor is kept in a table (32 KB): errors up to 128
// levels long, nearly all of them.
constexpr std::size_t FactorTable = std::size_t { 1 } << 14;

int clampLevel(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// The plain path, which defines the result. The error for the pixel ahead and the two pending
// sums for the next row stay in registers; each next-row value is written once, when complete.
template<bool Capped> void diffusePlain(const DiffusionTables &tables, const DiffusionRow &row)
{
    const std::ptrdiff_t step = row.leftToRight ? 1 : -1;
    const auto w = static_cast<std::ptrdiff_t>(row.width);
    std::ptrdiff_t x = row.leftToRight ? 0 : w - 1;
    const int share = tables.share;
    const int ahead = 7 * share;
    int aheadR = 0, aheadG = 0, aheadB = 0;
    int hereR = 0, hereG = 0, hereB = 0; // next-row sums for x so far
    int nextR = 0, nextG = 0, nextB = 0; // next-row sums for x + step so far
    for (std::ptrdiff_t n = 0; n < w; ++n, x += step) {
        const std::uint8_t *px = row.rgb + 3 * x;
        const std::int32_t *in = row.above + static_cast<std::ptrdiff_t>(ErrorLanes) * (x + 1);
        int er = (in[0] + aheadR + Half) >> ErrorShift;
        int eg = (in[1] + aheadG + Half) >> ErrorShift;
        int eb = (in[2] + aheadB + Half) >> ErrorShift;
        if constexpr (Capped)
            limitLength(er, eg, eb, tables);
        const int wr = clampLevel(px[0] + er);
        const int wg = clampLevel(px[1] + eg);
        const int wb = clampLevel(px[2] + eb);
        const std::uint8_t index = tables.nearest->find(wr, wg, wb);
        row.indices[x] = index;
        const std::int32_t *got = &tables.entries[ErrorLanes * index];
        const int qr = wr - got[0];
        const int qg = wg - got[1];
        const int qb = wb - got[2];
        aheadR = qr * ahead;
        aheadG = qg * ahead;
        aheadB = qb * ahead;
        const int dr = qr * share;
        const int dg = qg * share;
        const int db = qb * share;
        std::int32_t *out = row.below + static_cast<std::ptrdiff_t>(ErrorLanes) * (x + 1 - step);
        out[0] = hereR + dr * 3;
        out[1] = hereG + dg * 3;
        out[2] = hereB + db * 3;
        out[3] = 0;
        hereR = nextR + dr * 5;
        hereG = nextG + dg * 5;
        hereB = nextB + db * 5;
        nextR = dr;
        nextG = dg;
        nextB = db;
    }
    std::int32_t *last = row.below + static_cast<std::ptrdiff_t>(ErrorLanes) * (x + 1 - step);
    last[0] = hereR;
    last[1] = hereG;
    last[2] = hereB;
    last[3] = 0;
}

#if defined(__SSE2__)

// limitLength on the error vector of one pixel, lanes red, green, blue, 0. Each lane's error
// is at most 255 levels long, so it fits the 16-bit multiplies.
inline __m128i limitLengthSse2(__m128i e, const DiffusionTables &tables)
{
    const __m128i low = _mm_and_si128(e, _mm_set1_epi32(0xffff));
    __m128i squares = _mm_madd_epi16(e, low);
    squares = _mm_add_epi32(squares, _mm_shuffle_epi32(squares, _MM_SHUFFLE(1, 0, 3, 2)));
    squares = _mm_add_epi32(squares, _mm_shuffle_epi32(squares, _MM_SHUFFLE(2, 3, 0, 1)));
    const std::uint32_t factor = factorFor(_mm_cvtsi128_si32(squares), tables);
    // Rounded half away from zero, the same for both signs: sign * ((|e| * factor + 2^15) >> 16),
    // which leaves e as it is for the factor 65536.
    const __m128i f = _mm_set1_epi32(static_cast<int>(factor));
    const __m128i sign = _mm_srai_epi32(e, 31);
    const __m128i size = _mm_sub_epi32(_mm_xor_si128(e, sign), sign);
    const __m128i bias = _mm_set1_epi64x(32768);
    const __m128i even = _mm_srli_epi64(_mm_add_epi64(_mm_mul_epu32(size, f), bias), 16);
    const __m128i odd = _mm_srli_epi64(_mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(size, 32), f), bias), 16);
    const __m128i scaled = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    return _mm_sub_epi32(_mm_xor_si128(scaled, sign), sign);
}

// diffusePlain with each pixel's three channels in one vector of four 32-bit lanes (the
// fourth stays 0). Clamping to 0..255 is the saturation of the two packing steps; the products
// by the weights are 16 x 16-bit multiply-adds, as every error before weighting is at most 255.
// Each pixel waits for the one before it through the nearest-colour look-up, so `Chains` rows
// of independent diffusions (of the same width and direction) are run side by side, their
// pixels taking turns: one chain's arithmetic fills the other's wait.
template<bool Capped, std::size_t Chains>
void diffuseSse2(const DiffusionTables &tables, const DiffusionRow *rows)
{
    // One diffusion's state. Its error vectors live in registers for the whole row.
    struct Chain
    {
        const std::uint8_t *rgb;
        std::uint8_t *indices;
        const __m128i *above;
        __m128i *below;
        __m128i ahead;
        __m128i here;
        __m128i next;
    };
    const std::ptrdiff_t step = rows[0].leftToRight ? 1 : -1;
    const auto w = static_cast<std::ptrdiff_t>(rows[0].width);
    const auto *entries = reinterpret_cast<const __m128i *>(tables.entries.data());
    NearestColour &nearest = *tables.nearest;
    const int share = tables.share;
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(Half);
    const __m128i weight1 = _mm_set1_epi32(share);
    const __m128i weight3 = _mm_set1_epi32(3 * share);
    const __m128i weight5 = _mm_set1_epi32(5 * share);
    const __m128i weight7 = _mm_set1_epi32(7 * share);
    // The pixel at x as 32-bit lanes red, green, blue, 0. Four bytes are read, so the last
    // pixel of a row, whose fourth would lie past the row, is read from a copy.
    const auto pixelAt = [](const std::uint8_t *p) {
        std::uint32_t packed = 0;
        std::memcpy(&packed, p, 4);
        const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(packed & 0xffffffu));
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_setzero_si128());
    };
    const auto lastPixel = [&](const Chain &c) {
        std::uint8_t tail[4] = { 0, 0, 0, 0 };
        std::memcpy(tail, c.rgb + 3 * (w - 1), 3);
        return pixelAt(tail);
    };
    const auto advance = [&](Chain & c, std::ptrdiff_t x, __m128i pixel) __attribute__((always_inline))
    {
        __m128i e = _mm_srai_epi32(
            _mm_add_epi32(_mm_add_epi32(_mm_loadu_si128(c.above + x + 1), c.ahead), half), ErrorShift);
        if constexpr (Capped)
            e = limitLengthSse2(e, tables);
        const __m128i sum = _mm_add_epi32(pixel, e);
        // Bytes red, green, blue, 0 (twice).
        const __m128i level = _mm_packus_epi16(_mm_packs_epi32(sum, sum), zero);
        const std::uint8_t index = nearest.findSse2(level);
        c.indices[x] = index;
        const __m128i wanted = _mm_unpacklo_epi16(_mm_unpacklo_epi8(level, zero), zero);
        const __m128i q = _mm_sub_epi32(wanted, _mm_loadu_si128(entries + index));
        c.ahead = _mm_madd_epi16(q, weight7);
        _mm_storeu_si128(c.below + x + 1 - step, _mm_add_epi32(c.here, _mm_madd_epi16(q, weight3)));
        c.here = _mm_add_epi32(c.next, _mm_madd_epi16(q, weight5));
        c.next = _mm_madd_epi16(q, weight1);
    };
    // The chains as separate variables rather than an array, so that their error vectors stay
    // in registers.
    static_assert(Chains == 1 || Chains == 2);
    const auto chainOf = [&](const DiffusionRow &row) {
        return Chain { row.rgb, row.indices, reinterpret_cast<const __m128i *>(row.above),
            reinterpret_cast<__m128i *>(row.below), zero, zero, zero };
    };
    Chain first = chainOf(rows[0]);
    Chain second = chainOf(rows[Chains - 1]);
    const auto each = [&](const auto &visit) __attribute__((always_inline))
    {
        visit(first);
        if constexpr (Chains == 2)
            visit(second);
    };
    // The last pixel of the row, first or last in turn, apart: the loop between then reads
    // four bytes at each pixel without a test.
    std::ptrdiff_t x = 0;
    if (step < 0) {
        each([&](Chain &c) { advance(c, w - 1, lastPixel(c)); });
        for (x = w - 2; x >= 0; --x)
            each([&](Chain & c) __attribute__((always_inline)) { advance(c, x, pixelAt(c.rgb + 3 * x)); });
    } else {
        for (x = 0; x + 1 < w; ++x)
            each([&](Chain & c) __attribute__((always_inline)) { advance(c, x, pixelAt(c.rgb + 3 * x)); });
        each([&](Chain &c) { advance(c, w - 1, lastPixel(c)); });
        x = w;
    }
    each([&](Chain &c) { _mm_storeu_si128(c.below + x + 1 - step, c.here); });
}

#endif

} // namespace

std::uint32_t shortening(int squared, int limit)
{
    if (squared <= limit * limit)
        return 65536;
    return static_cast<std::uint32_t>(std::lround(65536.0 * limit / std::sqrt(static_cast<double>(squared))));
}

std::vector<std::uint16_t> shorteningFactors(int limit)
{
    if (limit <= 0)
        return {};
    // The table costs more to fill than a small page to map, and every mapper of a run asks
    // for the same one: the last one made is kept.
    static std::mutex guard;
    static int lastLimit = 0;
    static std::vector<std::uint16_t> last;
    const std::lock_guard<std::mutex> lock(guard);
    if (limit != lastLimit) {
        last.resize(FactorTable);
        for (std::size_t i = 0; i < FactorTable; ++i)
            last[i] = static_cast<std::uint16_t>(shortening(static_cast<int>(i), limit) - 1);
        lastLimit = limit;
    }
    return last;
}

void diffuseRow(const DiffusionTables &tables, const DiffusionRow &row, SimdLevel level)
{
    if (row.width == 0)
        return;
    const bool capped = tables.limit > 0;
#if defined(__SSE2__)
    if (level != SimdLevel::Plain) {
        if (capped)
            diffuseSse2<true, 1>(tables, &row);
        else
            diffuseSse2<false, 1>(tables, &row);
        return;
    }
#else
    (void)level;
#endif
    if (capped)
        diffusePlain<true>(tables, row);
    else
        diffusePlain<false>(tables, row);
}

void diffuseRows(const DiffusionTables &tables, const DiffusionRow *rows, std::size_t count, SimdLevel level)
{
#if defined(__SSE2__)
    bool together = level != SimdLevel::Plain && count == MaxChains && rows[0].width > 0;
    for (std::size_t i = 1; together && i < count; ++i)
        together = rows[i].width == rows[0].width && rows[i].leftToRight == rows[0].leftToRight;
    if (together) {
        if (tables.limit > 0)
            diffuseSse2<true, MaxChains>(tables, rows);
        else
            diffuseSse2<false, MaxChains>(tables, rows);
        return;
    }
#endif
    for (std::size_t i = 0; i < count; ++i)
        diffuseRow(tables, rows[i], level);
}

} // namespace wfc
