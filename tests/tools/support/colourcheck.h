// SPDX-License-Identifier: MIT
#pragma once

#include "rgbimage.h"
#include "testpicture.h"
#include "tifffixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wfctest {

// An ICC profile that Debian installs (colord-data, libgs-common), as bytes; empty when the
// file is missing.
std::string installedProfile(const std::string &path);
// Little CMS's built-in sRGB profile.
std::string srgbProfile();
// Little CMS's built-in CIE L*a*b* profile (D50, version 4).
std::string labProfile();
// A grey profile of Little CMS: D50 white, a pure power curve of `gamma`.
std::string greyProfile(double gamma);

// An RGB profile whose colours are a table (A2B0, a grid of 9 points a side sampled from
// Adobe RGB's), not a matrix: the kind cameras and scanners write.
std::string rgbTableProfile(const std::string &adobeRgb);

// A CMYK profile of version 2 tables (lut16), as press profiles are: inks that darken
// towards a black that is not 0 (L* about 15). A printer's profile (`printer`) also has the
// way back (B2A0), whose black is an ink limit of 300%: Little CMS takes that for the black
// point; other profiles have only A2B0 and A2B1, and their black is 400%.
std::string cmykTableProfile(bool printer);

// A page in a profile's colour space: its samples (interleaved, at the page's bits) and a
// function that hands them to writeTiff.
struct ProfiledPage
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
    unsigned bits = 8;
    std::vector<std::uint16_t> samples;
    std::uint16_t photometric = 0; // 0: grey, RGB or CMYK by the channels

    SampleFunction function() const;
    // The spec of an uncompressed TIFF page holding these samples, the profile embedded.
    TiffSpec spec(const std::string &profile) const;
};

// The picture as an editor saves it in the profile's colour space: relative colorimetric,
// black-point compensation, at `bits` (8 or 16) bits.
ProfiledPage toProfile(const RgbImage &picture, const std::string &profile, unsigned bits);
// The page back in sRGB by Little CMS's exact (unoptimised) transform, or with `asTificc`
// by the transform tificc uses, which interpolates in a grid of the profile's colours.
RgbImage fromProfile(const ProfiledPage &page, const std::string &profile, bool asTificc = false);

// The picture as a CIE L*a*b* page (D50) in the TIFF's encoding: L* over the whole range,
// a* and b* signed (8 bits: whole units; 16 bits: 1/256).
ProfiledPage toLab(const RgbImage &picture, unsigned bits);

// CIEDE2000 colour differences between two pictures of one size, over every pixel or over the
// pixels `only` marks.
struct ColourError
{
    double mean = 0;
    double p99 = 0;
    std::size_t pixels = 0;
};
ColourError deltaE2000(const RgbImage &a, const RgbImage &b, const std::vector<bool> *only = nullptr);
// For each pixel: true when a and b differ by at most `limit` in CIEDE2000.
std::vector<bool> within(const RgbImage &a, const RgbImage &b, double limit);

} // namespace wfctest
