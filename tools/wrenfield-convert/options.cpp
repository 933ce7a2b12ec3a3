// SPDX-License-Identifier: MIT
#include "options.h"

#include <charconv>

namespace wfc {

namespace {

// Succeeds only if the whole text is one decimal number within min..max. For example, "12x" stops
// at the x, and "+5" and "" are not read at all. A value too big for 32 bits fails as out of
// range. A partly read number may still be written to value on failure ("12x" stores 12), so
// callers must not use it then.
bool parseNumber(const std::string &text, std::uint32_t min, std::uint32_t max, std::uint32_t &value)
{
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty() && value >= min && value <= max;
}

// Pairs the message with the bad-arguments exit code that every command-line error here returns.
Status usage(const std::string &message)
{
    return { ExitCode::Usage, message };
}

// Options that stand alone, without a value after them.
bool isFlag(const std::string &arg)
{
    return arg == "-truecolors" || arg == "-count-pages" || arg == "-no-icc";
}

// Every name applyOption knows, flags included. It is used both to reject an unknown option and to
// tell whether the last argument is an option.
bool isOptionName(const std::string &arg)
{
    return isFlag(arg) || arg == "-out" || arg == "-colors" || arg == "-binary" || arg == "-page"
        || arg == "-dither" || arg == "-icc-from" || arg == "-icc-page";
}

// Applies the option at args[i] (and its value); advances i past what it used.
Status applyOption(const std::vector<std::string> &args, std::size_t &i, std::size_t last, CommandLine &line)
{
    ConvertOptions &options = line.options;
    const std::string &name = args[i];
    // The three flags take no value, so they are handled before the value check and advance i by
    // one only.
    if (name == "-truecolors") {
        options.mode = ColourMode::TrueColour;
        ++i;
        return {};
    }
    if (name == "-count-pages") {
        line.action = CommandLine::Action::CountPages;
        ++i;
        return {};
    }
    if (name == "-no-icc") {
        options.manageColour = false;
        ++i;
        return {};
    }
    // This is tested before the value check, so a misspelt option is reported as unknown rather
    // than as lacking a value.
    if (!isOptionName(name))
        return usage("unknown option '" + name + "'");
    // last is the end of the options, not the input's place. So in "-colors -- in.tif", with last
    // at 1, -colors finds no value instead of taking "--".
    if (i + 1 >= last)
        return usage("option " + name + " needs a value");
    const std::string &value = args[i + 1];
    // The value is taken whatever it looks like: "-page -out" passes "-out" to parseNumber, which
    // rejects it.
    i += 2;
    if (name == "-out") {
        if (value != "bmp")
            return usage("unsupported output format '" + value + "' (only bmp)");
    } else if (name == "-colors") {
        std::uint32_t colours = 0;
        if (!parseNumber(value, 2, 256, colours))
            return usage("-colors needs a number from 2 to 256, not '" + value + "'");
        // -colors, -binary and -truecolors all set the mode, so the last of them given wins.
        // -colors 5 followed by -truecolors gives 24-bit output.
        options.mode = ColourMode::Palette;
        options.colours = static_cast<int>(colours);
    } else if (name == "-binary") {
        options.mode = ColourMode::Binary;
        if (value == "halft45")
            options.binary = BinaryMethod::Halftone45;
        else if (value == "threshold")
            options.binary = BinaryMethod::Threshold;
        else if (value == "fs")
            options.binary = BinaryMethod::Diffusion;
        else
            return usage("unknown binarisation '" + value + "' (halft45, threshold or fs)");
    } else if (name == "-page") {
        if (!parseNumber(value, 1, UINT32_MAX, options.page))
            return usage("-page needs a page number from 1, not '" + value + "'");
    } else if (name == "-icc-from") {
        // Empty arguments were dropped before parsing, so a profile file set here is never empty.
        // parseCommandLine relies on this to tell whether -icc-from was given.
        options.profileFile = value;
    } else if (name == "-icc-page") {
        if (!parseNumber(value, 1, UINT32_MAX, options.profilePage))
            return usage("-icc-page needs a page number from 1, not '" + value + "'");
    } else if (name == "-dither") {
        // -dither is kept in any mode. The options say it only matters for palette output.
        if (value == "fs")
            options.dither = Dither::FloydSteinberg;
        else if (value == "none")
            options.dither = Dither::None;
        else
            return usage("unknown dithering '" + value + "' (fs or none)");
    }
    return {};
}

} // namespace

// Help and version are taken before anything else is checked, wherever they stand. So "-colors 999
// --help" prints the help and reports no error.
Status parseCommandLine(const std::vector<std::string> &rawArgs, CommandLine &out)
{
    std::vector<std::string> args;
    for (const std::string &arg : rawArgs) {
        if (arg.empty())
            continue;
        if (arg == "--help" || arg == "-help" || arg == "-h") {
            out.action = CommandLine::Action::Help;
            return {};
        }
        if (arg == "--version" || arg == "-version") {
            out.action = CommandLine::Action::Version;
            return {};
        }
        args.push_back(arg);
    }
    // This also covers a command line made only of empty arguments.
    if (args.empty())
        return usage("no input file (try --help)");

    // The input is always the last argument, so a file name that starts with a dash needs no
    // escaping; "--" before it is accepted for habit's sake.
    std::size_t last = args.size() - 1;
    // A valued option left last gets its own message. Otherwise it would be taken as a flag
    // missing its input.
    if (isOptionName(args[last]) && !isFlag(args[last]))
        return usage("option " + args[last] + " needs a value and an input file after it");
    if (isOptionName(args[last]))
        return usage("no input file after " + args[last]);
    std::size_t optionsEnd = last;
    // Only a "--" just before the input is skipped. Anywhere else it reaches applyOption and is
    // reported as an unknown option.
    if (last > 0 && args[last - 1] == "--")
        optionsEnd = last - 1;

    CommandLine parsed;
    bool profilePageGiven = false;
    // applyOption advances i by one or two. Every path through it either moves i or returns an
    // error, so the loop ends.
    for (std::size_t i = 0; i < optionsEnd;) {
        // This is noted separately, since a page given as 1 equals the default and could not be
        // told apart from an -icc-page that was never given.
        profilePageGiven = profilePageGiven || args[i] == "-icc-page";
        WFC_TRY(applyOption(args, i, optionsEnd, parsed));
    }
    // Either slip would quietly give other colours than the caller meant.
    if (profilePageGiven && parsed.options.profileFile.empty())
        return usage("-icc-page needs -icc-from");
    if (!parsed.options.manageColour && !parsed.options.profileFile.empty())
        return usage("-no-icc and -icc-from exclude each other");
    // Parsing goes into a local copy, so on any error out keeps what the caller had. Only help and
    // version write to out earlier, and then only its action.
    parsed.input = args[last];
    out = parsed;
    return {};
}

std::string usageText()
{
    // Keep this text in step with applyOption's names and values and with the exit codes.
    return "Usage: wrenfield-convert -out bmp <colour option> [-page N] [-dither fs|none]\n"
           "                        [-no-icc | -icc-from FILE [-icc-page N]] <input.tif>\n"
           "       wrenfield-convert -count-pages <input.tif>\n"
           "\n"
           "Converts one page of a TIFF file to a Windows BMP written beside the input, named as\n"
           "the input without its last extension plus \".bmp\" (scan.v2.tif gives scan.v2.bmp).\n"
           "An existing BMP of that name is replaced only once the new one is complete.\n"
           "\n"
           "Colour options (default -truecolors):\n"
           "  -truecolors          24-bit colour\n"
           "  -colors N            palette of at most N colours (2 to 256): 1-bit up to 2,\n"
           "                       4-bit up to 16, 8-bit above\n"
           "  -binary halft45      black and white, 45-degree clustered-dot halftone\n"
           "  -binary threshold    black and white, plain threshold at mid-grey\n"
           "  -binary fs           black and white, Floyd-Steinberg error diffusion\n"
           "Other options:\n"
           "  -page N              the page to convert, from 1 (default 1)\n"
           "  -dither fs|none      palette modes: plain Floyd-Steinberg dithering, or none\n"
           "                       (default: Floyd-Steinberg tuned to the palette size)\n"
           "  -no-icc              take the numbers as they are, whatever ICC profile the page\n"
           "                       has (by default its colours are turned into sRGB)\n"
           "  -icc-from FILE       take the page's ICC profile from FILE instead of the input\n"
           "                       (a page cut out of a file may have lost its profile)\n"
           "  -icc-page N          the page of FILE that holds the profile (default 1)\n"
           "  -out bmp             the output format (BMP is the only one)\n"
           "  -count-pages         write nothing; print the number of pages that can be read\n"
           "                       in sequence from the first (at most 65535)\n"
           "  --help, --version\n"
           "\n"
           "An ICC profile that cannot be used is ignored with a warning on stderr; the page\n"
           "converts as without it.\n"
           "\n"
           "Exit status: 0 written (or counted), 1 internal error, 2 bad arguments, 3 cannot open\n"
           "the input or page, 4 cannot decode the page, 5 too large, 6 cannot write the BMP.\n";
}

} // namespace wfc
