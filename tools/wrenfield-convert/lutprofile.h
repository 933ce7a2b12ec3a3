// SPDX-License-Identifier: MIT
#pragma once

#include "matrixprofile.h"

#include <cstdint>

namespace wfc {

class ColourTable;

// CMYK profiles of tables in the L*a*b* connection space (lut8 and lut16 tags: the press
// profiles, SWOP, FOGRA, Ghostscript's), read from their raw tags. Their colours are what
// Little CMS's exact transform into sRGB gives (relative colorimetric, black-point
// compensation) within a sixtieth of an 8-bit level, in the deepest shadows. Little CMS takes
// 2 ms to set up that transform and a third of a microsecond a node, and does all its work
// again to find the profile's black point: a small page took three times as long as without
// a profile. Read here, the set-up is the copy of a tag and a node costs a tenth.
namespace LutProfile {

// Builds the grid into sRGB for samples of `bits` (8 or 16) bits of a CMYK profile of device
// class `deviceClass` whose connection space is `pcs` (signatures as the header has them).
// False (nothing built) when the profile is any other kind (lutAtoB or float tags, an XYZ
// connection space, tags that cannot be read): Little CMS then.
bool build(const RawTagReader &tags, std::uint32_t deviceClass, std::uint32_t pcs, unsigned bits,
    ColourTable &table);

} // namespace LutProfile

} // namespace wfc
