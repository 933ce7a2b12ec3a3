// SPDX-License-Identifier: MIT
#include "rgbarows.h"

#include "tifffile.h"

#include <algorithm>
#include <string>
#include <tiffio.h>

namespace wfc {

struct RgbaRowReader::Image
{
    TIFFRGBAImage image {};
    bool begun = false;

    ~Image()
    {
        if (begun)
            TIFFRGBAImageEnd(&image);
    }
};

RgbaRowReader::RgbaRowReader() = default;
RgbaRowReader::~RgbaRowReader() = default;

Status RgbaRowReader::init(TiffFile &file, const PageInfo &info, const ConvertLimits &limits)
{
    m_file = &file;
    m_width = info.width;
    m_height = info.height;
    m_image = std::make_unique<Image>();
    char message[1024] = "";
    file.messages().clear();
    if (!TIFFRGBAImageOK(file.handle(), message)
        || !TIFFRGBAImageBegin(&m_image->image, file.handle(), 1, message))
        return { ExitCode::Undecodable, std::string("unsupported page layout: ") + message };
    m_image->begun = true;
    // Asking for the file's own orientation makes libtiff deliver rows in stored order;
    // the orientation is applied later, the same way for every decoder.
    m_image->image.req_orientation = m_image->image.orientation;

    // A band follows the file's strips or tiles so that each is decoded once, unless that
    // would take more than 128 MiB (libtiff then decodes a long strip again for each band).
    std::uint32_t rows = info.tiled ? info.tileHeight : info.rowsPerStrip;
    const std::uint64_t rowBytes = std::uint64_t { info.width } * 4;
    const std::uint64_t budget = std::min<std::uint64_t>(limits.maxBandBytes, std::uint64_t { 128 } << 20);
    const std::uint64_t maxRows = std::max<std::uint64_t>(1, budget / rowBytes);
    rows = static_cast<std::uint32_t>(std::min<std::uint64_t>({ rows, maxRows, info.height }));
    m_bandRows = std::max<std::uint32_t>(rows, 1);
    if (rowBytes * m_bandRows > limits.maxBandBytes)
        return { ExitCode::TooLarge, "the page is too wide to decode within the memory limit" };
    m_raster.assign(static_cast<std::size_t>(rowBytes / 4 * m_bandRows), 0);
    return rewind();
}

Status RgbaRowReader::rewind()
{
    m_row = 0;
    m_bandFirst = 0;
    m_bandCount = 0;
    return {};
}

Status RgbaRowReader::next(std::uint8_t *rgb)
{
    if (m_row >= m_height)
        return { ExitCode::Internal, "read past the last row" };
    if (m_row >= m_bandFirst + m_bandCount) {
        m_bandFirst = m_row;
        m_bandCount = std::min(m_bandRows, m_height - m_row);
        m_image->image.row_offset = static_cast<int>(m_bandFirst);
        m_image->image.col_offset = 0;
        std::fill(m_raster.begin(), m_raster.end(), 0xffffffffu);
        m_file->messages().clear();
        if (!TIFFRGBAImageGet(&m_image->image, m_raster.data(), m_width, m_bandCount)
            || m_file->messages().dataEndedEarly())
            return m_file->libtiffFailure(
                ExitCode::Undecodable, "cannot decode rows from " + std::to_string(m_bandFirst));
    }
    const std::uint32_t *pixel = m_raster.data() + std::size_t { m_row - m_bandFirst } * m_width;
    for (std::uint32_t x = 0; x < m_width; ++x) {
        const std::uint32_t abgr = pixel[x];
        const std::uint32_t a = TIFFGetA(abgr);
        // libtiff's colour is premultiplied: add the white that shows through.
        rgb[3 * x] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, TIFFGetR(abgr) + 255 - a));
        rgb[3 * x + 1] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, TIFFGetG(abgr) + 255 - a));
        rgb[3 * x + 2] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, TIFFGetB(abgr) + 255 - a));
    }
    ++m_row;
    return {};
}

} // namespace wfc
