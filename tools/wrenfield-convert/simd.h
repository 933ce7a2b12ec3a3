// SPDX-License-Identifier: MIT
#pragma once

namespace wfc {

// The vector instructions the colour reduction may use. Every path computes exactly what the
// plain one does, so a page gives the same BMP on every processor; the wider ones only get
// there sooner.
enum class SimdLevel {
    Plain, // portable C++ only
    Sse2, // SSE2, which every x86-64 processor has
    Avx2, // AVX2, where the processor has it (checked at run time)
};

// The widest level this build and this processor support, lowered by limitSimd.
SimdLevel simdLevel();

// Caps simdLevel() at `most` for the rest of the process, so that tests can compare the paths
// on one machine.
void limitSimd(SimdLevel most);

} // namespace wfc
