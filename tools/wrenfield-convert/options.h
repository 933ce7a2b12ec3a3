// SPDX-License-Identifier: MIT
#pragma once

#include "quantize.h"
#include "status.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wfc {

// What kind of BMP a page becomes.
enum class ColourMode {
    TrueColour, // 24-bit
    Palette, // 1, 4 or 8-bit with a palette of at most ConvertOptions::colours entries
    Binary, // 1-bit black and white
};

// How binary mode turns grey into black and white.
enum class BinaryMethod {
    Halftone45, // clustered-dot ordered screen at 45 degrees
    Threshold, // black below mid-grey, white from mid-grey up
    Diffusion, // Floyd-Steinberg error diffusion
};

// The settings of one conversion.
struct ConvertOptions
{
    ColourMode mode = ColourMode::TrueColour;
    int colours = 256; // palette mode: 2 to 256
    BinaryMethod binary = BinaryMethod::Halftone45;
    Dither dither = DefaultDither; // palette mode
    std::uint32_t page = 1; // 1-based
    bool manageColour = true; // turn the colours an ICC profile describes into sRGB
    std::string profileFile; // take the page's ICC profile from this file instead (empty: the input)
    std::uint32_t profilePage = 1; // the page of profileFile that holds it, 1-based
};

// A parsed command line.
struct CommandLine
{
    enum class Action {
        Convert, // convert `input`
        CountPages, // print the number of pages of `input` that can be read
        Help, // print the usage text
        Version, // print the version
    };
    Action action = Action::Convert;
    ConvertOptions options;
    std::string input;
};

// Parses the arguments after the program name. Empty arguments are ignored; the input is the
// last argument.
Status parseCommandLine(const std::vector<std::string> &args, CommandLine &out);

// The text printed by --help.
std::string usageText();

} // namespace wfc
