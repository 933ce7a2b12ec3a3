// SPDX-License-Identifier: MIT
#pragma once

#include "convertlimits.h"
#include "pageinfo.h"
#include "status.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace wfc {

class TiffFile;

// Reads a page through libtiff's RGBA interface, a band at a time, for the layouts our own
// decoder leaves to libtiff: old-style JPEG, subsampled YCbCr, LogLuv. Rows come in stored
// order as 8-bit RGB, composited onto white.
class RgbaRowReader
{
public:
    RgbaRowReader();
    ~RgbaRowReader();
    RgbaRowReader(const RgbaRowReader &) = delete;
    RgbaRowReader &operator=(const RgbaRowReader &) = delete;

    // Prepares reading the current page of `file`.
    Status init(TiffFile &file, const PageInfo &info, const ConvertLimits &limits);
    // Converts the next row into `rgb` (width * 3 bytes).
    Status next(std::uint8_t *rgb);
    // Starts again from the top row.
    Status rewind();

private:
    struct Image;

    TiffFile *m_file = nullptr;
    std::unique_ptr<Image> m_image;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_bandRows = 0;
    std::uint32_t m_row = 0;
    std::uint32_t m_bandFirst = 0;
    std::uint32_t m_bandCount = 0;
    std::vector<std::uint32_t> m_raster;
};

} // namespace wfc
