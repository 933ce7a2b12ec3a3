// SPDX-License-Identifier: MIT
#include "simd.h"

#include <algorithm>
#include <atomic>

namespace wfc {

namespace {

#if defined(__SSE2__)
constexpr SimdLevel Available = SimdLevel::Sse2;
#else
constexpr SimdLevel Available = SimdLevel::Plain;
#endif

// The cap starts at the build's own level, so simdLevel() returns Available until limitSimd lowers
// it.
std::atomic<int> g_cap { static_cast<int>(Available) };

} // namespace

SimdLevel simdLevel()
{
    // Taking the minimum lets a cap only lower the level: limitSimd(Sse2) in a build without
    // __SSE2__ still gives Plain.
    return static_cast<SimdLevel>(
        std::min(static_cast<int>(Available), g_cap.load(std::memory_order_relaxed)));
}

void limitSimd(SimdLevel most)
{
    g_cap.store(static_cast<int>(most), std::memory_order_relaxed);
}

} // namespace wfc
