// SPDX-License-Identifier: MIT
// wrenfield-convert: converts one page of a TIFF file to a BMP beside it, or counts a file's
// pages. The app starts it once per page (and once per file for the count), so it does its
// work in one pass and exits; see docs/helper-contract.md for the command line, exit codes
// and messages it promises.
#include "converter.h"
#include "convertlimits.h"
#include "options.h"
#include "outputfile.h"
#include "pagecount.h"
#include "status.h"
#include "tifffile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <tiffio.h>
#include <vector>

namespace {

// Names the input on one line, whatever bytes its name holds.
std::string printable(const std::string &text)
{
    std::string out;
    for (char c : text)
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return out;
}

int fail(const std::string &input, const wfc::Status &status)
{
    const std::string subject = input.empty() ? std::string() : printable(input) + ": ";
    std::fprintf(stderr, "wrenfield-convert: %s%s\n", subject.c_str(), printable(status.reason()).c_str());
    return static_cast<int>(status.code());
}

bool sameFile(const std::string &a, const std::string &b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

// Prints the number of pages of the input on stdout.
wfc::Status countPages(const wfc::CommandLine &command)
{
    const wfc::ConvertLimits limits;
    wfc::TiffFile file;
    WFC_TRY(wfc::TiffFile::openFile(command.input, limits.tiff, file, wfc::TiffFile::Reading::Directories));
    std::uint32_t pages = 0;
    WFC_TRY(wfc::countPages(file, wfc::MaxCountedPages, pages));
    // A count that did not reach its reader whole must not pass for a smaller one.
    if (std::printf("%u\n", static_cast<unsigned>(pages)) < 0 || std::fflush(stdout) != 0)
        return { wfc::ExitCode::CannotWrite, std::string("cannot write the count: ") + std::strerror(errno) };
    return {};
}

// The one warning line of a page that was written all the same.
void warn(const std::string &input, const std::string &warning)
{
    std::fprintf(
        stderr, "wrenfield-convert: %s: warning: %s\n", printable(input).c_str(), printable(warning).c_str());
}

// Converts the page; a warning (an ICC profile that was ignored) is said only once the BMP is
// in place, so that a failure stays the one line on stderr that callers read for its reason.
wfc::Status run(const wfc::CommandLine &command)
{
    if (command.action == wfc::CommandLine::Action::CountPages)
        return countPages(command);
    const wfc::ConvertLimits limits;
    wfc::TiffFile file;
    WFC_TRY(wfc::TiffFile::openFile(command.input, limits.tiff, file));
    const std::string output = wfc::bmpPathFor(command.input);
    if (sameFile(command.input, output))
        return { wfc::ExitCode::CannotWrite, "the BMP would replace the input itself" };
    wfc::OutputFile sink;
    WFC_TRY(sink.create(output));
    std::string warning;
    WFC_TRY(wfc::convertPage(file, command.options, limits, sink, &warning));
    WFC_TRY(sink.commit());
    if (!warning.empty())
        warn(command.input, warning);
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    wfc::CommandLine command;
    if (wfc::Status parsed = wfc::parseCommandLine(args, command); !parsed.ok())
        return fail({}, parsed);
    if (command.action == wfc::CommandLine::Action::Help) {
        std::fputs(wfc::usageText().c_str(), stdout);
        return 0;
    }
    if (command.action == wfc::CommandLine::Action::Version) {
        // libtiff's version text runs over several lines; its first names the version.
        std::string libtiff = TIFFGetVersion();
        libtiff = libtiff.substr(0, libtiff.find('\n'));
        std::printf("wrenfield-convert %s (%s)\n", WRENFIELD_VERSION, libtiff.c_str());
        return 0;
    }
    try {
        const wfc::Status status = run(command);
        return status.ok() ? 0 : fail(command.input, status);
    } catch (const std::bad_alloc &) {
        return fail(command.input, { wfc::ExitCode::Internal, "out of memory" });
    } catch (const std::exception &error) {
        return fail(command.input, { wfc::ExitCode::Internal, error.what() });
    }
}
