// SPDX-License-Identifier: MIT
#include "matrixkernel.h"

#include "simd.h"

#include <algorithm>
#include <cmath>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wfc {

namespace {

// Linear light (a float of 0 to 1) times 65535, clipped to 0 to 65535 (NaN as 0, out of sRGB's
// gamut as Little CMS clips), plus a half for the rounding that truncation then does: the
// index into srgbEncodingTable(). The same operations as the SSE2 path's mulps, maxps, minps
// and addps, lane by lane.
inline unsigned encodingIndex(float linear)
{
    float v = linear * 65535.0F;
    v = v > 0.0F ? v : 0.0F;
    v = v < 65535.0F ? v : 65535.0F;
    return static_cast<unsigned>(v + 0.5F);
}

void matrix8Plain(
    const MatrixTerms &t, const std::uint8_t *in, std::size_t count, std::uint8_t *out, std::size_t r)
{
    const std::uint8_t *encode = srgbEncodingTable();
    for (std::size_t x = 0; x < count; ++x, in += 3, out += 3) {
        const float *red = t.terms8 + std::size_t { in[0] } * 4;
        const float *green = t.terms8 + (256 + std::size_t { in[1] }) * 4;
        const float *blue = t.terms8 + (512 + std::size_t { in[2] }) * 4;
        std::uint8_t level[3];
        for (std::size_t k = 0; k < 3; ++k)
            level[k] = encode[encodingIndex(red[k] + green[k] + blue[k])];
        out[r] = level[0];
        out[1] = level[1];
        out[2 - r] = level[2];
    }
}

void matrix16Plain(
    const MatrixTerms &t, const std::uint16_t *in, std::size_t count, std::uint8_t *out, std::size_t r)
{
    const std::uint8_t *encode = srgbEncodingTable();
    for (std::size_t x = 0; x < count; ++x, in += 3, out += 3) {
        float light[3];
        for (std::size_t c = 0; c < 3; ++c)
            light[c] = t.levels16[c] ? t.levels16[c][in[c]] : ColourTable::curveAt(t.curves16[c], in[c]);
        for (std::size_t k = 0; k < 3; ++k) {
            const float linear = t.columns[k] * light[0] + t.columns[4 + k] * light[1]
                + t.columns[8 + k] * light[2] + t.offset[k];
            out[k == 1 ? 1 : k == 0 ? r : 2 - r] = encode[encodingIndex(linear)];
        }
    }
}

#if defined(__SSE2__)
// Four lanes (R, G, B, spare) of linear light to encoding indices, less 32768 so that two
// pixels' indices pack into 16-bit lanes with a signed saturation that never saturates.
inline __m128i encodingIndices(__m128 linear)
{
    const __m128 top = _mm_set1_ps(65535.0F);
    const __m128 clipped = _mm_min_ps(_mm_max_ps(_mm_mul_ps(linear, top), _mm_setzero_ps()), top);
    const __m128i index = _mm_cvttps_epi32(_mm_add_ps(clipped, _mm_set1_ps(0.5F)));
    return _mm_sub_epi32(index, _mm_set1_epi32(32768));
}

// srgbEncodingTable() indexed by an encoding index less 32768 taken as unsigned 16 bits,
// which is the index with its top bit flipped.
const std::uint8_t *flippedEncodingTable()
{
    static const std::vector<std::uint8_t> table = [] {
        const std::uint8_t *encode = srgbEncodingTable();
        std::vector<std::uint8_t> out(65536);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = encode[i ^ 0x8000];
        return out;
    }();
    return table.data();
}

// Two pixels' three levels, from their indices packed side by side; r is where red goes.
template<std::size_t r> inline void storeTwo(__m128i packed, const std::uint8_t *encode, std::uint8_t *out)
{
    const auto at = [&](int lane) { return encode[static_cast<unsigned>(lane)]; };
    const std::uint8_t levels[6] = { at(_mm_extract_epi16(packed, 0)), at(_mm_extract_epi16(packed, 1)),
        at(_mm_extract_epi16(packed, 2)), at(_mm_extract_epi16(packed, 4)), at(_mm_extract_epi16(packed, 5)),
        at(_mm_extract_epi16(packed, 6)) };
    out[r] = levels[0];
    out[1] = levels[1];
    out[2 - r] = levels[2];
    out[3 + r] = levels[3];
    out[4] = levels[4];
    out[5 - r] = levels[5];
}

// The terms are 16-byte aligned: std::vector<float> storage comes from operator new, which
// aligns to 16 bytes on every processor with SSE2.
template<std::size_t r>
void matrix8Sse2(const MatrixTerms &t, const std::uint8_t *in, std::size_t count, std::uint8_t *out)
{
    const std::uint8_t *encode = flippedEncodingTable();
    const float *red = t.terms8;
    const float *green = red + 256 * 4;
    const float *blue = green + 256 * 4;
    std::size_t x = 0;
    for (; x + 2 <= count; x += 2, in += 6, out += 6) {
        const __m128 first = _mm_add_ps(_mm_add_ps(_mm_load_ps(red + std::size_t { in[0] } * 4),
                                            _mm_load_ps(green + std::size_t { in[1] } * 4)),
            _mm_load_ps(blue + std::size_t { in[2] } * 4));
        const __m128 second = _mm_add_ps(_mm_add_ps(_mm_load_ps(red + std::size_t { in[3] } * 4),
                                             _mm_load_ps(green + std::size_t { in[4] } * 4)),
            _mm_load_ps(blue + std::size_t { in[5] } * 4));
        storeTwo<r>(_mm_packs_epi32(encodingIndices(first), encodingIndices(second)), encode, out);
    }
    matrix8Plain(t, in, count - x, out, r);
}

template<std::size_t r>
void matrix16Sse2(const MatrixTerms &t, const std::uint16_t *in, std::size_t count, std::uint8_t *out)
{
    const std::uint8_t *encode = flippedEncodingTable();
    const __m128 columns[3]
        = { _mm_loadu_ps(t.columns), _mm_loadu_ps(t.columns + 4), _mm_loadu_ps(t.columns + 8) };
    const __m128 offset = _mm_loadu_ps(t.offset);
    const auto linear = [&](const std::uint16_t *pixel) {
        __m128 sum = _mm_mul_ps(columns[0], _mm_set1_ps(t.levels16[0][pixel[0]]));
        sum = _mm_add_ps(sum, _mm_mul_ps(columns[1], _mm_set1_ps(t.levels16[1][pixel[1]])));
        sum = _mm_add_ps(sum, _mm_mul_ps(columns[2], _mm_set1_ps(t.levels16[2][pixel[2]])));
        return _mm_add_ps(sum, offset);
    };
    std::size_t x = 0;
    for (; x + 2 <= count; x += 2, in += 6, out += 6)
        storeTwo<r>(
            _mm_packs_epi32(encodingIndices(linear(in)), encodingIndices(linear(in + 3))), encode, out);
    matrix16Plain(t, in, count - x, out, r);
}
#endif

} // namespace

const std::uint8_t *srgbEncodingTable()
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

void applyMatrix8(
    const MatrixTerms &terms, const std::uint8_t *in, std::size_t count, std::uint8_t *out, PixelOrder order)
{
    const std::size_t r = order == PixelOrder::Bgr ? 2 : 0;
#if defined(__SSE2__)
    if (simdLevel() != SimdLevel::Plain)
        return r == 0 ? matrix8Sse2<0>(terms, in, count, out) : matrix8Sse2<2>(terms, in, count, out);
#endif
    matrix8Plain(terms, in, count, out, r);
}

void applyMatrix16(
    const MatrixTerms &terms, const std::uint16_t *in, std::size_t count, std::uint8_t *out, PixelOrder order)
{
    const std::size_t r = order == PixelOrder::Bgr ? 2 : 0;
#if defined(__SSE2__)
    if (simdLevel() != SimdLevel::Plain && terms.levels16[0])
        return r == 0 ? matrix16Sse2<0>(terms, in, count, out) : matrix16Sse2<2>(terms, in, count, out);
#endif
    matrix16Plain(terms, in, count, out, r);
}

} // namespace wfc
