// SPDX-License-Identifier: MIT
#pragma once

#include "status.h"

#include <cstdint>
#include <vector>

namespace wfc {

class PaletteBuilder;
class RowStream;

// A page of packed 8-bit RGB held in memory: one pointer per output row, top to bottom, into
// `pixels` or into the memory of the stream that decoded it.
struct PageInMemory
{
    std::vector<std::uint8_t> pixels;
    std::vector<const std::uint8_t *> rows;
};

// Decodes every row of `stream` (height rows of width RGB pixels) into `page` and feeds each to
// `builder` in the order the stream hands them out. With `threads` of 2 or more the builder
// runs on a second thread, a few rows behind the decoding; the builder sees the same rows in
// the same order either way. An exception in that thread (out of memory) is rethrown here.
Status readPageColours(RowStream &stream, std::uint32_t width, std::uint32_t height, PaletteBuilder &builder,
    int threads, PageInMemory &page);

} // namespace wfc
