// SPDX-License-Identifier: MIT
#include "rawtiff.h"

namespace wfctest {

namespace {

void append16(std::string &out, std::uint32_t v)
{
    // Little-endian, to match the "II" header; only the low 16 bits of v are written.
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

void append32(std::string &out, std::uint32_t v)
{
    append16(out, v & 0xffff);
    append16(out, v >> 16);
}

} // namespace

std::uint32_t RawTiff::append(const std::vector<std::uint8_t> &bytes)
{
    // Pads to an even offset, since TIFF word-aligns the data that offsets point to.
    if (m_bytes.size() % 2)
        m_bytes += '\0';
    const auto offset = static_cast<std::uint32_t>(m_bytes.size());
    m_bytes.append(bytes.begin(), bytes.end());
    return offset;
}

std::uint32_t RawTiff::appendIfd(const std::vector<Entry> &entries, std::uint32_t next)
{
    if (m_bytes.size() % 2)
        m_bytes += '\0';
    const auto offset = static_cast<std::uint32_t>(m_bytes.size());
    append16(m_bytes, static_cast<std::uint32_t>(entries.size()));
    for (const Entry &e : entries) {
        append16(m_bytes, e.tag);
        append16(m_bytes, e.type);
        append32(m_bytes, e.count);
        // Each entry is 12 bytes: tag, type, count, then a 4-byte value field. A single SHORT sits
        // in the field's first two bytes, followed by two zero bytes.
        if (e.type == 3 && e.count == 1) {
            append16(m_bytes, e.value);
            append16(m_bytes, 0);
        } else {
            append32(m_bytes, e.value);
        }
    }
    // The next-IFD offset follows the last entry; 0 ends the chain.
    append32(m_bytes, next);
    return offset;
}

void RawTiff::put32(std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        m_bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

void RawTiff::setFirstIfd(std::uint32_t target)
{
    // Bytes 4 to 7 of the header hold the first IFD's offset.
    put32(4, target);
}

void RawTiff::setNextIfd(std::uint32_t ifd, std::uint32_t target)
{
    const auto count
        = static_cast<std::uint8_t>(m_bytes[ifd]) | static_cast<std::uint8_t>(m_bytes[ifd + 1]) << 8;
    // The next-IFD field sits after the 2-byte count and 12 bytes per entry: 9 entries put it at
    // ifd + 110.
    put32(ifd + 2 + 12 * static_cast<std::size_t>(count), target);
}

// RowsPerStrip equals the height, so the single strip covers the whole page; the tags are listed
// in ascending order, as appendIfd needs.
std::vector<RawTiff::Entry> RawTiff::page(std::uint32_t width, std::uint32_t height, std::uint16_t bits,
    std::uint16_t samples, std::uint16_t photometric, std::uint32_t offset, std::uint32_t byteCount,
    std::uint16_t compression)
{
    // BitsPerSample is a single SHORT: libtiff applies it to every sample.
    return {
        { 256, 4, 1, width },
        { 257, 4, 1, height },
        { 258, 3, 1, bits },
        { 259, 3, 1, compression },
        { 262, 3, 1, photometric },
        { 273, 4, 1, offset },
        { 277, 3, 1, samples },
        { 278, 4, 1, height },
        { 279, 4, 1, byteCount },
    };
}

} // namespace wfctest
