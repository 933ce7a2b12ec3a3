// SPDX-License-Identifier: MIT
#pragma once

#include "status.h"

#include <cstdint>

namespace wfc {

class TiffFile;

// The most pages a count reports. The PageNumber tag numbers a document's pages in 16 bits,
// so no document has more; a longer chain is not one to convert a page at a time.
inline constexpr std::uint32_t MaxCountedPages = 65535;

// Counts the pages of `file` that libtiff can read one after the other from the first, the
// way a split reads them: the count ends at the end of the directory chain, at the first
// directory that cannot be read (damaged, cut off, or already visited, as in a loop), or at
// `limit`. Every page counted can be selected for conversion. The file is left on the last
// page counted.
Status countPages(TiffFile &file, std::uint32_t limit, std::uint32_t &pages);

} // namespace wfc
