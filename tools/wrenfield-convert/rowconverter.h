// SPDX-License-Identifier: MIT
#pragma once

#include "pageinfo.h"
#include "quantize.h"
#include "rawrows.h"
#include "samples.h"
#include "status.h"

#include <cstdint>
#include <memory>
#include <vector>

struct tiff;
typedef struct tiff TIFF;

namespace wfc {

// Turns raw rows of one page into 8-bit RGB (alpha composited onto white), into bilevel bits,
// or into indices of the page's own palette.
class RowConverter
{
public:
    RowConverter();
    ~RowConverter();
    RowConverter(const RowConverter &) = delete;
    RowConverter &operator=(const RowConverter &) = delete;

    // Prepares the conversion; colour samples are mapped linearly from [low, high].
    Status init(TIFF *tif, const PageInfo &info, double low, double high);
    // The sample numbers a raw row must provide, colour samples first, then alpha.
    std::vector<int> samples() const;
    // The colour sample numbers (without alpha).
    std::vector<int> colourSamples() const;

    // Converts a row to width * 3 bytes of RGB, written to `scratch`; returns the RGB row,
    // which may point into the raw data when that is RGB already.
    const std::uint8_t *toRgb(const RawRow &row, std::uint8_t *scratch);
    // Bilevel pages: (width + 7) / 8 bytes, most significant bit first, 1 = white; padding 0.
    void toBits(const RawRow &row, std::uint8_t *bits) const;
    // Indexable pages: one index per pixel into indexColours().
    void toIndices(const RawRow &row, std::uint8_t *indices);

    // The colour of each index, for indexable pages.
    std::vector<Rgb8> indexColours() const;

private:
    struct ColourTables;

    void interleave(const RawRow &row, std::size_t channels, std::uint8_t *out) const;
    void paletteToRgb(const SampleView &view, std::uint8_t *rgb);
    void compositeAlpha(const RawRow &row, std::uint8_t *rgb);
    void cmykToRgb(const RawRow &row, std::uint8_t *rgb);
    void ycbcrToRgb(const RawRow &row, std::uint8_t *rgb);
    void labToRgb(const RawRow &row, std::uint8_t *rgb);

    PageInfo m_info;
    int m_colourCount = 1;
    LevelMap m_colour;
    LevelMap m_alpha;
    std::vector<Rgb8> m_palette;
    std::vector<std::uint32_t> m_raw;
    std::vector<std::uint8_t> m_levels;
    std::unique_ptr<ColourTables> m_tables;
};

} // namespace wfc
