// SPDX-License-Identifier: MIT
#include "rowconverter.h"

#include "colourtable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tiffio.h>

namespace wfc {

namespace {

// The display libtiff's own RGBA reader converts CIE L*a*b* for: sRGB primaries, gamma 2.4.
const TIFFDisplay srgbDisplay = {
    { { 3.2410F, -1.5374F, -0.4986F }, { -0.9692F, 1.8760F, 0.0416F }, { 0.0556F, -0.2040F, 1.0570F } },
    100.0F,
    100.0F,
    100.0F,
    255,
    255,
    255,
    1.0F,
    1.0F,
    1.0F,
    2.4F,
    2.4F,
    2.4F,
};

// The same L*a*b* to XYZ formula as libtiff's TIFFCIELabToXYZ, in floating point so that
// 16-bit samples keep their precision.
void labToXyz(const TIFFCIELabToRGB &lab, float l, float a, float b, float &x, float &y, float &z)
{
    // cby is the (L* + 16) / 116 term of the formula, so x and z below both derive from it. For
    // example, L* = 50 takes the upper branch: cby = 66 / 116 ≈ 0.569 and y = Y0 × 0.184, which is
    // 18.4 for Y0 = 100. Below L* 8.856 the linear segment is used instead.
    float cby = 0;
    if (l < 8.856F) {
        y = (l * lab.Y0) / 903.292F;
        cby = 7.787F * (y / lab.Y0) + 16.0F / 116.0F;
    } else {
        cby = (l + 16.0F) / 116.0F;
        y = lab.Y0 * cby * cby * cby;
    }
    // Below t = 0.2069 the cube would flatten out, so x follows the linear segment instead. For
    // example, a* = 0 with L* = 50 gives t ≈ 0.569, so x = X0 × 0.184.
    float t = a / 500.0F + cby;
    x = t < 0.2069F ? lab.X0 * (t - 0.13793F) / 7.787F : lab.X0 * t * t * t;
    t = cby - b / 200.0F;
    z = t < 0.2069F ? lab.Z0 * (t - 0.13793F) / 7.787F : lab.Z0 * t * t * t;
}

// The libtiff conversions return 32-bit channel values that can exceed 255, so every result passes
// through here before being stored as a byte.
std::uint8_t clampLevel(std::uint32_t v)
{
    return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

} // namespace

// Lookup state for the conversions done without a colour profile. It is built in init() and owned
// by the converter through a unique_ptr.
struct RowConverter::ColourTables
{
    TIFFCIELabToRGB lab {};
    // TIFFYCbCrToRGB is followed by its lookup tables in one allocation, as libtiff sizes it.
    std::vector<std::uint8_t> ycbcrStorage;
    TIFFYCbCrToRGB *ycbcr = nullptr;
    // The index is K × 256 + C, so each K owns one 256-byte row and the row is looked up by the
    // ink value.
    std::vector<std::uint8_t> cmyk; // 256 x 256: black ink, then the colour ink
};

RowConverter::RowConverter() = default;
RowConverter::~RowConverter() = default;

// The order of the steps matters. m_profile and the level maps are set before the tables, and the
// profile steps come last. This is because applyToPalette() needs m_palette filled and
// foldGreyProfile() needs m_colour ready. A white point or YCbCr tag that fails its checks returns
// Undecodable.
Status RowConverter::init(TIFF *tif, const PageInfo &info, double low, double high, ColourTable *colour)
{
    m_info = info;
    // A table with no content is treated exactly like no profile.
    m_profile = colour && !colour->empty() ? colour : nullptr;
    switch (info.model) {
    case ColourModel::Grey:
    case ColourModel::Palette:
        m_colourCount = 1;
        break;
    case ColourModel::Cmyk:
        m_colourCount = 4;
        break;
    default:
        m_colourCount = 3;
        break;
    }
    const auto bits = info.bitsPerSample;
    // The last argument is true only for a grey page whose stored zero is white.
    m_colour.init(info.sampleKind, bits, low, high, info.model == ColourModel::Grey && info.minIsWhite);
    double alphaLow = 0;
    double alphaHigh = 1;
    // Alpha always maps over the natural range of its sample kind, never the low/high given for
    // colour, so stretching the colour levels leaves the opacity unchanged.
    naturalRange(info.sampleKind, bits, alphaLow, alphaHigh);
    m_alpha.init(info.sampleKind, bits, alphaLow, alphaHigh, false);
    // m_raw holds three planes of width values, used by YCbCr and Lab. m_levels has room for four
    // interleaved CMYK levels per pixel and for one alpha level per pixel.
    m_raw.resize(std::size_t { info.width } * 3);
    m_levels.resize(std::size_t { info.width } * 5);

    if (info.model == ColourModel::Palette) {
        // One entry per possible index. For example, 4-bit samples give 16 entries.
        m_palette.resize(std::size_t { 1 } << bits);
        for (std::size_t i = 0; i < m_palette.size(); ++i)
            m_palette[i] = info.paletteEntry(i);
    }
    m_tables = std::make_unique<ColourTables>();
    // The plain formula, for CMYK without a profile.
    if (info.model == ColourModel::Cmyk && !m_profile) {
        // Each entry is (255 − K)(255 − C) / 255. For example, K = 51 and C = 0 give 204 × 255 /
        // 255 = 204, and K = 255 gives 0 for any C.
        m_tables->cmyk.resize(256 * 256);
        for (std::uint32_t k = 0; k < 256; ++k) {
            for (std::uint32_t c = 0; c < 256; ++c)
                m_tables->cmyk[k << 8 | c] = static_cast<std::uint8_t>((255u - k) * (255u - c) / 255u);
        }
    }
    if (info.model == ColourModel::Lab) {
        float *white = nullptr;
        TIFFGetFieldDefaulted(tif, TIFFTAG_WHITEPOINT, &white);
        // The negated comparison also rejects a NaN y as well as zero, since the chromaticity y is
        // the divisor below.
        if (!white || !(white[1] > 0))
            return { ExitCode::Undecodable, "invalid white point for CIE L*a*b*" };
        // Chromaticity x, y becomes XYZ with Y scaled to 100: X = x / y × 100 and Z = (1 − x − y)
        // / y × 100. For example, x = y = 1/3 gives X = Z = 100.
        float reference[3]
            = { white[0] / white[1] * 100.0F, 100.0F, (1.0F - white[0] - white[1]) / white[1] * 100.0F };
        if (TIFFCIELabToRGBInit(&m_tables->lab, &srgbDisplay, reference) < 0)
            return { ExitCode::Undecodable, "cannot set up the CIE L*a*b* conversion" };
    }
    if (info.model == ColourModel::YCbCr) {
        float *luma = nullptr;
        float *reference = nullptr;
        TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRCOEFFICIENTS, &luma);
        TIFFGetFieldDefaulted(tif, TIFFTAG_REFERENCEBLACKWHITE, &reference);
        // v != v holds only for NaN, so a NaN red or blue coefficient is rejected. The green
        // coefficient must not be zero.
        if (!luma || !reference || !(luma[1] != 0) || luma[0] != luma[0] || luma[2] != luma[2])
            return { ExitCode::Undecodable, "invalid YCbCr coefficients" };
        // Written as a negated range test so that NaN fails as well.
        for (int i = 0; i < 6; ++i) {
            if (!(reference[i] > -2e9F && reference[i] < 2e9F))
                return { ExitCode::Undecodable, "invalid YCbCr reference black and white" };
        }
        // The struct size is rounded up to a whole number of longs so that the tables after it
        // stay aligned. For example, 36 bytes with an 8-byte long becomes 40. The extra long at
        // the end of the allocation leaves room for std::align to shift the start.
        const std::size_t header = (sizeof(TIFFYCbCrToRGB) + sizeof(long) - 1) / sizeof(long) * sizeof(long);
        m_tables->ycbcrStorage.assign(header + 4 * 256 * sizeof(TIFFRGBValue) + 2 * 256 * sizeof(int)
                + 3 * 256 * sizeof(std::int32_t) + sizeof(long),
            0);
        void *aligned = m_tables->ycbcrStorage.data();
        std::size_t space = m_tables->ycbcrStorage.size();
        // std::align returns null if the aligned header does not fit in the space, and that case
        // is reported as a failed setup.
        m_tables->ycbcr = static_cast<TIFFYCbCrToRGB *>(std::align(alignof(long), header, aligned, space));
        if (!m_tables->ycbcr || TIFFYCbCrToRGBInit(m_tables->ycbcr, luma, reference) < 0)
            return { ExitCode::Undecodable, "cannot set up the YCbCr conversion" };
    }
    if (m_profile) {
        // One level per colour sample per pixel, interleaved, as the profile's apply() takes them.
        const std::size_t samples = std::size_t { info.width } * static_cast<std::size_t>(m_colourCount);
        if (m_profile->bits() > 8) {
            m_wide.init(info.sampleKind, bits, low, high, info.model == ColourModel::Grey && info.minIsWhite);
            m_levels16.resize(samples);
        } else {
            m_levels8.resize(samples);
        }
        // Palette colours are converted once here instead of per pixel. When a grey profile folds
        // into the level map, m_profile is cleared, so toRgb() and greyRows() then treat the page
        // as plain grey.
        if (info.model == ColourModel::Palette)
            applyToPalette();
        else if (info.model == ColourModel::Grey && foldGreyProfile())
            m_profile = nullptr; // the level map does it all now
    }
    return {};
}

// The colour samples are always numbered 0 upward. samples() appends the alpha sample after them,
// so alpha lands at position m_colourCount in a RawRow, which is where alphaLevels() reads it.
std::vector<int> RowConverter::colourSamples() const
{
    std::vector<int> result;
    for (int i = 0; i < m_colourCount; ++i)
        result.push_back(i);
    return result;
}

std::vector<int> RowConverter::samples() const
{
    std::vector<int> result = colourSamples();
    if (m_info.alphaSample >= 0)
        result.push_back(m_info.alphaSample);
    return result;
}

// The returned pointer is either rgb or, for interleaved 8-bit RGB with no mapping, the row's own
// decoded data. Callers must use the return value, and it stays valid only as long as the row's
// views do.
const std::uint8_t *RowConverter::toRgb(const RawRow &row, std::uint8_t *rgb)
{
    const std::size_t width = m_info.width;
    if (m_profile) {
        managedToRgb(row, rgb);
        if (m_info.alphaSample >= 0)
            compositeAlpha(row, rgb);
        return rgb;
    }
    switch (m_info.model) {
    case ColourModel::Grey:
        m_colour.mapToGrey(row.samples[0], width, rgb);
        break;
    case ColourModel::Palette:
        paletteToRgb(row.samples[0], rgb);
        break;
    case ColourModel::Rgb:
        // Interleaved 8-bit RGB is what we want already.
        if (m_colour.identity() && m_info.alphaSample < 0 && m_info.samplesPerPixel == 3
            && !m_info.planarSeparate)
            return row.samples[0].data;
        if (m_colour.identity()) {
            interleave(row, 3, rgb);
            break;
        }
        // The general case maps each channel through the level map, writing every third byte
        // starting at its own offset.
        for (int c = 0; c < 3; ++c)
            m_colour.map(row.samples[static_cast<std::size_t>(c)], width, rgb + c, 3);
        break;
    case ColourModel::Cmyk:
        cmykToRgb(row, rgb);
        break;
    case ColourModel::YCbCr:
        ycbcrToRgb(row, rgb);
        break;
    case ColourModel::Lab:
        labToRgb(row, rgb);
        break;
    }
    if (m_info.alphaSample >= 0)
        compositeAlpha(row, rgb);
    return rgb;
}

void RowConverter::compositeAlpha(const RawRow &row, std::uint8_t *rgb)
{
    alphaLevels(row, m_levels.data());
    compositeAlpha(m_levels.data(), rgb);
}

void RowConverter::alphaLevels(const RawRow &row, std::uint8_t *alpha) const
{
    m_alpha.map(row.samples[static_cast<std::size_t>(m_colourCount)], m_info.width, alpha, 1);
}

// Unassociated example: colour 200 at alpha 128 gives (25600 + 127) / 255 = 100, plus 255 − 128 =
// 227. Associated colour 200 at alpha 128 gives 327, which is clamped to 255.
void RowConverter::compositeAlpha(const std::uint8_t *alpha, std::uint8_t *rgb) const
{
    const std::size_t width = m_info.width;
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t a = alpha[x];
        for (std::size_t c = 3 * x; c < 3 * x + 3; ++c) {
            // Onto white: premultiplied colour plus the white that shows through. Unassociated
            // alpha is premultiplied first, rounded as libtiff's RGBA reader does.
            const std::uint32_t premultiplied = m_info.alphaAssociated ? rgb[c] : (rgb[c] * a + 127) / 255;
            rgb[c] = clampLevel(premultiplied + 255 - a);
        }
    }
}

namespace {

// Gathers N 8-bit samples per pixel, whether interleaved or in separate planes, in one pass.
template<std::size_t N> void gather(const RawRow &row, std::size_t width, std::uint8_t *out)
{
    // Each channel has its own start and stride, so the same loop reads interleaved samples and
    // separate planes without checking the layout.
    const std::uint8_t *in[N];
    std::size_t step[N];
    for (std::size_t c = 0; c < N; ++c) {
        in[c] = row.samples[c].data + row.samples[c].first;
        step[c] = row.samples[c].step;
    }
    for (std::size_t x = 0; x < width; ++x, out += N) {
        for (std::size_t c = 0; c < N; ++c)
            out[c] = in[c][x * step[c]];
    }
}

} // namespace

// Only 3 or 4 channels are expected. Any count other than 3 takes the four-channel path.
void RowConverter::interleave(const RawRow &row, std::size_t channels, std::uint8_t *out) const
{
    if (channels == 3)
        gather<3>(row, m_info.width, out);
    else
        gather<4>(row, m_info.width, out);
}

void RowConverter::paletteToRgb(const SampleView &view, std::uint8_t *rgb)
{
    const std::size_t width = m_info.width;
    const Rgb8 *palette = m_palette.data();
    // m_paletteWords is rebuilt whenever its size differs from the palette. applyToPalette()
    // clears it after replacing the colours, so the next row rebuilds it from the transformed
    // entries.
    if (m_info.bitsPerSample == 8 && width > 0) {
        // Each entry as four bytes in memory order (the fourth is spare): one store per
        // pixel, whose spare byte the next pixel overwrites; the last pixel bytewise.
        if (m_paletteWords.size() != m_palette.size()) {
            m_paletteWords.resize(m_palette.size());
            for (std::size_t i = 0; i < m_palette.size(); ++i) {
                const std::uint8_t bytes[4] = { m_palette[i].r, m_palette[i].g, m_palette[i].b, 0 };
                std::memcpy(&m_paletteWords[i], bytes, 4);
            }
        }
        const std::uint8_t *in = view.data + view.first;
        const std::uint32_t *words = m_paletteWords.data();
        std::size_t x = 0;
        for (; x + 1 < width; ++x, rgb += 3)
            std::memcpy(rgb, &words[in[x * view.step]], 4);
        const Rgb8 &c = palette[in[x * view.step]];
        rgb[0] = c.r;
        rgb[1] = c.g;
        rgb[2] = c.b;
        return;
    }
    // Other depths are unpacked to one value per pixel in m_raw and then looked up in the palette.
    readRawSamples(view, m_info.bitsPerSample, width, m_raw.data());
    for (std::size_t x = 0; x < width; ++x, rgb += 3) {
        const Rgb8 &c = palette[m_raw[x]];
        rgb[0] = c.r;
        rgb[1] = c.g;
        rgb[2] = c.b;
    }
}

void RowConverter::cmykToRgb(const RawRow &row, std::uint8_t *rgb)
{
    const std::size_t width = m_info.width;
    const std::uint8_t *ink = m_levels.data();
    const SampleView &first = row.samples[0];
    // These are the same shortcuts as for RGB: direct reading, then gathering, then full mapping.
    // The first two apply only when the level map leaves values unchanged.
    if (m_colour.identity() && !m_info.planarSeparate && m_info.samplesPerPixel == 4) {
        ink = first.data; // interleaved 8-bit CMYK is read where it lies
    } else if (m_colour.identity()) {
        interleave(row, 4, m_levels.data());
    } else {
        for (std::size_t c = 0; c < 4; ++c)
            m_colour.map(row.samples[c], width, m_levels.data() + c, 4);
    }
    // The plain formula without a colour profile, exactly as libtiff's RGBA reader applies it:
    // (255 - K) * (255 - C) / 255, from a table indexed by K and C.
    const std::uint8_t *table = m_tables->cmyk.data();
    for (std::size_t x = 0; x < width; ++x, ink += 4, rgb += 3) {
        // For example, C = 0, M = 128, Y = 255, K = 0 give RGB 255, 127, 0.
        const std::uint8_t *black = table + (std::size_t { ink[3] } << 8);
        rgb[0] = black[ink[0]];
        rgb[1] = black[ink[1]];
        rgb[2] = black[ink[2]];
    }
}

void RowConverter::ycbcrToRgb(const RawRow &row, std::uint8_t *rgb)
{
    const std::size_t width = m_info.width;
    std::uint32_t *y = m_raw.data();
    std::uint32_t *cb = y + width;
    std::uint32_t *cr = cb + width;
    // Each channel is unpacked into its own third of m_raw before the pixels are converted one by
    // one.
    readRawSamples(row.samples[0], 8, width, y);
    readRawSamples(row.samples[1], 8, width, cb);
    readRawSamples(row.samples[2], 8, width, cr);
    for (std::size_t x = 0; x < width; ++x) {
        std::uint32_t r = 0;
        std::uint32_t g = 0;
        std::uint32_t b = 0;
        // The coefficients and reference black/white set up in init() are applied here.
        TIFFYCbCrtoRGB(m_tables->ycbcr, y[x], static_cast<std::int32_t>(cb[x]),
            static_cast<std::int32_t>(cr[x]), &r, &g, &b);
        rgb[3 * x] = clampLevel(r);
        rgb[3 * x + 1] = clampLevel(g);
        rgb[3 * x + 2] = clampLevel(b);
    }
}

void RowConverter::readRawLab(const RawRow &row)
{
    const std::size_t width = m_info.width;
    for (std::size_t c = 0; c < 3; ++c)
        readRawSamples(row.samples[c], m_info.bitsPerSample, width, m_raw.data() + c * width);
}

void RowConverter::labToRgb(const RawRow &row, std::uint8_t *rgb)
{
    const std::size_t width = m_info.width;
    const unsigned bits = m_info.bitsPerSample;
    readRawLab(row);
    const std::uint32_t *l = m_raw.data();
    const std::uint32_t *a = l + width;
    const std::uint32_t *b = a + width;
    for (std::size_t px = 0; px < width; ++px) {
        float x = 0;
        float y = 0;
        float z = 0;
        // 8-bit L* runs over 0 to 255 with signed 8-bit a* and b*, as libtiff's integer formula
        // takes them. At 16 bits, L* is scaled to 0 to 100 and a* and b* are in 1/256 units. For
        // example, stored 0xFF00 is −256, which gives −1.0.
        if (bits == 8) {
            TIFFCIELabToXYZ(&m_tables->lab, l[px], static_cast<std::int8_t>(a[px]),
                static_cast<std::int8_t>(b[px]), &x, &y, &z);
        } else {
            labToXyz(m_tables->lab, static_cast<float>(l[px]) * 100.0F / 65535.0F,
                static_cast<float>(static_cast<std::int16_t>(a[px])) / 256.0F,
                static_cast<float>(static_cast<std::int16_t>(b[px])) / 256.0F, x, y, z);
        }
        std::uint32_t r = 0;
        std::uint32_t g = 0;
        std::uint32_t bl = 0;
        TIFFXYZToRGB(&m_tables->lab, x, y, z, &r, &g, &bl);
        rgb[3 * px] = clampLevel(r);
        rgb[3 * px + 1] = clampLevel(g);
        rgb[3 * px + 2] = clampLevel(bl);
    }
}

void RowConverter::toBits(const RawRow &row, std::uint8_t *bits) const
{
    const std::size_t bytes = (std::size_t { m_info.width } + 7) / 8;
    const std::uint8_t *src = row.samples[0].data;
    // The output always has a set bit for white, so the row is copied as is or inverted to match.
    if (m_info.setBitIsWhite()) {
        std::memcpy(bits, src, bytes);
    } else {
        for (std::size_t i = 0; i < bytes; ++i)
            bits[i] = static_cast<std::uint8_t>(~src[i]);
    }
    // Padding bits past the width are cleared. For example, width 10 gives used = 2, and the mask
    // 0xff00 >> 2 keeps the top two bits (0xc0) of the last byte.
    if (const unsigned used = m_info.width % 8; used != 0)
        bits[bytes - 1] = static_cast<std::uint8_t>(bits[bytes - 1] & (0xff00u >> used));
}

void RowConverter::toIndices(const RawRow &row, std::uint8_t *indices)
{
    const std::size_t width = m_info.width;
    // 8-bit indices are read straight from the view. Narrower samples are unpacked into m_raw
    // first and then narrowed to a byte.
    if (m_info.bitsPerSample == 8) {
        const SampleView &view = row.samples[0];
        for (std::size_t x = 0; x < width; ++x)
            indices[x] = view.data[view.first + x * view.step];
        return;
    }
    readRawSamples(row.samples[0], m_info.bitsPerSample, width, m_raw.data());
    for (std::size_t x = 0; x < width; ++x)
        indices[x] = static_cast<std::uint8_t>(m_raw[x]);
}

std::vector<Rgb8> RowConverter::indexColours() const
{
    if (m_info.model == ColourModel::Palette)
        return m_palette;
    // A non-palette page is grey: one colour per sample pattern, 2^bits in all.
    std::vector<Rgb8> colours(std::size_t { 1 } << m_info.bitsPerSample);
    for (std::uint32_t i = 0; i < colours.size(); ++i) {
        std::uint8_t pattern[4] = {};
        // A one-sample row holding pattern i, read back through the grey map.
        std::uint32_t value = i << (32 - m_info.bitsPerSample);
        for (int b = 0; b < 4; ++b)
            pattern[b] = static_cast<std::uint8_t>(value >> (24 - 8 * b));
        std::uint8_t level = 0;
        m_colour.map({ pattern, 0, 1 }, 1, &level, 1);
        colours[i] = { level, level, level };
        // A profile still set here was not folded into the level map, so the grey level is passed
        // through it.
        if (m_profile) {
            std::uint8_t rgb[3];
            m_profile->apply(&level, 1, rgb);
            colours[i] = { rgb[0], rgb[1], rgb[2] };
        }
    }
    return colours;
}

// Also true for a grey page whose profile was folded into the level map, since init() cleared
// m_profile then.
bool RowConverter::greyRows() const
{
    return m_info.model == ColourModel::Grey && m_info.alphaSample < 0 && !m_profile;
}

} // namespace wfc
