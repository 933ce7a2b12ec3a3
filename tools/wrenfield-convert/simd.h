// SPDX-License-Identifier: MIT
#pragma once

namespace wfc {

// The vector instructions the colour reduction may use. Every path computes exactly what the
// plain one does, so a page gives the same BMP on every processor; the vector one only gets
// there sooner. (AVX2, tried behind a run-time check for the k-means searches, was slower
// than SSE2 there: the searches are short, and the wide registers cost more to start than
// they saved.)
enum class SimdLevel {
    Plain, // portable C++ only
    Sse2, // SSE2, which every x86-64 processor has
};

// The widest level this build supports, lowered by limitSimd.
SimdLevel simdLevel();

// Caps simdLevel() at `most` for the rest of the process, so that tests can compare the paths
// on one machine.
void limitSimd(SimdLevel most);

} // namespace wfc
