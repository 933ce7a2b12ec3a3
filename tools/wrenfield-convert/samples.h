// SPDX-License-Identifier: MIT
#pragma once

#include "pageinfo.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace wfc {

// Where one sample of every pixel of a row lies: sample x is sample number first + x * step of
// the bit-packed data (for interleaved pixels step is the samples per pixel, for a separate
// plane it is 1). Multi-byte samples are in host byte order, as libtiff leaves them.
struct SampleView
{
    const std::uint8_t *data = nullptr;
    std::size_t first = 0;
    std::size_t step = 1;
};

// Reads `count` samples of `bits` bits (1 to 32) as unsigned bit patterns.
void readRawSamples(const SampleView &view, unsigned bits, std::size_t count, std::uint32_t *out);

// The numeric value of a sample given its bit pattern (64-bit floats: use readNumericSamples).
double sampleValue(std::uint32_t pattern, SampleKind kind, unsigned bits);

// Reads `count` samples as numbers (integers as their value, floats decoded).
void readNumericSamples(
    const SampleView &view, SampleKind kind, unsigned bits, std::size_t count, double *out);

// The range of values a sample type spans: 0 to 2^n - 1 for unsigned, -2^(n-1) to
// 2^(n-1) - 1 for signed, 0 to 1 for floats.
void naturalRange(SampleKind kind, unsigned bits, double &low, double &high);

// Maps samples linearly from [low, high] to levels of 0 to the largest Level (rounded,
// clamped; NaN gives 0), optionally inverted. Sample types of up to 16 bits use a lookup table
// of every bit pattern. The 8-bit and 16-bit maps below add their fast paths to it.
template<typename Level> class BasicLevelMap
{
public:
    // True when the map leaves samples of Level's own width as they are.
    bool identity() const { return m_identity; }

protected:
    static constexpr unsigned Top = std::numeric_limits<Level>::max();

    // Prepares the map for one sample type and value range; `table` asks for the lookup
    // table (sample types of up to 16 bits only).
    void prepare(SampleKind kind, unsigned bits, double low, double high, bool invert, bool table);
    Level level(double value) const;
    // Writes `count` samples to out[0], out[outStep], ... through the table, or through
    // level() when there is none.
    void mapAny(const SampleView &view, std::size_t count, Level *out, std::size_t outStep) const;

    SampleKind m_kind = SampleKind::Unsigned;
    unsigned m_bits = 8 * sizeof(Level);
    double m_low = 0;
    double m_scale = 1;
    bool m_invert = false;
    bool m_identity = false;
    std::vector<Level> m_table;
};

// Samples to 8-bit levels.
class LevelMap : public BasicLevelMap<std::uint8_t>
{
public:
    // Prepares the map for one sample type and value range.
    void init(SampleKind kind, unsigned bits, double low, double high, bool invert);
    // Writes the level of `count` samples to out[0], out[outStep], ...
    void map(const SampleView &view, std::size_t count, std::uint8_t *out, std::size_t outStep) const;
    // Writes the level of `count` samples three times each: grey as RGB.
    void mapToGrey(const SampleView &view, std::size_t count, std::uint8_t *rgb) const;
    // True when the map looks its levels up in a table (samples of up to 16 bits).
    bool hasTable() const { return !m_table.empty(); }
    // Replaces the table: sample pattern p now maps to table[p] (2^bits entries).
    void setTable(std::vector<std::uint8_t> table);

private:
    // For bilevel rows: the 24 bytes of grey-as-RGB that each byte of eight pixels becomes.
    void prepareBitRows();

    std::vector<std::uint8_t> m_bitRows;
};

// The same linear map to 16-bit levels (0 to 65535), for a colour transform that takes the
// page's colours at more than 8 bits. Plain 16-bit samples are read as they are.
class WideLevelMap : public BasicLevelMap<std::uint16_t>
{
public:
    // Prepares the map for one sample type and value range.
    void init(SampleKind kind, unsigned bits, double low, double high, bool invert);
    // Writes the level of `count` samples to out[0], out[outStep], ...
    void map(const SampleView &view, std::size_t count, std::uint16_t *out, std::size_t outStep) const;
};

} // namespace wfc
