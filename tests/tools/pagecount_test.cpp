// SPDX-License-Identifier: MIT
// The page count the app asks for once per file: the pages that can be read one after the
// other, bounded by the file itself however its directory chain is damaged, and never a page
// that -page cannot then convert.
#include "pagecount.h"
#include "rawtiff.h"
#include "scratchdir.h"
#include "tifffile.h"
#include "toolrunner.h"

#include <functional>
#include <gtest/gtest.h>

using namespace wfctest;

namespace {

enum Exit { CannotOpen = 3 };

// A chain of tiny grey pages, page i filled with 10 * (i + 1). `link` may rewire each IFD's
// next offset (given all the IFD offsets); `entries` may change the entries of page i.
struct Chain
{
    int pages = 3;
    std::function<void(RawTiff &, const std::vector<std::uint32_t> &)> link;
    std::function<void(int, std::vector<RawTiff::Entry> &)> entries;
};

std::string build(const Chain &chain)
{
    RawTiff tiff;
    std::vector<std::uint32_t> ifds;
    for (int i = 0; i < chain.pages; ++i) {
        const std::uint32_t strip
            = tiff.append(std::vector<std::uint8_t>(4, static_cast<std::uint8_t>(10 * (i + 1))));
        std::vector<RawTiff::Entry> entries = RawTiff::page(2, 2, 8, 1, 1, strip, 4);
        if (chain.entries)
            chain.entries(i, entries);
        ifds.push_back(tiff.appendIfd(entries));
    }
    tiff.setFirstIfd(ifds.front());
    for (std::size_t i = 0; i + 1 < ifds.size(); ++i)
        tiff.setNextIfd(ifds[i], ifds[i + 1]);
    if (chain.link)
        chain.link(tiff, ifds);
    return tiff.bytes();
}

struct CountCase
{
    std::string name;
    Chain chain;
    unsigned expected;
};

void PrintTo(const CountCase &c, std::ostream *out)
{
    *out << c.name;
}

std::vector<CountCase> countCases()
{
    const auto without = [](std::uint16_t tag) {
        return [tag](int, std::vector<RawTiff::Entry> &entries) {
            std::erase_if(entries, [tag](const RawTiff::Entry &e) { return e.tag == tag; });
        };
    };
    return {
        { "one_page", { 1, {}, {} }, 1 },
        { "three_pages", { 3, {}, {} }, 3 },
        { "loop_to_itself", { 1, [](RawTiff &t, const auto &ifds) { t.setNextIfd(ifds[0], ifds[0]); }, {} },
            1 },
        { "loop_back_to_the_first",
            { 3, [](RawTiff &t, const auto &ifds) { t.setNextIfd(ifds[2], ifds[0]); }, {} }, 3 },
        { "loop_into_the_middle",
            { 4, [](RawTiff &t, const auto &ifds) { t.setNextIfd(ifds[3], ifds[1]); }, {} }, 4 },
        { "next_offset_past_the_end",
            { 2, [](RawTiff &t, const auto &ifds) { t.setNextIfd(ifds[1], 0x7ffffff0u); }, {} }, 2 },
        { "next_offset_inside_strip_data",
            { 2, [](RawTiff &t, const auto &ifds) { t.setNextIfd(ifds[1], 8); }, {} }, 2 },
        // The count ends where a split would end: pages after an unreadable directory are not
        // reached one after the other.
        { "unreadable_second_directory",
            { 3, {},
                [=](int i, auto &entries) {
                    if (i == 1)
                        without(257)(i, entries);
                } },
            1 },
        // PageNumber says "page 1 of 65535": only the directories count.
        { "claims_65535_pages",
            { 2, {},
                [](int i, std::vector<RawTiff::Entry> &entries) {
                    entries.push_back({ 297, 3, 2, static_cast<std::uint32_t>(i) | 65535u << 16 });
                } },
            2 },
    };
}

class PageCount : public testing::TestWithParam<CountCase>
{
};

TEST_P(PageCount, CountsWhatCanBeReadAndEveryCountedPageConverts)
{
    const CountCase &c = GetParam();
    ScratchDir dir;
    const std::string input = dir.file("in.tif");
    ASSERT_TRUE(writeFile(input, build(c.chain)));

    const ToolResult count = runConverter({ "-count-pages", input });
    EXPECT_EQ(count.exitCode, 0) << count.err;
    EXPECT_EQ(count.out, std::to_string(c.expected) + "\n");
    EXPECT_TRUE(count.err.empty()) << count.err;
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string> { "in.tif" }) << "a count writes nothing";

    for (unsigned page = 1; page <= c.expected; ++page) {
        const ToolResult converted = runConverter({ "-out", "bmp", "-page", std::to_string(page), input });
        EXPECT_EQ(converted.exitCode, 0) << "page " << page << ": " << converted.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, PageCount, testing::ValuesIn(countCases()),
    [](const testing::TestParamInfo<CountCase> &param) { return param.param.name; });

TEST(PageCount, FilesItCannotReadFailAsAConversionWould)
{
    ScratchDir dir;
    writeFile(dir.file("text.tif"), "just some words\n");
    writeFile(dir.file("empty.tif"), "");
    const std::pair<std::string, std::string> cases[] = {
        { dir.file("text.tif"), "not a TIFF file" },
        { dir.file("empty.tif"), "empty file, not a TIFF file" },
        { dir.file("absent.tif"), "no such file" },
        { dir.path(), "is a directory, not a TIFF file" },
    };
    for (const auto &[input, reason] : cases) {
        const ToolResult result = runConverter({ "-count-pages", input });
        EXPECT_EQ(result.exitCode, CannotOpen) << input;
        EXPECT_TRUE(result.out.empty()) << input << ": " << result.out;
        EXPECT_EQ(result.err, "wrenfield-convert: " + input + ": " + reason + "\n");
    }
}

// A long chain is cut at the limit, read without the pages' strip tables.
TEST(PageCount, StopsAtItsLimit)
{
    const std::string bytes = build({ 300, {}, {} });
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
    for (const auto &[limit, expected] :
        { std::pair { 100u, 100u }, { 300u, 300u }, { wfc::MaxCountedPages, 300u } }) {
        wfc::TiffFile file;
        ASSERT_TRUE(
            wfc::TiffFile::openMemory(data, bytes.size(), {}, file, wfc::TiffFile::Reading::Directories)
                .ok());
        std::uint32_t pages = 0;
        ASSERT_TRUE(wfc::countPages(file, limit, pages).ok());
        EXPECT_EQ(pages, expected) << "limit " << limit;
    }
}

} // namespace
