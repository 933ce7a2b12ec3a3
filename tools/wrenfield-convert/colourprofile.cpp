// SPDX-License-Identifier: MIT
#include "colourprofile.h"

#include "colourtable.h"
#include "lutprofile.h"
#include "matrixprofile.h"

#include <lcms2.h>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace wfc {

namespace {

// Little CMS's messages for one preparation: it reports through a handler, never on stderr
// and never by aborting, and we keep the first message as the reason.
struct LcmsMessages
{
    std::mutex mutex; // either of the threads that fill a grid may call the handler
    std::string first;
};

void collectMessage(cmsContext context, cmsUInt32Number, const char *text)
{
    auto *messages = static_cast<LcmsMessages *>(cmsGetContextUserData(context));
    const std::lock_guard lock(messages->mutex);
    if (messages->first.empty() && text)
        messages->first = text;
}

struct ContextDeleter
{
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct ProfileDeleter
{
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter
{
    void operator()(void *transform) const { cmsDeleteTransform(transform); }
};
using Context = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextDeleter>;
using Profile = std::unique_ptr<void, ProfileDeleter>;
using Transform = std::unique_ptr<void, TransformDeleter>;

constexpr cmsUInt32Number Intent = INTENT_RELATIVE_COLORIMETRIC;
// Exact evaluation: the tables are our optimisation; no cache, so two threads may share one.
constexpr cmsUInt32Number ExactFlags
    = cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;

const char *spaceName(ProfileSpace space)
{
    switch (space) {
    case ProfileSpace::Grey:
        return "grey";
    case ProfileSpace::Rgb:
        return "RGB";
    case ProfileSpace::Cmyk:
        return "CMYK";
    case ProfileSpace::Lab:
        return "L*a*b*";
    case ProfileSpace::None:
        break;
    }
    return "unmanaged";
}

cmsColorSpaceSignature signatureOf(ProfileSpace space)
{
    switch (space) {
    case ProfileSpace::Grey:
        return cmsSigGrayData;
    case ProfileSpace::Rgb:
        return cmsSigRgbData;
    case ProfileSpace::Cmyk:
        return cmsSigCmykData;
    case ProfileSpace::Lab:
        return cmsSigLabData;
    case ProfileSpace::None:
        break;
    }
    return cmsSigXYZData;
}

// A colour space signature as the profile spells it ("RGB ", "CMYK", "6CLR"), printable.
std::string signatureText(std::uint32_t signature)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<char>((signature >> shift) & 0xff);
        text += c >= 0x20 && c < 0x7f ? c : '?';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

ProfileOutcome ignored(std::string reason)
{
    return { ProfileOutcome::Result::Ignored, std::move(reason) };
}

// The raw bytes of a tag (Little CMS follows a tag that shares another's data); empty when
// the profile has none.
std::vector<std::uint8_t> rawTag(cmsHPROFILE profile, cmsTagSignature signature)
{
    const cmsUInt32Number size = cmsReadRawTag(profile, signature, nullptr, 0);
    std::vector<std::uint8_t> bytes(size);
    if (size == 0 || cmsReadRawTag(profile, signature, bytes.data(), size) != size)
        return {};
    return bytes;
}

cmsUInt32Number inputFormat(ProfileSpace space, unsigned bits)
{
    const bool wide = bits > 8;
    switch (space) {
    case ProfileSpace::Grey:
        return wide ? TYPE_GRAY_16 : TYPE_GRAY_8;
    case ProfileSpace::Cmyk:
        return TYPE_CMYK_16;
    case ProfileSpace::Lab:
        return TYPE_Lab_16;
    default:
        return TYPE_RGB_16;
    }
}

// Grey whose black is not 0 (black-point compensation has work to do): the colour of every
// level, straight from Little CMS (its own optimised transform is exact enough here).
bool buildGrey(cmsContext context, cmsHPROFILE profile, unsigned bits, ColourTable &table)
{
    const Profile srgb(cmsCreate_sRGBProfileTHR(context));
    if (!srgb)
        return false;
    const Transform transform(cmsCreateTransformTHR(context, profile, inputFormat(ProfileSpace::Grey, bits),
        srgb.get(), TYPE_RGB_8, Intent, cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE));
    if (!transform)
        return false;
    const std::size_t levels = std::size_t { 1 } << bits;
    std::vector<Rgb8> colours(levels);
    if (bits > 8) {
        std::vector<std::uint16_t> grey(levels);
        for (std::size_t i = 0; i < levels; ++i)
            grey[i] = static_cast<std::uint16_t>(i);
        cmsDoTransform(transform.get(), grey.data(), colours.data(), static_cast<cmsUInt32Number>(levels));
    } else {
        std::vector<std::uint8_t> grey(levels);
        for (std::size_t i = 0; i < levels; ++i)
            grey[i] = static_cast<std::uint8_t>(i);
        cmsDoTransform(transform.get(), grey.data(), colours.data(), static_cast<cmsUInt32Number>(levels));
    }
    table = ColourTable::grey(bits, std::move(colours));
    return true;
}

// Everything Little CMS needs while a page converts: a grid's transform computes its nodes as
// pixels reach them. Members are destroyed in reverse order, the context last but for the
// messages its handler writes to.
struct Lcms
{
    LcmsMessages messages;
    Context context;
    Profile profile;
    Transform transform;
};

// Any other profile (CMYK, L*a*b*, RGB with tables): sRGB at the nodes of a grid over the
// samples, from Little CMS's exact (unoptimised) transform, node by node as the page needs
// them. Its grid has as many points as Little CMS's own, which (and so tificc) interpolates.
bool buildGrid(const std::shared_ptr<Lcms> &lcms, ProfileSpace space, unsigned bits, ColourTable &table)
{
    const int channels = space == ProfileSpace::Cmyk ? 4 : 3;
    const int points = channels == 4 ? ColourTable::GridPoints4 : ColourTable::GridPoints3;
    const Profile srgb(cmsCreate_sRGBProfileTHR(lcms->context.get()));
    if (!srgb)
        return false;
    lcms->transform.reset(cmsCreateTransformTHR(lcms->context.get(), lcms->profile.get(),
        inputFormat(space, 16), srgb.get(), TYPE_RGB_16, Intent, ExactFlags));
    if (!lcms->transform)
        return false;
    table = ColourTable::grid(
        bits, channels, points, [lcms](const std::uint16_t *in, std::size_t count, std::uint16_t *out) {
            cmsDoTransform(lcms->transform.get(), in, out, static_cast<cmsUInt32Number>(count));
        });
    return true;
}

} // namespace

ProfileOutcome prepareColourTable(
    IccProfileBytes bytes, ProfileSpace space, unsigned bits, ColourTable &table)
{
    table = ColourTable();
    if (space == ProfileSpace::None || bytes.empty())
        return { ProfileOutcome::Result::AlreadySrgb, {} };
    if (bytes.size > MaxIccProfileBytes)
        return ignored("it has " + std::to_string(bytes.size) + " bytes, more than the limit of "
            + std::to_string(MaxIccProfileBytes >> 20) + " MiB");
    const auto lcms = std::make_shared<Lcms>();
    lcms->context.reset(cmsCreateContext(nullptr, &lcms->messages));
    if (!lcms->context)
        return ignored("cannot start Little CMS");
    cmsContext context = lcms->context.get();
    cmsSetLogErrorHandlerTHR(context, collectMessage);
    const auto withMessage = [&](std::string what) {
        const std::string &message = lcms->messages.first;
        return ignored(message.empty() ? what : what + " (" + message + ")");
    };
    lcms->profile.reset(cmsOpenProfileFromMemTHR(context, bytes.data, bytes.size));
    cmsHPROFILE profile = lcms->profile.get();
    if (!profile)
        return withMessage("Little CMS cannot read it");
    // Any four bytes of the header: kept as a number, for an enum may not hold values it lacks.
    const auto signature = static_cast<std::uint32_t>(cmsGetColorSpace(profile));
    if (signature != static_cast<std::uint32_t>(signatureOf(space)))
        return ignored(
            "it is for " + signatureText(signature) + " colours, the page has " + spaceName(space) + " ones");
    // Matrix-shapers, nearly every RGB and grey profile, and the press profiles of CMYK pages
    // are read from their tags; only what they cannot say (other tables, a black that is not
    // 0) takes Little CMS's transforms.
    const bool grey = space == ProfileSpace::Grey;
    const RawTagReader tags
        = [profile](std::uint32_t tag) { return rawTag(profile, static_cast<cmsTagSignature>(tag)); };
    if ((grey || space == ProfileSpace::Rgb) && cmsIsMatrixShaper(profile)
        && !cmsIsCLUT(profile, Intent, LCMS_USED_AS_INPUT)) {
        if (MatrixProfile::isSrgbEquivalent(tags, grey))
            return { ProfileOutcome::Result::AlreadySrgb, {} };
        if (MatrixProfile::build(tags, grey, bits, table))
            return { ProfileOutcome::Result::Applied, {} };
    }
    if (space == ProfileSpace::Cmyk
        && LutProfile::build(tags, static_cast<std::uint32_t>(cmsGetDeviceClass(profile)),
            static_cast<std::uint32_t>(cmsGetPCS(profile)), bits, table))
        return { ProfileOutcome::Result::Applied, {} };

    const bool built = grey ? buildGrey(context, profile, bits, table) : buildGrid(lcms, space, bits, table);
    if (!built) {
        table = ColourTable();
        return withMessage("Little CMS cannot use it");
    }
    return { ProfileOutcome::Result::Applied, {} };
}

} // namespace wfc
