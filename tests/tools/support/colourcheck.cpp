// SPDX-License-Identifier: MIT
#include "colourcheck.h"

#include "scratchdir.h"

#include <algorithm>
#include <cmath>
#include <lcms2.h>
#include <memory>
#include <tiffio.h>

namespace wfctest {

namespace {

// Little CMS handles are plain void pointers, so these deleters let unique_ptr close profiles and
// delete transforms on every return path.
struct ProfileCloser
{
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter
{
    void operator()(void *transform) const { cmsDeleteTransform(transform); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

Profile open(const std::string &bytes)
{
    // Parses a profile from bytes; callers test the resulting pointer for null before using it.
    return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

std::string save(cmsHPROFILE profile)
{
    // The first call, with no buffer, only reports the size; the second fills a string of exactly
    // that size.
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}

cmsUInt32Number format(int channels, unsigned bits)
{
    // Samples wider than 8 bits use 2 bytes per channel. 1 channel means grey, 4 CMYK, and any
    // other count is taken as RGB: (4, 16) gives 2-byte CMYK.
    const cmsUInt32Number bytes = bits > 8 ? 2 : 1;
    switch (channels) {
    case 1:
        return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(bytes);
    case 4:
        return COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(bytes);
    default:
        return COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | BYTES_SH(bytes);
    }
}

int channelsOf(cmsHPROFILE profile)
{
    return static_cast<int>(cmsChannelsOf(cmsGetColorSpace(profile)));
}

} // namespace

std::string installedProfile(const std::string &path)
{
    return readFile(path);
}

std::string srgbProfile()
{
    const Profile srgb(cmsCreate_sRGBProfile());
    return save(srgb.get());
}

std::string labProfile()
{
    const Profile lab(cmsCreateLab4Profile(nullptr));
    return save(lab.get());
}

std::string greyProfile(double gamma)
{
    cmsToneCurve *curve = cmsBuildGamma(nullptr, gamma);
    const Profile grey(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return save(grey.get());
}

namespace {

// Samples Adobe RGB into the table: RGB in, L*a*b* (ICC's 16-bit encoding) out.
int sampleAdobe(const cmsUInt16Number in[], cmsUInt16Number out[], void *transform)
{
    cmsDoTransform(transform, in, out, 1);
    return 1;
}

} // namespace

std::string rgbTableProfile(const std::string &adobeRgb)
{
    const Profile adobe = open(adobeRgb);
    const Profile lab(cmsCreateLab4Profile(nullptr));
    // This unoptimised transform to 16-bit L*a*b* is handed to sampleAdobe as its cargo for every
    // grid node.
    const Transform toLab(cmsCreateTransform(
        adobe.get(), TYPE_RGB_16, lab.get(), TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE));
    const Profile table(cmsCreateProfilePlaceholder(nullptr));
    cmsSetProfileVersion(table.get(), 4.3);
    cmsSetDeviceClass(table.get(), cmsSigInputClass);
    cmsSetColorSpace(table.get(), cmsSigRgbData);
    cmsSetPCS(table.get(), cmsSigLabData);
    cmsPipeline *pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    // 9 points on each of 3 axes give 729 nodes, each filled by passing its RGB through toLab.
    cmsStage *grid = cmsStageAllocCLut16bit(nullptr, 9, 3, 3, nullptr);
    cmsStageSampleCLut16bit(grid, sampleAdobe, toLab.get(), 0);
    // Version 4's lutAToB type has curves on both sides of the table: identities here.
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, grid);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    // The table goes in as A2B0, with a D50 media white point, before the profile is saved to
    // bytes.
    cmsWriteTag(table.get(), cmsSigAToB0Tag, pipeline);
    cmsWriteTag(table.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(pipeline);
    return save(table.get());
}

namespace {

// Linear light of an ink mix as R, G, B: each ink takes its third of the spectrum, black all
// of it, and paper and the darkest ink leave a floor.
void inkLight(const double cmyk[4], double rgb[3])
{
    // All inks at 0 give 0.02 + 0.98 = 1 (white); full black gives 0.02, whose Y maps to L* about
    // 15, the black that is not 0.
    for (int c = 0; c < 3; ++c)
        rgb[c] = 0.02 + 0.98 * std::pow((1 - cmyk[c]) * (1 - cmyk[3]), 2.2);
}

// sRGB's colorants (D50): linear light to XYZ.
void xyzOf(const double rgb[3], cmsCIEXYZ &xyz)
{
    // The rows sum to the D50 white: rgb (1, 1, 1) gives X 0.9642, Y 1.0, Z 0.8249.
    xyz.X = 0.436041 * rgb[0] + 0.385113 * rgb[1] + 0.143046 * rgb[2];
    xyz.Y = 0.222485 * rgb[0] + 0.716905 * rgb[1] + 0.060610 * rgb[2];
    xyz.Z = 0.013920 * rgb[0] + 0.097067 * rgb[1] + 0.713913 * rgb[2];
}

int sampleInks(const cmsUInt16Number in[], cmsUInt16Number out[], void *)
{
    // Grid inputs arrive as 0 to 65535 per ink and are scaled to 0 to 1.
    const double cmyk[4] = { in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, in[3] / 65535.0 };
    double rgb[3];
    inkLight(cmyk, rgb);
    cmsCIEXYZ xyz;
    xyzOf(rgb, xyz);
    cmsCIELab lab;
    // With no white point given the conversion uses D50, and the result is stored in the version 2
    // Lab encoding that this version 2 profile's tables use.
    cmsXYZ2Lab(nullptr, &lab, &xyz);
    cmsFloat2LabEncodedV2(out, &lab);
    return 1;
}

// The way back, only good enough for its black: grey ink up to 75% each.
int sampleBack(const cmsUInt16Number in[], cmsUInt16Number out[], void *)
{
    cmsCIELab lab;
    cmsLabEncoded2FloatV2(&lab, in);
    // Only lightness matters: L* 0 gives 0.75 * 65535 = 49151 on each of the four inks (300% in
    // total), L* 100 none, L* 50 gives 24576.
    const auto ink = static_cast<cmsUInt16Number>(std::lround((1 - lab.L / 100) * 0.75 * 65535));
    std::fill(out, out + 4, ink);
    return 1;
}

// A v2 table in the profile's form: identity curves, a grid of 9 points a side sampled from
// `sample`, identity curves again.
cmsPipeline *gridPipeline(cmsUInt32Number inputs, cmsUInt32Number outputs, cmsSAMPLER16 sample)
{
    // The cargo is null because both samplers ignore it; with 4 inputs the grid has 9^4 = 6561
    // nodes.
    cmsPipeline *pipeline = cmsPipelineAlloc(nullptr, inputs, outputs);
    cmsStage *grid = cmsStageAllocCLut16bit(nullptr, 9, inputs, outputs, nullptr);
    cmsStageSampleCLut16bit(grid, sample, nullptr, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, inputs, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, grid);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, outputs, nullptr));
    return pipeline;
}

} // namespace

std::string cmykTableProfile(bool printer)
{
    const Profile profile(cmsCreateProfilePlaceholder(nullptr));
    // The version is set before any tag is written, so the tables are stored in version 2 form.
    cmsSetProfileVersion(profile.get(), 2.1);
    cmsSetDeviceClass(profile.get(), printer ? cmsSigOutputClass : cmsSigInputClass);
    cmsSetColorSpace(profile.get(), cmsSigCmykData);
    cmsSetPCS(profile.get(), cmsSigLabData);
    cmsPipeline *toLab = gridPipeline(4, 3, sampleInks);
    // The same forward table serves A2B0 and A2B1, so the perceptual and colorimetric intents
    // agree.
    cmsWriteTag(profile.get(), cmsSigAToB0Tag, toLab);
    cmsWriteTag(profile.get(), cmsSigAToB1Tag, toLab);
    cmsPipelineFree(toLab);
    // Only the printer's profile gets a way back from L*a*b* to ink.
    if (printer) {
        cmsPipeline *back = gridPipeline(3, 4, sampleBack);
        cmsWriteTag(profile.get(), cmsSigBToA0Tag, back);
        cmsPipelineFree(back);
    }
    cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
    return save(profile.get());
}

SampleFunction ProfiledPage::function() const
{
    // The lambda captures this, so the page must outlive the returned function. Sample s of pixel
    // (x, y) sits at (y * width + x) * channels + s: width 10, 4 channels and (2, 1, 3) give 51.
    return [this](std::uint32_t x, std::uint32_t y, int s) {
        return std::uint64_t { samples[(std::size_t { y } * width + x) * static_cast<std::size_t>(channels)
            + static_cast<std::size_t>(s)] };
    };
}

TiffSpec ProfiledPage::spec(const std::string &profile) const
{
    TiffSpec s;
    s.width = width;
    s.height = height;
    s.bitsPerSample = static_cast<std::uint16_t>(bits);
    s.samplesPerPixel = static_cast<std::uint16_t>(channels);
    // A photometric set on the page wins; otherwise 1 channel is min-is-black, 4 separated (CMYK)
    // and any other count RGB.
    s.photometric = photometric ? photometric
        : channels == 1         ? PHOTOMETRIC_MINISBLACK
        : channels == 4         ? PHOTOMETRIC_SEPARATED
                                : PHOTOMETRIC_RGB;
    // Strips are a fixed 16 rows; bits and channels are narrowed to the spec's 16-bit fields.
    s.rowsPerStrip = 16;
    s.iccProfile = profile;
    return s;
}

ProfiledPage toProfile(const RgbImage &picture, const std::string &profile, unsigned bits)
{
    const Profile target = open(profile);
    const Profile srgb(cmsCreate_sRGBProfile());
    // Channels follow the target profile's colour space, or 0 when it fails to parse; such a page,
    // or one whose transform fails, comes back with no samples.
    ProfiledPage page { picture.width, picture.height, target ? channelsOf(target.get()) : 0, bits, {}, 0 };
    if (!target)
        return page;
    const Transform transform(cmsCreateTransform(srgb.get(), TYPE_RGB_8, target.get(),
        format(page.channels, bits), INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION));
    if (!transform)
        return page;
    const std::size_t pixels = std::size_t { picture.width } * picture.height;
    page.samples.resize(pixels * static_cast<std::size_t>(page.channels));
    // At 16 bits the transform writes 2-byte samples straight into the vector. At 8 bits it writes
    // one byte per sample, so the output goes to a byte buffer first and is then widened into
    // samples.
    if (bits > 8) {
        cmsDoTransform(
            transform.get(), picture.rgb.data(), page.samples.data(), static_cast<cmsUInt32Number>(pixels));
    } else {
        std::vector<std::uint8_t> bytes(page.samples.size());
        cmsDoTransform(
            transform.get(), picture.rgb.data(), bytes.data(), static_cast<cmsUInt32Number>(pixels));
        std::copy(bytes.begin(), bytes.end(), page.samples.begin());
    }
    return page;
}

RgbImage fromProfile(const ProfiledPage &page, const std::string &profile, bool asTificc)
{
    const Profile source = open(profile);
    const Profile srgb(cmsCreate_sRGBProfile());
    // An unreadable profile or a failed transform gives an empty picture, width and height 0.
    if (!source)
        return {};
    // Input is always read as 16-bit samples, so 8-bit pages are scaled up first; without asTificc
    // the transform is kept unoptimised.
    const Transform transform(cmsCreateTransform(source.get(), format(page.channels, 16), srgb.get(),
        TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
        cmsFLAGS_BLACKPOINTCOMPENSATION | (asTificc ? 0 : cmsFLAGS_NOOPTIMIZE)));
    if (!transform)
        return {};
    std::vector<std::uint16_t> wide = page.samples;
    if (page.bits <= 8) {
        // Multiplying by 257 maps 0 to 0 and 255 to 65535 exactly.
        for (std::uint16_t &v : wide)
            v = static_cast<std::uint16_t>(v * 257);
    }
    RgbImage picture { page.width, page.height,
        std::vector<std::uint8_t>(std::size_t { page.width } * page.height * 3) };
    cmsDoTransform(transform.get(), wide.data(), picture.rgb.data(), page.width * page.height);
    return picture;
}

namespace {

// The CIEDE2000 difference of every pixel; empty when the sizes differ.
std::vector<double> differences(const RgbImage &a, const RgbImage &b)
{
    if (a.width != b.width || a.height != b.height)
        return {};
    const Profile srgb(cmsCreate_sRGBProfile());
    const Profile lab(cmsCreateLab4Profile(nullptr));
    const Transform toLab(
        cmsCreateTransform(srgb.get(), TYPE_RGB_8, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0));
    const std::size_t pixels = std::size_t { a.width } * a.height;
    std::vector<cmsCIELab> labA(pixels);
    std::vector<cmsCIELab> labB(pixels);
    cmsDoTransform(toLab.get(), a.rgb.data(), labA.data(), static_cast<cmsUInt32Number>(pixels));
    cmsDoTransform(toLab.get(), b.rgb.data(), labB.data(), static_cast<cmsUInt32Number>(pixels));
    std::vector<double> out(pixels);
    for (std::size_t i = 0; i < pixels; ++i)
        out[i] = cmsCIE2000DeltaE(&labA[i], &labB[i], 1, 1, 1);
    return out;
}

} // namespace

ProfiledPage toLab(const RgbImage &picture, unsigned bits)
{
    const Profile srgb(cmsCreate_sRGBProfile());
    const Profile lab(cmsCreateLab4Profile(nullptr));
    const Transform toLab(cmsCreateTransform(
        srgb.get(), TYPE_RGB_8, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE));
    const std::size_t pixels = std::size_t { picture.width } * picture.height;
    std::vector<cmsCIELab> colours(pixels);
    cmsDoTransform(toLab.get(), picture.rgb.data(), colours.data(), static_cast<cmsUInt32Number>(pixels));
    ProfiledPage page { picture.width, picture.height, 3, bits, std::vector<std::uint16_t>(pixels * 3),
        PHOTOMETRIC_CIELAB };
    // L* 0 to 100 spans the whole sample range: L* 100 gives 255 at 8 bits and 65535 at 16. a* and
    // b* are kept signed, as two's complement in the sample width.
    const double lightness = bits > 8 ? 65535.0 / 100.0 : 255.0 / 100.0;
    const double chroma = bits > 8 ? 256.0 : 1.0;
    const std::uint32_t mask = bits > 8 ? 0xffff : 0xff;
    for (std::size_t i = 0; i < pixels; ++i) {
        const auto signedSample = [&](double v) {
            // Negative values wrap through the mask: a* = -3.2 gives -3, stored as 253 at 8 bits;
            // at 16 bits -3.2 * 256 = -819.2 rounds to -819, stored as 64717.
            return static_cast<std::uint16_t>(static_cast<std::uint32_t>(std::lround(v * chroma)) & mask);
        };
        page.samples[3 * i] = static_cast<std::uint16_t>(std::lround(colours[i].L * lightness));
        page.samples[3 * i + 1] = signedSample(colours[i].a);
        page.samples[3 * i + 2] = signedSample(colours[i].b);
    }
    return page;
}

ColourError deltaE2000(const RgbImage &a, const RgbImage &b, const std::vector<bool> *only)
{
    const std::vector<double> all = differences(a, b);
    if (all.empty())
        return { 1000, 1000, 0 };
    std::vector<double> chosen;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // `only` is indexed by pixel, row by row from the top, and must cover every pixel.
        if (!only || (*only)[i])
            chosen.push_back(all[i]);
    }
    // When the mask selects nothing, every field stays 0.
    if (chosen.empty())
        return {};
    ColourError error;
    error.pixels = chosen.size();
    for (double d : chosen)
        error.mean += d;
    error.mean /= static_cast<double>(chosen.size());
    std::sort(chosen.begin(), chosen.end());
    // The 99th percentile is the sorted value at index size * 99 / 100: 1000 pixels give index
    // 990, and 50 pixels give 49, the largest.
    error.p99 = chosen[chosen.size() * 99 / 100];
    return error;
}

std::vector<bool> within(const RgbImage &a, const RgbImage &b, double limit)
{
    std::vector<bool> out;
    // Pictures of different sizes give no differences, and so an empty vector.
    for (double d : differences(a, b))
        out.push_back(d <= limit);
    return out;
}

} // namespace wfctest
