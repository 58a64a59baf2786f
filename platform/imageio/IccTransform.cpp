// Colour profiles through Little CMS: embedded RGB profiles to sRGB, and the sRGB profile that
// written files carry.
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Internal.h"

namespace imageio::detail {
namespace {

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

// Little CMS reports through a process-wide handler; without one it prints nothing, which is
// what we want: a failure shows as a null result.
Profile OpenProfile(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > UINT32_MAX) return nullptr;
    return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

bool Close(const cmsCIEXYZ& a, const cmsCIEXYZ& b) {
    constexpr double kTolerance = 0.003;
    return std::fabs(a.X - b.X) < kTolerance && std::fabs(a.Y - b.Y) < kTolerance &&
           std::fabs(a.Z - b.Z) < kTolerance;
}

// A matrix-and-curves profile with sRGB's colorants and tone curves: converting through it
// would only add rounding.
bool LooksLikeSrgb(cmsHPROFILE profile, cmsHPROFILE srgb) {
    const cmsTagSignature colorants[] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                         cmsSigBlueColorantTag};
    for (cmsTagSignature tag : colorants) {
        const auto* mine = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag));
        const auto* theirs = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb, tag));
        if (!mine || !theirs || !Close(*mine, *theirs)) return false;
    }
    const cmsTagSignature curves[] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (cmsTagSignature tag : curves) {
        const auto* mine = static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag));
        const auto* theirs = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, tag));
        if (!mine || !theirs) return false;
        for (int i = 0; i <= 16; ++i) {
            const float x = static_cast<float>(i) / 16.0f;
            if (std::fabs(cmsEvalToneCurveFloat(mine, x) - cmsEvalToneCurveFloat(theirs, x)) >
                0.002f) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

namespace {

// The profile to convert from, or none when converting would leave the pixels as they are.
Profile SourceToConvert(std::span<const uint8_t> bytes, const Profile& srgb) {
    if (bytes.empty()) return Profile(nullptr);
    Profile source = OpenProfile(bytes);
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) return Profile(nullptr);
    if (LooksLikeSrgb(source.get(), srgb.get())) return Profile(nullptr);
    return source;
}

}  // namespace

bool ConvertsToSrgb(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return false;
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) return true;  // cannot tell: the general way decides
    return static_cast<bool>(SourceToConvert(bytes, srgb));
}

ImageError ConvertToSrgb(std::span<const uint8_t> bytes, RgbImage& image) {
    if (bytes.empty() || image.Empty()) return {};
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) throw std::bad_alloc();
    const Profile source = SourceToConvert(bytes, srgb);
    if (!source) return {};
    const Transform transform(
        cmsCreateTransform(source.get(), TYPE_RGB_8, srgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0));
    // A profile Little CMS cannot build a transform from tells nothing reliable.
    if (!transform) return {};
    for (int64_t y = 0; y < image.height; ++y) {
        cmsDoTransform(transform.get(), image.Row(y), image.Row(y),
                       static_cast<cmsUInt32Number>(image.width));
    }
    return {};
}

const std::vector<uint8_t>& SrgbProfile() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        const Profile srgb(cmsCreate_sRGBProfile());
        cmsUInt32Number size = 0;
        if (srgb && cmsSaveProfileToMem(srgb.get(), nullptr, &size) && size > 0) {
            out.resize(size);
            if (!cmsSaveProfileToMem(srgb.get(), out.data(), &size)) out.clear();
        }
        // Little CMS dates the profile now; a fixed date (2000-01-01, big-endian fields) keeps
        // saving the same picture the same bytes. The profile ID stays unset, so nothing else
        // depends on the header.
        constexpr uint8_t kFixedDate[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
        if (out.size() >= 128)
            std::copy(std::begin(kFixedDate), std::end(kFixedDate), out.begin() + 24);
        return out;
    }();
    return bytes;
}

}  // namespace imageio::detail
