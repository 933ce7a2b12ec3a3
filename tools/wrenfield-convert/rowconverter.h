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

class ColourTable;

// Turns raw rows of one page into 8-bit RGB (alpha composited onto white), into bilevel bits,
// or into indices of the page's own palette. With a colour table (the page's ICC profile),
// the colours are turned into sRGB first, at the page's own precision, before alpha is
// composited and before anything else sees them.
class RowConverter
{
public:
    RowConverter();
    ~RowConverter();
    RowConverter(const RowConverter &) = delete;
    RowConverter &operator=(const RowConverter &) = delete;

    // Prepares the conversion; colour samples are mapped linearly from [low, high]. `colour`,
    // when not empty, must take info.colourBits() samples and outlive the converter.
    Status init(TIFF *tif, const PageInfo &info, double low, double high, ColourTable *colour = nullptr);
    // The sample numbers a raw row must provide, colour samples first, then alpha.
    std::vector<int> samples() const;
    // The colour sample numbers (without alpha).
    std::vector<int> colourSamples() const;

    // Converts a row to width * 3 bytes of RGB, written to `scratch`; returns the RGB row,
    // which may point into the raw data when that is RGB already.
    const std::uint8_t *toRgb(const RawRow &row, std::uint8_t *scratch);

    // True when a colour transform works on every row (all managed pages but palette ones,
    // whose colormap is transformed once). PageDecoder then takes rows in batches, through
    // colourInput() and alphaLevels(), so that two threads can share the transform.
    bool transformsRows() const;
    // True when the page has alpha.
    bool hasAlpha() const;
    // The colour transform's input for a row: width x its channels samples, 8-bit ...
    void colourInput(const RawRow &row, std::uint8_t *levels);
    // ... or 16-bit, as the transform takes them.
    void colourInput(const RawRow &row, std::uint16_t *levels);
    // The 8-bit alpha of a row (width bytes), for compositeAlpha().
    void alphaLevels(const RawRow &row, std::uint8_t *alpha) const;
    // Composites a row of RGB onto white with its alpha levels.
    void compositeAlpha(const std::uint8_t *alpha, std::uint8_t *rgb) const;
    // Bilevel pages: (width + 7) / 8 bytes, most significant bit first, 1 = white; padding 0.
    void toBits(const RawRow &row, std::uint8_t *bits) const;
    // Indexable pages: one index per pixel into indexColours().
    void toIndices(const RawRow &row, std::uint8_t *indices);

    // The colour of each index, for indexable pages.
    std::vector<Rgb8> indexColours() const;
    // True when toRgb() gives grey rows (the three channels equal) whatever the pixels.
    bool greyRows() const;

private:
    struct ColourTables;

    void interleave(const RawRow &row, std::size_t channels, std::uint8_t *out) const;
    void paletteToRgb(const SampleView &view, std::uint8_t *rgb);
    void compositeAlpha(const RawRow &row, std::uint8_t *rgb);
    void cmykToRgb(const RawRow &row, std::uint8_t *rgb);
    void ycbcrToRgb(const RawRow &row, std::uint8_t *rgb);
    void labToRgb(const RawRow &row, std::uint8_t *rgb);
    // Reads an L*a*b* row's raw samples into m_raw: L*, then a*, then b*, a row's width each.
    void readRawLab(const RawRow &row);
    void managedToRgb(const RawRow &row, std::uint8_t *rgb);
    void gatherLevels(const RawRow &row, std::uint8_t *out);
    void gatherWideLevels(const RawRow &row, std::uint16_t *out);
    void gatherLab(const RawRow &row, std::uint16_t *out);
    void applyToPalette();
    bool foldGreyProfile();

    PageInfo m_info;
    int m_colourCount = 1;
    LevelMap m_colour;
    LevelMap m_alpha;
    std::vector<Rgb8> m_palette;
    // m_palette's entries as four bytes each, made on the first row that needs them.
    std::vector<std::uint32_t> m_paletteWords;
    std::vector<std::uint32_t> m_raw;
    std::vector<std::uint8_t> m_levels;
    std::unique_ptr<ColourTables> m_tables;
    ColourTable *m_profile = nullptr; // null without a colour transform
    WideLevelMap m_wide;
    std::vector<std::uint8_t> m_levels8; // the samples a colour transform takes, interleaved
    std::vector<std::uint16_t> m_levels16;
};

} // namespace wfc
