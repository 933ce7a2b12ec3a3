// SPDX-License-Identifier: MIT
#pragma once

#include "pageinfo.h"

#include <cstddef>
#include <string>

namespace wfc {

class ColourTable;

// The largest ICC profile we hand to Little CMS. Profiles of images are far smaller (matrix
// profiles under 4 KiB, press CMYK profiles under 2 MiB); larger ones are refused unread.
constexpr std::size_t MaxIccProfileBytes = std::size_t { 4 } << 20;

// What became of a page's ICC profile.
struct ProfileOutcome
{
    enum class Result {
        Applied, // the table turns the page's colours into sRGB
        AlreadySrgb, // the profile is sRGB or does the same: nothing to do
        Ignored, // the profile cannot be used; the page converts as if it had none
    };
    Result result = Result::Ignored;
    std::string reason; // Ignored: why, in a few words about "it" (the profile)
};

// Prepares `table` to turn the colours of a page whose numbers the ICC profile describes into
// sRGB (IEC 61966-2.1), relative colorimetric with black-point compensation, taking samples of
// `bits` (8 or 16) bits, laid out as `space` says. The table stays empty unless the result is
// Applied. Little CMS's messages become the reason and never reach stderr. The profile's
// bytes need not outlive the call.
ProfileOutcome prepareColourTable(
    IccProfileBytes profile, ProfileSpace space, unsigned bits, ColourTable &table);

} // namespace wfc
