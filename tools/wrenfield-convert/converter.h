// SPDX-License-Identifier: MIT
#pragma once

#include "convertlimits.h"
#include "options.h"
#include "status.h"

namespace wfc {

class ByteSink;
class TiffFile;

// Converts page options.page of `file` into a BMP written to `sink`, in the colour mode the
// options ask for. Every size limit is checked before the first byte is written.
Status convertPage(
    TiffFile &file, const ConvertOptions &options, const ConvertLimits &limits, ByteSink &sink);

} // namespace wfc
