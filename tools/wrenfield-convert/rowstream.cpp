// SPDX-License-Identifier: MIT
#include "rowstream.h"

#include "pagedecoder.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace wfc {

namespace {

// The product is taken in 64 bits, so even a wide 24-bit row cannot overflow before rounding up to
// whole bytes. For example, 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes.
std::size_t rowBytesFor(std::uint64_t width, unsigned pixelBits)
{
    return static_cast<std::size_t>((width * pixelBits + 7) / 8);
}

// Copies pixel `from` of `src` to pixel `to` of `dst`.
void copyPixel(
    const std::uint8_t *src, std::size_t from, std::uint8_t *dst, std::size_t to, unsigned pixelBits)
{
    // A 1-bit pixel is read and written most significant bit first, and only the target bit of dst
    // changes. Because the bit is cleared as well as set, dst need not be zeroed first. For
    // example, to = 10 touches byte 1 with mask 0x20.
    if (pixelBits == 1) {
        const auto mask = static_cast<std::uint8_t>(0x80u >> (to & 7));
        if (src[from >> 3] & (0x80u >> (from & 7)))
            dst[to >> 3] = static_cast<std::uint8_t>(dst[to >> 3] | mask);
        else
            dst[to >> 3] = static_cast<std::uint8_t>(dst[to >> 3] & ~mask);
        return;
    }
    // Pixels of 8 or 24 bits are whole bytes, so the pixel is copied as 1 or 3 bytes.
    const std::size_t bytes = pixelBits / 8;
    std::memcpy(dst + to * bytes, src + from * bytes, bytes);
}

// Orientations 1 to 4: rows pass straight through, reversed where the tag says.
class StreamingRows : public RowStream
{
public:
    StreamingRows(PageDecoder &decoder, std::uint32_t width, std::uint32_t height, Orientation orientation,
        unsigned pixelBits)
        : m_decoder(decoder)
        , m_width(width)
        , m_height(height)
        , m_orientation(orientation)
        , m_pixelBits(pixelBits)
        , m_mirrored(orientation.mirrorsRows() ? rowBytesFor(width, pixelBits) : 0, 0)
    { }

    Status next(OutputRow &row) override
    {
        const std::uint8_t *data = nullptr;
        WFC_TRY(m_decoder.next(data));
        // Flipped pages arrive bottom first. With height 5, the first decoded row gets y = 4 and
        // the fifth gets y = 0.
        row.y = m_orientation.flipsRows() ? m_height - 1 - m_row : m_row;
        row.data = data;
        ++m_row;
        // The mirrored row is built in m_mirrored, so the decoder's row is not changed. Pixel x
        // lands at width - 1 - x. The buffer is reused, so the row holds only until the next call.
        if (m_orientation.mirrorsRows()) {
            for (std::size_t x = 0; x < m_width; ++x)
                copyPixel(data, x, m_mirrored.data(), m_width - 1 - x, m_pixelBits);
            row.data = m_mirrored.data();
        }
        return {};
    }

    Status rewind() override
    {
        // Resetting the counter alone would misnumber rows. The decoder is rewound too, so the
        // page is decoded a second time.
        m_row = 0;
        return m_decoder.rewind();
    }

private:
    PageDecoder &m_decoder;
    std::uint32_t m_width;
    std::uint32_t m_height;
    Orientation m_orientation;
    unsigned m_pixelBits;
    std::uint32_t m_row = 0;
    std::vector<std::uint8_t> m_mirrored;
};

// The whole output page in memory, filled by one decoding pass.
class BufferedRows : public RowStream
{
public:
    BufferedRows(PageDecoder &decoder, std::uint32_t width, std::uint32_t height, Orientation orientation,
        unsigned pixelBits)
        : m_decoder(decoder)
        , m_width(width)
        , m_height(height)
        , m_orientation(orientation)
        , m_pixelBits(pixelBits)
    {
        // For orientations 5 to 8 the output is transposed: its width is the stored height and its
        // height is the stored width.
        m_outWidth = orientation.swapsAxes() ? height : width;
        m_outHeight = orientation.swapsAxes() ? width : height;
        m_outRowBytes = rowBytesFor(m_outWidth, pixelBits);
    }

    // The size is computed in 64 bits so that makeRowStream can compare it with the limit before
    // anything is allocated.
    std::uint64_t bytes() const { return std::uint64_t { m_outRowBytes } * m_outHeight; }

    Status next(OutputRow &row) override
    {
        // The first call decodes the whole page. Later calls, including those after rewind, only
        // index into m_page.
        if (!m_filled)
            WFC_TRY(fill());
        row.y = m_row;
        row.data = m_page.data() + std::size_t { m_row } * m_outRowBytes;
        ++m_row;
        return {};
    }

    Status rewind() override
    {
        m_row = 0;
        // The decoder is not touched here, because the decoded page stays in m_page.
        return {};
    }

    bool keepsRows() const override { return true; }

private:
    Status fill()
    {
        // The page is zero-filled, so the padding bits at the end of 1-bit rows stay 0. copyPixel
        // then sets or clears each real pixel bit.
        m_page.assign(static_cast<std::size_t>(bytes()), 0);
        // Orientation 1 needs no remapping, and output rows have the same byte count as stored
        // rows, so each row is copied whole.
        const bool plain = m_orientation.tag == 1;
        for (std::uint32_t y = 0; y < m_height; ++y) {
            const std::uint8_t *data = nullptr;
            WFC_TRY(m_decoder.next(data));
            if (plain) {
                std::memcpy(m_page.data() + std::size_t { y } * m_outRowBytes, data, m_outRowBytes);
                continue;
            }
            for (std::uint32_t x = 0; x < m_width; ++x) {
                std::uint32_t outX = 0;
                std::uint32_t outY = 0;
                // Each pixel is placed one by one. For orientation 6 with height 100, stored (x,
                // y) lands at (99 - y, x).
                m_orientation.map(x, y, m_width, m_height, outX, outY);
                copyPixel(data, x, m_page.data() + std::size_t { outY } * m_outRowBytes, outX, m_pixelBits);
            }
        }
        // The flag is set only after every row has been decoded without error.
        m_filled = true;
        return {};
    }

    PageDecoder &m_decoder;
    std::uint32_t m_width;
    std::uint32_t m_height;
    Orientation m_orientation;
    unsigned m_pixelBits;
    std::uint32_t m_outWidth = 0;
    std::uint32_t m_outHeight = 0;
    std::size_t m_outRowBytes = 0;
    std::vector<std::uint8_t> m_page;
    bool m_filled = false;
    std::uint32_t m_row = 0;
};

} // namespace

void Orientation::map(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
    std::uint32_t &outX, std::uint32_t &outY) const
{
    switch (tag) {
    // Tag 1 and any value outside 2 to 8 leave the pixel where it is.
    default:
        outX = x;
        outY = y;
        break;
    case 2:
        outX = width - 1 - x;
        outY = y;
        break;
    case 3:
        outX = width - 1 - x;
        outY = height - 1 - y;
        break;
    case 4:
        outX = x;
        outY = height - 1 - y;
        break;
    case 5:
        // Orientation 5 is a plain transpose: stored row y becomes output column y.
        outX = y;
        outY = x;
        break;
    case 6:
        outX = height - 1 - y;
        outY = x;
        break;
    case 7:
        // Orientation 7 transposes and reverses both axes. With width 4 and height 3, stored (0,
        // 0) lands at (2, 3).
        outX = height - 1 - y;
        outY = width - 1 - x;
        break;
    case 8:
        outX = y;
        outY = width - 1 - x;
        break;
    }
}

Status makeRowStream(PageDecoder &decoder, std::uint32_t width, std::uint32_t height, Orientation orientation,
    unsigned pixelBits, bool buffered, const ConvertLimits &limits, std::unique_ptr<RowStream> &out)
{
    // Streaming is used only for orientations 1 to 4 when buffering is not asked for. Every other
    // case holds the whole output page in memory.
    if (!buffered && !orientation.swapsAxes()) {
        out = std::make_unique<StreamingRows>(decoder, width, height, orientation, pixelBits);
        return {};
    }
    auto stream = std::make_unique<BufferedRows>(decoder, width, height, orientation, pixelBits);
    // The limit is checked from the page's dimensions before anything is decoded or allocated. The
    // message gives both sizes in MiB, rounded down by the shift of 20.
    if (stream->bytes() > limits.maxBufferedPageBytes)
        return { ExitCode::TooLarge,
            "turning the page needs " + std::to_string(stream->bytes() >> 20)
                + " MiB of memory, more than the limit of "
                + std::to_string(limits.maxBufferedPageBytes >> 20) + " MiB" };
    out = std::move(stream);
    return {};
}

} // namespace wfc
