// SPDX-License-Identifier: MIT
#include "simd.h"

#include <algorithm>
#include <atomic>

namespace wfc {

namespace {

SimdLevel detect()
{
#if defined(__x86_64__) || defined(_M_X64)
#if defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return SimdLevel::Avx2;
#endif
    return SimdLevel::Sse2;
#else
    return SimdLevel::Plain;
#endif
}

std::atomic<int> g_cap { static_cast<int>(SimdLevel::Avx2) };

} // namespace

SimdLevel simdLevel()
{
    static const SimdLevel available = detect();
    return static_cast<SimdLevel>(std::min(static_cast<int>(available), g_cap.load(std::memory_order_relaxed)));
}

void limitSimd(SimdLevel most)
{
    g_cap.store(static_cast<int>(most), std::memory_order_relaxed);
}

} // namespace wfc
