// SPDX-License-Identifier: MIT
#pragma once

#include "convertlimits.h"
#include "options.h"
#include "status.h"

#include <string>

namespace wfc {

class ByteSink;
class TiffFile;

// Converts page options.page of `file` into a BMP written to `sink`, in the colour mode the
// options ask for. Every size limit is checked before the first byte is written. An ICC
// profile that cannot be used never fails the page: it converts as if it had none, and
// `warning` (when given) says why in one line; it stays empty otherwise.
Status convertPage(TiffFile &file, const ConvertOptions &options, const ConvertLimits &limits, ByteSink &sink,
    std::string *warning = nullptr);

} // namespace wfc
