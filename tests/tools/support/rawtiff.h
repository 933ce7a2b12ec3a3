// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wfctest {

// Builds classic little-endian TIFF files byte by byte, so that tests can make the malformed
// files libtiff refuses to write: IFD loops, offsets past the end, absurd sizes.
class RawTiff
{
public:
    struct Entry
    {
        std::uint16_t tag;
        std::uint16_t type; // 3 SHORT, 4 LONG
        std::uint32_t count;
        std::uint32_t value; // the value itself (count 1), or an offset
    };

    // Appends bytes to the file and returns their offset.
    std::uint32_t append(const std::vector<std::uint8_t> &bytes);
    // Appends an IFD whose next-IFD offset is `next` and returns its offset. Entries are
    // written in the order given (callers keep them sorted by tag).
    std::uint32_t appendIfd(const std::vector<Entry> &entries, std::uint32_t next = 0);
    // Points the header (or the IFD at `ifd`) at the IFD at `target`.
    void setFirstIfd(std::uint32_t target);
    void setNextIfd(std::uint32_t ifd, std::uint32_t target);
    // The file so far.
    const std::string &bytes() const { return m_bytes; }

    // The entries of a plain uncompressed page with one strip at `offset` of `byteCount` bytes.
    static std::vector<Entry> page(std::uint32_t width, std::uint32_t height, std::uint16_t bits,
        std::uint16_t samples, std::uint16_t photometric, std::uint32_t offset, std::uint32_t byteCount,
        std::uint16_t compression = 1);

private:
    void put32(std::size_t at, std::uint32_t value);

    std::string m_bytes = std::string("II*\0\0\0\0\0", 8);
};

} // namespace wfctest
