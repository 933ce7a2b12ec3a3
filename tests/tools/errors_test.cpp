// SPDX-License-Identifier: MIT
// The error exits: bad input of every kind gets its documented exit code and one line on
// stderr naming the input and the reason, leaves no BMP and no temporary file, and the input
// stays as it was.
#include "rawtiff.h"
#include "scratchdir.h"
#include "tifffixture.h"
#include "toolrunner.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

using namespace wfctest;

namespace {

// Exit statuses the converter is expected to return, one per kind of failure; each ErrorCase names
// one of these, and success is 0, as HelpAndVersion checks.
enum Exit { Internal = 1, Usage = 2, CannotOpen = 3, Undecodable = 4, TooLarge = 5, CannotWrite = 6 };

// One bad-input scenario for CleanFailure: how to make the input, which options to add, and the
// exit status and stderr text to expect.
struct ErrorCase
{
    // INSTANTIATE_TEST_SUITE_P names each instance after this, so it may hold only letters, digits
    // and underscores.
    std::string name;
    // Makes the input in the folder and returns its path.
    std::function<std::string(const ScratchDir &)> makeInput;
    std::vector<std::string> options; // before the input
    int exitCode;
    // Matched as a substring, so it need only quote the distinctive part of the message.
    std::string reason; // part of the stderr line
};

// gtest calls this to print a parameter in failure output; without it the struct, which holds a
// std::function, would be shown as raw bytes.
void PrintTo(const ErrorCase &c, std::ostream *out)
{
    *out << c.name;
}

// Writes the bytes verbatim under the given name in the scratch folder and returns the full path,
// ready for a case's makeInput to hand back.
std::string writeBytes(const ScratchDir &dir, const std::string &name, const std::string &bytes)
{
    const std::string path = dir.file(name);
    writeFile(path, bytes);
    return path;
}

// Each sample is (x + y + sample index) mod 256, e.g. 5 at x 2, y 3, sample 0; all other page
// fields keep TiffSpec's defaults.
std::string validTiff(const ScratchDir &dir, const std::string &name = "page.tif")
{
    const std::string path = dir.file(name);
    writeTiff(path, TiffSpec {}, [](std::uint32_t x, std::uint32_t y, int s) {
        return std::uint64_t { (x + y + static_cast<unsigned>(s)) % 256 };
    });
    return path;
}

// A one-page file whose strip data is `data`, declared as the given page.
std::string rawPage(const ScratchDir &dir, std::uint32_t width, std::uint32_t height, std::uint16_t bits,
    std::uint16_t samples, std::uint16_t photometric, std::uint16_t compression,
    std::vector<std::uint8_t> data, std::uint32_t declaredBytes)
{
    RawTiff tiff;
    // The strip bytes go in first so their offset is known before the directory that points at
    // them is built.
    const std::uint32_t strip = tiff.append(data);
    // declaredBytes goes into the directory as the strip's byte count whatever data's real size,
    // which is how cases claim more bytes than the file holds.
    tiff.setFirstIfd(tiff.appendIfd(
        RawTiff::page(width, height, bits, samples, photometric, strip, declaredBytes, compression)));
    // Every rawPage case writes the same file name, so a case may call it only once.
    return writeBytes(dir, "raw.tif", tiff.bytes());
}

// An uncompressed page in two strips whose second strip is listed far shorter than its rows:
// read from its offset, it would show the bytes that follow it in the file.
std::string shortStrip(const ScratchDir &dir)
{
    RawTiff tiff;
    // 5000 bytes cover both strips at a full 2048 bytes each, so an over-read of strip 1 still
    // lands inside the file.
    const std::uint32_t data = tiff.append(std::vector<std::uint8_t>(5000, 7));
    // Packs two values as consecutive little-endian 32-bit words, the form of a two-entry LONG
    // array.
    auto le32 = [](std::uint32_t a, std::uint32_t b) {
        std::vector<std::uint8_t> out;
        for (std::uint32_t v : { a, b }) {
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        return out;
    };
    const std::uint32_t offsets = tiff.append(le32(data, data + 2048));
    // Strip 0 is complete; strip 1 claims 100 bytes although its 32 rows of 64 one-byte pixels
    // need 32 * 64 = 2048, the figure the expected message quotes.
    const std::uint32_t counts = tiff.append(le32(2048, 100));
    // Built with a zero strip offset and count; the strip entries are rewritten in place below.
    std::vector<RawTiff::Entry> entries = RawTiff::page(64, 64, 8, 1, 1, 0, 0);
    for (RawTiff::Entry &e : entries) {
        // Tag 273 (StripOffsets) becomes a two-entry LONG array stored at `offsets`.
        if (e.tag == 273)
            e = { 273, 4, 2, offsets };
        // Tag 278 (RowsPerStrip) set to 32 splits the 64 rows into two strips.
        if (e.tag == 278)
            e.value = 32;
        if (e.tag == 279)
            e = { 279, 4, 2, counts };
    }
    tiff.setFirstIfd(tiff.appendIfd(entries));
    return writeBytes(dir, "short.tif", tiff.bytes());
}

// Two pages whose IFDs point at each other, or one pointing at itself.
std::string ifdLoop(const ScratchDir &dir, bool toSelf)
{
    RawTiff tiff;
    // Both pages share one 4-byte strip, exactly 2 x 2 one-byte pixels, so each page is valid and
    // only the chain is damaged.
    const std::uint32_t strip = tiff.append(std::vector<std::uint8_t>(4, 0x80));
    const std::uint32_t first = tiff.appendIfd(RawTiff::page(2, 2, 8, 1, 1, strip, 4));
    tiff.setFirstIfd(first);
    if (toSelf) {
        // The only page names itself as next; a reader following next offsets without remembering
        // them would never stop, and the case asking for page 2 expects "no page 2".
        tiff.setNextIfd(first, first);
    } else {
        const std::uint32_t second = tiff.appendIfd(RawTiff::page(2, 2, 8, 1, 1, strip, 4), first);
        // The first IFD's next offset now leads to the second page; the case asking for page 3
        // expects "no page 3", so revisiting an IFD must end the chain.
        tiff.setNextIfd(first, second);
    }
    return writeBytes(dir, "loop.tif", tiff.bytes());
}

std::vector<ErrorCase> errorCases()
{
    return {
        { "missing_file", [](const ScratchDir &d) { return d.file("absent.tif"); }, {}, CannotOpen,
            "no such file" },
        { "zero_length", [](const ScratchDir &d) { return writeBytes(d, "empty.tif", ""); }, {}, CannotOpen,
            "empty" },
        { "not_a_tiff", [](const ScratchDir &d) { return writeBytes(d, "text.tif", "just some words\n"); },
            {}, CannotOpen, "not a" },
        { "truncated_before_its_directory",
            [](const ScratchDir &d) {
                // Reads the complete TIFF, deletes it so the folder holds only the cut copy, and
                // keeps the first half of its bytes.
                const std::string bytes = readFile(validTiff(d, "full.tif"));
                std::filesystem::remove(d.file("full.tif"));
                return writeBytes(d, "cut.tif", bytes.substr(0, bytes.size() / 2));
            },
            {}, CannotOpen, "TIFF" },
        { "directory",
            [](const ScratchDir &d) {
                // A folder bearing a .tif name; CleanFailure skips the content check since it is
                // not a regular file.
                std::filesystem::create_directory(d.file("folder.tif"));
                return d.file("folder.tif");
            },
            {}, CannotOpen, "directory" },
        { "fifo",
            [](const ScratchDir &d) {
                ::mkfifo(d.file("pipe.tif").c_str(), 0600);
                // Opening a named pipe for reading blocks until a writer appears, and none ever
                // does, so the case expects a refusal by file type.
                return d.file("pipe.tif");
            },
            {}, CannotOpen, "not a regular file" },
        { "offsets_past_the_end",
            [](const ScratchDir &d) {
                // 64 x 64 one-byte pixels need 4096 bytes, the declared count, but only 100 are
                // present, so the strip runs past the end of the file.
                return rawPage(d, 64, 64, 8, 1, 1, 1, std::vector<std::uint8_t>(100, 7), 4096);
            },
            {}, Undecodable, "cannot decode" },
        { "strip_shorter_than_its_rows", [](const ScratchDir &d) { return shortStrip(d); }, {}, Undecodable,
            "strip 1 holds 100 bytes where its rows need 2048" },
        { "fax_with_bad_codes",
            [](const ScratchDir &d) {
                // 200 bytes from a fixed-seed linear congruential generator, identical on every
                // run, serve as Group 4 strip data.
                std::vector<std::uint8_t> noise(200);
                std::uint32_t state = 12345;
                for (std::uint8_t &byte : noise) {
                    state = state * 1103515245u + 12345u;
                    // The low bits of a power-of-two-modulus generator cycle with short periods,
                    // so each byte comes from bits 16 to 23.
                    byte = static_cast<std::uint8_t>(state >> 16);
                }
                return rawPage(d, 64, 64, 1, 1, 0, COMPRESSION_CCITTFAX4, noise, 200);
            },
            {}, Undecodable, "Fax4Decode" },
        { "huge_declared_size_tiny_data",
            [](const ScratchDir &d) {
                // Rows of 100000 x 3 bytes are already a multiple of 4, so the BMP needs
                // 30000000000 pixel bytes plus 54 header bytes, above 4294967295, the largest
                // 32-bit unsigned value; TooLarge means size is checked before the 16 bytes are
                // decoded.
                return rawPage(d, 100000, 100000, 8, 3, 2, 1, std::vector<std::uint8_t>(16, 0), 16);
            },
            {}, TooLarge, "100000 x 100000 x 24 bits = 30000000054 bytes, limit 4294967295 bytes" },
        { "huge_fax_tiny_data",
            [](const ScratchDir &d) {
                // A 30000-pixel 1-bit row pads to 3752 bytes, so with a 2-entry palette the BMP is
                // 3752 * 30000 + 62 = 112560062 bytes, under the limit; the page passes the size
                // check and fails on its data.
                return rawPage(
                    d, 30000, 30000, 1, 1, 0, COMPRESSION_CCITTFAX4, std::vector<std::uint8_t>(16, 0x55), 16);
            },
            { "-binary", "halft45" }, Undecodable, "cannot decode" },
        { "huge_palette_page_tiny_data",
            [](const ScratchDir &d) {
                // At -colors 256 the BMP would be 40000 * 40000 + 54 + 1024 = 1600001078 bytes,
                // under the limit, so this too must fail while decoding.
                return rawPage(d, 40000, 40000, 8, 1, 1, 1, std::vector<std::uint8_t>(16, 0), 16);
            },
            { "-colors", "256" }, Undecodable, "cannot decode" },
        { "ifd_loop_to_itself", [](const ScratchDir &d) { return ifdLoop(d, true); }, { "-page", "2" },
            CannotOpen, "no page 2" },
        { "ifd_loop_between_two", [](const ScratchDir &d) { return ifdLoop(d, false); }, { "-page", "3" },
            CannotOpen, "no page 3" },
        { "page_beyond_the_last", [](const ScratchDir &d) { return validTiff(d); }, { "-page", "2" },
            CannotOpen, "no page 2 (the file has 1 page)" },
        { "unsupported_layout",
            [](const ScratchDir &d) {
                // Two 8-bit samples over 4 x 4 pixels are exactly 32 bytes, the declared count, so
                // the layout is the only fault.
                return rawPage(d, 4, 4, 8, 2, PHOTOMETRIC_SEPARATED, 1, std::vector<std::uint8_t>(32, 0), 32);
            },
            {}, Undecodable, "unsupported" },
        { "output_name_taken_by_a_folder",
            [](const ScratchDir &d) {
                // The output takes the input's name with .bmp (page.tif gives page.bmp, as
                // ExistingBmpIsReplaced shows), and a folder already holds it.
                std::filesystem::create_directory(d.file("page.bmp"));
                return validTiff(d);
            },
            {}, CannotWrite, "cannot replace" },
        { "output_would_replace_the_input", [](const ScratchDir &d) { return validTiff(d, "scan.bmp"); }, {},
            CannotWrite, "replace the input" },
    };
}

class ErrorExit : public testing::TestWithParam<ErrorCase>
{
};

TEST_P(ErrorExit, CleanFailure)
{
    const ErrorCase &c = GetParam();
    ScratchDir dir;
    // The input exists before the listing and content snapshot, so only the converter's run can
    // change them.
    const std::string input = c.makeInput(dir);
    const std::vector<std::string> before = listFolder(dir.path());
    std::error_code ignored;
    const std::string content
        = std::filesystem::is_regular_file(input, ignored) ? readFile(input) : std::string();

    std::vector<std::string> args = { "-out", "bmp" };
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(input);
    const ToolResult result = runConverter(args);

    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    // Needed before the next check: for an empty err, size() - 1 wraps to npos, equal to find's
    // not-found result, so the one-line test would pass.
    ASSERT_FALSE(result.err.empty());
    // The first newline must be the last character: exactly one terminated line.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    EXPECT_NE(result.err.find("wrenfield-convert: " + input + ": "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty());
    // Listings compared whole, so a leftover BMP, a temporary file or a removed input all fail.
    EXPECT_EQ(listFolder(dir.path()), before) << "no BMP, no temporary file";
    if (!content.empty()) {
        EXPECT_EQ(readFile(input), content) << "the input must not change";
    }
}

// Names each instance after ErrorCase::name, e.g. Inputs/ErrorExit.CleanFailure/fifo.
INSTANTIATE_TEST_SUITE_P(Inputs, ErrorExit, testing::ValuesIn(errorCases()),
    [](const testing::TestParamInfo<ErrorCase> &param) { return param.param.name; });

// Bad command lines: exit 2 and one line, before any file is touched.
TEST(ErrorExit, BadCommandLines)
{
    // The lines hold no arguments, no input, an output other than bmp, colour counts out of range
    // or not numeric, an unknown binarisation, pages below 1, -page without a value and an unknown
    // option; x.tif does not exist, so exit 2 rather than 3 shows the line is rejected before the
    // file is opened.
    const std::vector<std::vector<std::string>> lines = {
        {},
        { "-out", "bmp", "-truecolors" },
        { "-out", "png", "-truecolors", "x.tif" },
        { "-out", "bmp", "-colors", "300", "x.tif" },
        { "-out", "bmp", "-colors", "many", "x.tif" },
        { "-out", "bmp", "-binary", "halft30", "x.tif" },
        { "-out", "bmp", "-page", "0", "x.tif" },
        { "-out", "bmp", "-page", "-3", "x.tif" },
        { "-out", "bmp", "-truecolors", "-page" },
        { "-out", "bmp", "-sharpen", "x.tif" },
    };
    for (const auto &line : lines) {
        const ToolResult result = runConverter(line);
        std::string shown;
        for (const std::string &arg : line)
            shown += arg + " ";
        EXPECT_EQ(result.exitCode, Usage) << shown << result.err;
        // Demands exactly one newline but, unlike CleanFailure, not that it ends the text.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << shown << result.err;
    }
}

TEST(ErrorExit, HelpAndVersion)
{
    const ToolResult help = runConverter({ "--help" });
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: wrenfield-convert"), std::string::npos);
    EXPECT_NE(help.out.find("-binary halft45"), std::string::npos);
    const ToolResult version = runConverter({ "--version" });
    EXPECT_EQ(version.exitCode, 0);
    // rfind from position 0 can only match at the start, so this is a prefix check.
    EXPECT_EQ(version.out.rfind("wrenfield-convert ", 0), 0u) << version.out;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;
}

// A page that converts replaces an older BMP of the same name; the replacement is atomic, so
// nothing else appears in the folder.
TEST(ErrorExit, ExistingBmpIsReplaced)
{
    ScratchDir dir;
    const std::string input = validTiff(dir);
    writeFile(dir.file("page.bmp"), "old");
    const ToolResult result = runConverter({ "-out", "bmp", "-truecolors", input });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.err.empty());
    // Exactly the input and the output; no temporary name survives the replacement.
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string> { "page.bmp", "page.tif" }));
    // The file now starts with the BMP signature, so "old" was overwritten.
    EXPECT_EQ(readFile(dir.file("page.bmp")).substr(0, 2), "BM");
}

} // namespace
