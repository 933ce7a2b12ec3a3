// SPDX-License-Identifier: MIT
#include "byteorder.h"

#include "simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define WFC_HAVE_SSSE3_PATH 1
#endif

namespace wfc {
namespace {

// Pixels from `x` on, one at a time.
void swapFrom(const std::uint8_t *rgb, std::uint8_t *bgr, std::size_t x, std::size_t count)
{
    for (; x < count; ++x) {
        const std::uint8_t red = rgb[3 * x];
        bgr[3 * x] = rgb[3 * x + 2];
        bgr[3 * x + 1] = rgb[3 * x + 1];
        bgr[3 * x + 2] = red;
    }
}

#ifdef WFC_HAVE_SSSE3_PATH
// Five pixels per shuffle. The sixteenth byte of each store is the next pixel's first,
// written back as it was read and rewritten by the next store, so the same buffer works
// in place. Returns the pixels done.
__attribute__((target("ssse3"))) std::size_t swapSsse3(
    const std::uint8_t *rgb, std::uint8_t *bgr, std::size_t count)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    const std::size_t bytes = 3 * count;
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 15) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rgb + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(bgr + i), _mm_shuffle_epi8(in, order));
    }
    return i / 3;
}

bool haveSsse3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

} // namespace

void rgbToBgr(const std::uint8_t *rgb, std::uint8_t *bgr, std::size_t count)
{
    std::size_t done = 0;
#ifdef WFC_HAVE_SSSE3_PATH
    if (simdLevel() != SimdLevel::Plain && haveSsse3())
        done = swapSsse3(rgb, bgr, count);
#endif
    swapFrom(rgb, bgr, done, count);
}

} // namespace wfc
