// SPDX-License-Identifier: MIT
#include "pagecount.h"

#include "tifffile.h"

#include <tiffio.h>

namespace wfc {

Status countPages(TiffFile &file, std::uint32_t limit, std::uint32_t &pages)
{
    TIFF *tif = file.handle();
    if (!tif)
        return { ExitCode::Internal, "no open file to count" };
    if (TIFFCurrentDirectory(tif) != 0 && !TIFFSetDirectory(tif, 0))
        return file.libtiffFailure(ExitCode::CannotOpen, "cannot return to the first page");
    // An open file has read its first directory. libtiff refuses a directory it has already
    // read (by its offset), so a looping chain ends the count instead of running it forever.
    std::uint32_t count = 1;
    while (count < limit && TIFFReadDirectory(tif))
        ++count;
    file.messages().clear();
    pages = count;
    return {};
}

} // namespace wfc
