// SPDX-License-Identifier: MIT
#include "samples.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace wfc {

namespace {

// memcpy reads a value at any alignment. The bytes are taken in host order, as libtiff has already
// swapped them.
template<typename T> T loadNative(const std::uint8_t *p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// 24-bit samples: libtiff swaps them to host order like the other multi-byte sizes.
std::uint32_t load24(const std::uint8_t *p)
{
    // On a little-endian host p[0] is the least significant byte: bytes 01 02 03 give 0x030201.
    if constexpr (std::endian::native == std::endian::little)
        return std::uint32_t { p[0] } | std::uint32_t { p[1] } << 8 | std::uint32_t { p[2] } << 16;
    else
        return std::uint32_t { p[2] } | std::uint32_t { p[1] } << 8 | std::uint32_t { p[0] } << 16;
}

// IEEE 754 half precision: 1 sign, 5 exponent, 10 mantissa bits.
double halfValue(std::uint32_t h)
{
    // A zero exponent gives a subnormal, mantissa * 2^-24. Otherwise the value is (1024 +
    // mantissa) * 2^(exponent - 25), that is (1 + m/1024) * 2^(e - 15). For example, 0x3c00 has
    // exponent 15 and mantissa 0, giving 1024 * 2^-10 = 1.0.
    const int exponent = static_cast<int>((h >> 10) & 0x1f);
    const double mantissa = h & 0x3ff;
    double value = 0;
    if (exponent == 0)
        value = std::ldexp(mantissa, -24);
    else if (exponent == 31)
        value = mantissa == 0 ? HUGE_VAL : NAN;
    else
        value = std::ldexp(mantissa + 1024.0, exponent - 25);
    return (h & 0x8000) ? -value : value;
}

// The 24-bit float some scanners write: 1 sign, 7 exponent (bias 63), 16 mantissa bits.
double float24Value(std::uint32_t f)
{
    // This works like halfValue with bias 63 and 16 mantissa bits. A normal value is (65536 + m) *
    // 2^(e - 79), so exponent 63 with mantissa 0 gives 1.0; a subnormal is m * 2^-78.
    const int exponent = static_cast<int>((f >> 16) & 0x7f);
    const double mantissa = f & 0xffff;
    double value = 0;
    if (exponent == 0)
        value = std::ldexp(mantissa, -62 - 16);
    else if (exponent == 127)
        value = mantissa == 0 ? HUGE_VAL : NAN;
    else
        value = std::ldexp(mantissa + 65536.0, exponent - 63 - 16);
    return (f & 0x800000) ? -value : value;
}

// Hands `use` the samples of a row `Chunk` at a time, as a view of the part and the number of
// samples before it, so that the part's samples fit a buffer on the stack.
template<std::size_t Chunk, typename Use> void inChunks(const SampleView &view, std::size_t count, Use use)
{
    // Each part starts `done` samples further on. The last part is shorter: 600 samples in chunks
    // of 256 go as 256, 256 and 88.
    for (std::size_t done = 0; done < count; done += Chunk) {
        SampleView part = view;
        part.first = view.first + done * view.step;
        use(part, done, std::min(Chunk, count - done));
    }
}

} // namespace

void readRawSamples(const SampleView &view, unsigned bits, std::size_t count, std::uint32_t *out)
{
    const std::uint8_t *data = view.data;
    // For byte-multiple widths, a sample's position, first + x * step, is counted in samples and
    // multiplied by its byte size.
    switch (bits) {
    case 8:
        for (std::size_t x = 0; x < count; ++x)
            out[x] = data[view.first + x * view.step];
        return;
    case 16:
        for (std::size_t x = 0; x < count; ++x)
            out[x] = loadNative<std::uint16_t>(data + 2 * (view.first + x * view.step));
        return;
    case 24:
        for (std::size_t x = 0; x < count; ++x)
            out[x] = load24(data + 3 * (view.first + x * view.step));
        return;
    case 32:
        for (std::size_t x = 0; x < count; ++x)
            out[x] = loadNative<std::uint32_t>(data + 4 * (view.first + x * view.step));
        return;
    default:
        break;
    }
    // Bit-packed samples, most significant bit first, whatever the file's byte order.
    for (std::size_t x = 0; x < count; ++x) {
        // The position is counted in bits. With 4-bit samples, sample 3 starts at bit 12, the low
        // nibble of byte 1.
        std::size_t bit = (view.first + x * view.step) * bits;
        std::uint32_t value = 0;
        for (unsigned i = 0; i < bits; ++i, ++bit)
            value = (value << 1) | ((unsigned { data[bit >> 3] } >> (7 - (bit & 7))) & 1u);
        out[x] = value;
    }
}

double sampleValue(std::uint32_t pattern, SampleKind kind, unsigned bits)
{
    switch (kind) {
    case SampleKind::Unsigned:
        return pattern;
    case SampleKind::Signed: {
        // The pattern is masked to `bits` and 2^bits is subtracted when the sign bit is set: 8-bit
        // 0xFF gives 255 - 256 = -1. The 64-bit arithmetic keeps a shift by 32 defined.
        const std::uint64_t sign = std::uint64_t { 1 } << (bits - 1);
        const auto value = static_cast<std::int64_t>(pattern & ((sign << 1) - 1));
        return static_cast<double>((pattern & sign) ? value - static_cast<std::int64_t>(sign << 1) : value);
    }
    case SampleKind::Float:
        if (bits == 16)
            return halfValue(pattern);
        if (bits == 24)
            return float24Value(pattern);
        // This path reinterprets the 32-bit pattern as an IEEE single.
        float f;
        std::memcpy(&f, &pattern, sizeof f);
        return f;
    }
    return 0;
}

void readNumericSamples(
    const SampleView &view, SampleKind kind, unsigned bits, std::size_t count, double *out)
{
    // 64-bit floats do not fit the 32-bit raw patterns, so they are loaded directly in host order.
    if (kind == SampleKind::Float && bits == 64) {
        for (std::size_t x = 0; x < count; ++x)
            out[x] = loadNative<double>(view.data + 8 * (view.first + x * view.step));
        return;
    }
    constexpr std::size_t chunk = 256;
    // The patterns go through a 256-entry stack buffer a chunk at a time, so no row-sized
    // allocation is needed.
    std::uint32_t raw[chunk];
    inChunks<chunk>(view, count, [&](const SampleView &part, std::size_t done, std::size_t n) {
        readRawSamples(part, bits, n, raw);
        for (std::size_t x = 0; x < n; ++x)
            out[done + x] = sampleValue(raw[x], kind, bits);
    });
}

void naturalRange(SampleKind kind, unsigned bits, double &low, double &high)
{
    switch (kind) {
    case SampleKind::Unsigned:
        low = 0;
        // Unsigned samples span 0 to 2^bits - 1, e.g. 0 to 255 for 8 bits. Signed 8-bit samples
        // span -128 to 127. Floats span 0 to 1.
        high = std::ldexp(1.0, static_cast<int>(bits)) - 1;
        return;
    case SampleKind::Signed:
        low = -std::ldexp(1.0, static_cast<int>(bits) - 1);
        high = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1;
        return;
    case SampleKind::Float:
        low = 0;
        high = 1;
        return;
    }
}

template<typename Level>
void BasicLevelMap<Level>::prepare(
    SampleKind kind, unsigned bits, double low, double high, bool invert, bool table)
{
    m_kind = kind;
    m_bits = bits;
    m_low = low;
    // The scale maps [low, high] onto [0, Top]. An empty or reversed range gives scale 0, so every
    // value becomes level 0, or Top when inverted.
    m_scale = high > low ? Top / (high - low) : 0.0;
    m_invert = invert;
    // Identity holds only when a pattern already equals its level: unsigned samples exactly as
    // wide as Level, a range of 0 to Top, no inversion.
    m_identity
        = kind == SampleKind::Unsigned && bits == 8 * sizeof(Level) && low == 0 && high == Top && !invert;
    m_table.clear();
    // The table holds one level per possible pattern, 2^bits entries: 16 for 4-bit samples, 65536
    // for 16-bit ones. Wider samples are scaled value by value in mapAny.
    if (table && bits <= 16) {
        m_table.resize(std::size_t { 1 } << bits);
        for (std::uint32_t pattern = 0; pattern < m_table.size(); ++pattern)
            m_table[pattern] = level(sampleValue(pattern, kind, bits));
    }
}

template<typename Level> Level BasicLevelMap<Level>::level(double value) const
{
    // Values at or below low, and NaN, become 0; values at or above high become Top; the rest
    // round half up. With low 0 and high 1, -0.2 gives 0 and 1.3 gives Top.
    double scaled = (value - m_low) * m_scale;
    if (!(scaled > 0)) // also NaN
        scaled = 0;
    const auto result = static_cast<Level>(scaled >= Top ? Top : static_cast<std::uint32_t>(scaled + 0.5));
    return m_invert ? static_cast<Level>(Top - result) : result;
}

// In chunks that fit the stack.
template<typename Level>
void BasicLevelMap<Level>::mapAny(
    const SampleView &view, std::size_t count, Level *out, std::size_t outStep) const
{
    constexpr std::size_t chunk = 1024;
    // A raw pattern is always below 2^bits, so it indexes the table directly.
    if (!m_table.empty()) {
        std::uint32_t raw[chunk];
        inChunks<chunk>(view, count, [&](const SampleView &part, std::size_t done, std::size_t n) {
            readRawSamples(part, m_bits, n, raw);
            for (std::size_t x = 0; x < n; ++x)
                out[(done + x) * outStep] = m_table[raw[x]];
        });
        return;
    }
    // Without a table, samples are read as doubles and each one is scaled through level().
    double values[chunk];
    inChunks<chunk>(view, count, [&](const SampleView &part, std::size_t done, std::size_t n) {
        readNumericSamples(part, m_kind, m_bits, n, values);
        for (std::size_t x = 0; x < n; ++x)
            out[(done + x) * outStep] = level(values[x]);
    });
}

// These explicit instantiations let the member templates defined in this file link for both level
// widths.
template class BasicLevelMap<std::uint8_t>;
template class BasicLevelMap<std::uint16_t>;

void LevelMap::init(SampleKind kind, unsigned bits, double low, double high, bool invert)
{
    // LevelMap always asks for a table; prepare builds it only for samples of up to 16 bits.
    prepare(kind, bits, low, high, invert, true);
    prepareBitRows();
}

void LevelMap::setTable(std::vector<std::uint8_t> table)
{
    m_table = std::move(table);
    // A supplied table replaces the computed one. Identity is cleared because the new levels need
    // not equal the patterns, and the bilevel rows are rebuilt from the new table.
    m_identity = false;
    prepareBitRows();
}

void LevelMap::prepareBitRows()
{
    m_bitRows.clear();
    // Bit rows exist only for 1-bit samples with exactly two table entries.
    if (m_bits != 1 || m_table.size() != 2)
        return;
    // There are 256 byte values, each expanding to 8 pixels of 3 bytes, most significant bit
    // first. Byte 0x80 gives table[1] for the first pixel and table[0] for the other seven.
    m_bitRows.resize(256 * 24);
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned k = 0; k < 8; ++k)
            std::memset(&m_bitRows[byte * 24 + k * 3], m_table[(byte >> (7 - k)) & 1u], 3);
}

namespace {

// Grey as RGB, each level three times: one four-byte store per pixel whose spare byte the
// next pixel overwrites, a third of the stores of writing bytes. The last pixel is written
// bytewise, so that nothing lands past the row.
template<typename LevelOf> void tripleLevels(std::size_t count, std::uint8_t *rgb, LevelOf levelOf)
{
    // An empty row writes nothing; without this check the bytewise last pixel would land before
    // the row.
    if (count == 0)
        return;
    std::size_t x = 0;
    // Multiplying by 0x01010101 repeats the level in every byte, so 0x7f gives 0x7f7f7f7f.
    for (; x + 1 < count; ++x, rgb += 3) {
        const std::uint32_t four = levelOf(x) * 0x01010101u; // any byte order
        std::memcpy(rgb, &four, 4);
    }
    rgb[0] = rgb[1] = rgb[2] = static_cast<std::uint8_t>(levelOf(x));
}

} // namespace

void LevelMap::map(const SampleView &view, std::size_t count, std::uint8_t *out, std::size_t outStep) const
{
    // At 8 bits a sample is one byte, so first and step index the bytes directly.
    if (m_identity) {
        const std::uint8_t *in = view.data + view.first;
        for (std::size_t x = 0; x < count; ++x)
            out[x * outStep] = in[x * view.step];
        return;
    }
    if (!m_table.empty()) {
        // Samples of 1, 2 or 4 bits one after another: a byte at a time.
        if ((m_bits == 1 || m_bits == 2 || m_bits == 4) && view.step == 1 && view.first * m_bits % 8 == 0) {
            const unsigned perByte = 8 / m_bits;
            const unsigned mask = (1u << m_bits) - 1;
            const std::uint8_t *in = view.data + view.first * m_bits / 8;
            for (std::size_t x = 0; x < count; ++in) {
                const unsigned byte = *in;
                for (unsigned k = 0; k < perByte && x < count; ++k, ++x)
                    out[x * outStep] = m_table[(byte >> (8 - m_bits * (k + 1))) & mask];
            }
            return;
        }
        if (m_bits == 8) {
            const std::uint8_t *in = view.data + view.first;
            for (std::size_t x = 0; x < count; ++x)
                out[x * outStep] = m_table[in[x * view.step]];
            return;
        }
        // 16-bit pages (scanners, photo exports) read straight, without unpacking bits.
        if (m_bits == 16) {
            // first and step count samples, so byte offsets are twice them. The 16-bit table
            // covers all 65536 patterns.
            const std::uint8_t *in = view.data + 2 * view.first;
            const std::size_t stride = 2 * view.step;
            for (std::size_t x = 0; x < count; ++x)
                out[x * outStep] = m_table[loadNative<std::uint16_t>(in + x * stride)];
            return;
        }
    }
    // Other widths, packed rows that are strided or unaligned, and maps without a table go through
    // the general reader.
    mapAny(view, count, out, outStep);
}

void LevelMap::mapToGrey(const SampleView &view, std::size_t count, std::uint8_t *rgb) const
{
    // Bilevel rows, the most common pages of all: the 24 bytes of eight pixels from a table.
    if (!m_bitRows.empty() && view.step == 1 && view.first % 8 == 0) {
        const std::uint8_t *in = view.data + view.first / 8;
        std::size_t x = 0;
        for (; x + 8 <= count; x += 8, ++in, rgb += 24)
            std::memcpy(rgb, &m_bitRows[std::size_t { *in } * 24], 24);
        for (unsigned k = 0; x < count; ++x, ++k, rgb += 3)
            rgb[0] = rgb[1] = rgb[2] = m_table[(*in >> (7 - k)) & 1u];
        return;
    }
    // The common 8-bit cases; grey pages are mostly that.
    if (m_identity && view.step == 1) {
        const std::uint8_t *in = view.data + view.first;
        tripleLevels(count, rgb, [in](std::size_t x) -> std::uint32_t { return in[x]; });
        return;
    }
    if (m_bits == 8 && !m_table.empty()) {
        const std::uint8_t *in = view.data + view.first;
        const std::uint8_t *table = m_table.data();
        const std::size_t step = view.step;
        tripleLevels(count, rgb, [=](std::size_t x) -> std::uint32_t { return table[in[x * step]]; });
        return;
    }
    // The general case writes levels into every third byte, then copies each one into the green
    // and blue bytes.
    map(view, count, rgb, 3);
    for (std::size_t x = 0; x < count; ++x)
        rgb[3 * x + 1] = rgb[3 * x + 2] = rgb[3 * x];
}

void WideLevelMap::init(SampleKind kind, unsigned bits, double low, double high, bool invert)
{
    // Plain 16-bit samples need no table.
    prepare(kind, bits, low, high, invert,
        !(kind == SampleKind::Unsigned && bits == 16 && low == 0 && high == 65535 && !invert));
}

void WideLevelMap::map(
    const SampleView &view, std::size_t count, std::uint16_t *out, std::size_t outStep) const
{
    // Identity reads each 16-bit sample in host order; first and step count samples, 2 bytes each.
    if (m_identity) {
        for (std::size_t x = 0; x < count; ++x)
            out[x * outStep] = loadNative<std::uint16_t>(view.data + 2 * (view.first + x * view.step));
        return;
    }
    // Otherwise the levels come from the table or from per-value scaling in mapAny.
    mapAny(view, count, out, outStep);
}

} // namespace wfc
