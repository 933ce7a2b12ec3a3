// SPDX-License-Identifier: MIT
#pragma once

#include "tifffile.h"

#include <cstdint>

namespace wfc {

// Every ceiling the converter applies, in one place so that tests and the fuzzer can lower them.
struct ConvertLimits
{
    // The BMP format's own limit: its size fields are 32-bit.
    std::uint64_t maxBmpBytes = 0xffffffffu;
    // One band of decoded strips or tiles (all planes together).
    std::uint64_t maxBandBytes = std::uint64_t { 1 } << 30;
    // Interleaved strips decoding to more than this are read a row at a time instead.
    std::uint64_t rowByRowThreshold = std::uint64_t { 8 } << 20;
    // The whole page kept in memory for orientations that swap the axes.
    std::uint64_t maxBufferedPageBytes = std::uint64_t { 3 } << 30;
    // Palette modes keep the decoded page for their second pass when it fits in this;
    // larger pages are decoded twice instead.
    std::uint64_t paletteCacheBytes = std::uint64_t { 48 } << 20;
    // Threads a conversion may run at once. With a second one, when there is a core for it,
    // compressed strips decode two at a time, and palette modes gather colours while the page
    // decodes and map half of the page; the BMP is the same with 1.
    int threads = 2;
    // With a second thread, compressed strips of a page that decodes to at least this many
    // bytes are decoded two at a time: the second thread takes every other band of strips.
    std::uint64_t parallelDecodeFrom = std::uint64_t { 1 } << 20;
    // Rows whose colours an ICC profile transforms go in batches of about this many pixels
    // (see ColourBatches): enough that handing one over costs little against its transform,
    // few enough to stay in the caches.
    std::uint64_t colourBatchPixels = std::uint64_t { 1 } << 17;
    TiffLimits tiff;
};

} // namespace wfc
