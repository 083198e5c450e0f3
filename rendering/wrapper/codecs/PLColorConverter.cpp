// Decoded rows of any layout and colour space turned into 8-bit sRGB R,G,B,A rows.
#include "wrapper/codecs/PLColorConverter.h"

#include <lcms2.h>

#include <cmath>

namespace pelor::sdk::rendering::OCWrapper {
namespace {

// Little CMS profile handles are plain void pointers, so the unique_ptr holds void and relies on
// this deleter.
struct ProfileClose {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfilePtr = std::unique_ptr<void, ProfileClose>;

struct CurveFree {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};

// The sRGB tone curve as an ICC parametric curve of type 4.
cmsToneCurve* NewSRGBCurve() {
    // In order g, a, b, c, d: from d = 0.04045 upwards the result is (a * x + b) to the power g,
    // below it c * x.
    const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

// Chromaticities give only the primaries and the white point, so the sRGB curve is assumed for all
// three channels. Null when the curve or the profile cannot be made.
ProfilePtr ProfileFromChromaticities(const PLChromaticities& c) {
    const cmsCIExyY white = {c.whiteX, c.whiteY, 1.0};
    const cmsCIExyYTRIPLE primaries = {
        {c.redX, c.redY, 1.0}, {c.greenX, c.greenY, 1.0}, {c.blueX, c.blueY, 1.0}};
    // The profile keeps its own copies of the curve, so this one can be freed on return.
    std::unique_ptr<cmsToneCurve, CurveFree> curve(NewSRGBCurve());
    if (!curve) {
        return nullptr;
    }
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    return ProfilePtr(cmsCreateRGBProfile(&white, &primaries, curves));
}

// The two arrays must list the values in the same order. The tolerance absorbs rounding in files:
// a white x of 0.3140 is 0.0013 off and passes, a red x of 0.68 is 0.04 off and does not.
bool NearSRGBChromaticities(const PLChromaticities& c) {
    const double expected[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    const double actual[8] = {c.redX,  c.redY,  c.greenX, c.greenY,
                              c.blueX, c.blueY, c.whiteX, c.whiteY};
    for (int i = 0; i < 8; ++i) {
        if (std::fabs(expected[i] - actual[i]) > 0.002) {
            return false;
        }
    }
    return true;
}

// Compares what the profiles do rather than their bytes or names, so differently written sRGB
// profiles match. A profile that lacks a colorant or curve tag, such as one built on lookup tables
// alone, does not match. The tags belong to their profiles and must not be freed here.
bool SameProfileShape(cmsHPROFILE profile, cmsHPROFILE reference) {
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                          cmsSigBlueColorantTag};
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int i = 0; i < 3; ++i) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorants[i]));
        const auto* ref = static_cast<const cmsCIEXYZ*>(cmsReadTag(reference, colorants[i]));
        if (xyz == nullptr || ref == nullptr || std::fabs(xyz->X - ref->X) > 0.002 ||
            std::fabs(xyz->Y - ref->Y) > 0.002 || std::fabs(xyz->Z - ref->Z) > 0.002) {
            return false;
        }
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[i]));
        const auto* refCurve = static_cast<const cmsToneCurve*>(cmsReadTag(reference, curves[i]));
        if (curve == nullptr || refCurve == nullptr) {
            return false;
        }
        // Samples ten points from 0.05 to about 0.95, since the same curve can be stored as a
        // formula or as a table. The limit of 0.004 is about one step of 8 bits.
        for (double v = 0.05; v < 1.0; v += 0.1) {
            if (std::fabs(cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(v)) -
                          cmsEvalToneCurveFloat(refCurve, static_cast<cmsFloat32Number>(v))) >
                0.004) {
                return false;
            }
        }
    }
    return true;
}

// The format must describe the decoded bytes exactly. Alpha counts as an extra channel that the
// transform steps over, and the reversed CMYK format takes inks stored as 255 minus their amount.
cmsUInt32Number LcmsInputFormat(PLPixelLayout layout) {
    switch (layout) {
        case PLPixelLayout::Gray:
            return TYPE_GRAY_8;
        case PLPixelLayout::GrayAlpha:
            return TYPE_GRAYA_8;
        case PLPixelLayout::RGB:
            return TYPE_RGB_8;
        case PLPixelLayout::RGBA:
            return TYPE_RGBA_8;
        case PLPixelLayout::CMYK:
            return TYPE_CMYK_8;
        case PLPixelLayout::InvertedCMYK:
            return TYPE_CMYK_8_REV;
    }
    return TYPE_RGB_8;
}

cmsColorSpaceSignature LayoutSpace(PLPixelLayout layout) {
    switch (layout) {
        case PLPixelLayout::Gray:
        case PLPixelLayout::GrayAlpha:
            return cmsSigGrayData;
        case PLPixelLayout::CMYK:
        case PLPixelLayout::InvertedCMYK:
            return cmsSigCmykData;
        default:
            return cmsSigRgbData;
    }
}

}  // namespace

struct PLColorConverter::Transform {
    // The handle stays null when the transform could not be created.
    ~Transform() {
        if (handle != nullptr) {
            cmsDeleteTransform(handle);
        }
    }
    cmsHTRANSFORM handle = nullptr;
};

// A false answer costs only speed for a usable RGB profile: its pixels then go through a transform
// instead of being copied.
bool PLIsSRGBProfile(const std::vector<uint8_t>& profile) {
    ProfilePtr parsed(
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    if (!parsed || cmsGetColorSpace(parsed.get()) != cmsSigRgbData) {
        return false;
    }
    ProfilePtr srgb(cmsCreate_sRGBProfile());
    return srgb && SameProfileShape(parsed.get(), srgb.get());
}

// A profile takes precedence over chromaticities, even when it turns out to be unusable. No
// transform is made for sRGB input, and any failure on the way leaves m_Transform empty, so ToRGBA
// falls back to its plain formulas.
PLColorConverter::PLColorConverter(const PLImageHeader& header) : m_Layout(header.layout) {
    const bool rgb = header.layout == PLPixelLayout::RGB || header.layout == PLPixelLayout::RGBA;
    ProfilePtr source;
    if (!header.iccProfile.empty()) {
        if (!PLIsSRGBProfile(header.iccProfile)) {
            source.reset(cmsOpenProfileFromMem(
                header.iccProfile.data(), static_cast<cmsUInt32Number>(header.iccProfile.size())));
            // A profile for another kind of colour, such as an RGB one in a grey file, cannot read
            // these pixels and is dropped.
            if (source && cmsGetColorSpace(source.get()) != LayoutSpace(header.layout)) {
                source.reset();
            }
        }
    } else if (header.chromaticities && rgb && !NearSRGBChromaticities(*header.chromaticities)) {
        source = ProfileFromChromaticities(*header.chromaticities);
    }
    if (source) {
        ProfilePtr srgb(cmsCreate_sRGBProfile());
        auto transform = std::make_unique<Transform>();
        if (srgb) {
            // The output has no alpha, which ToRGBA adds. The transform does not need the profiles
            // once it exists, so both may close at the end of this block.
            transform->handle = cmsCreateTransform(source.get(), LcmsInputFormat(header.layout),
                                                   srgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
        }
        if (transform->handle != nullptr) {
            m_Transform = std::move(transform);
        }
    }
    m_IsSRGB = rgb && !m_Transform;
}

PLColorConverter::~PLColorConverter() = default;

// The output needs width * 4 bytes and must not overlap the input. m_Scratch is reused between
// rows, so one converter must not serve two threads at once.
void PLColorConverter::ToRGBA(const uint8_t* in, uint8_t* out, uint64_t width) {
    const int channels = PLPixelLayoutChannels(m_Layout);
    const bool alpha = PLPixelLayoutHasAlpha(m_Layout);
    if (m_Transform) {
        // The transform writes 3 bytes a pixel and the output takes 4, so the colours pass through
        // a buffer and alpha comes straight from the input, where it is the last channel.
        m_Scratch.resize(width * 3);
        cmsDoTransform(m_Transform->handle, in, m_Scratch.data(),
                       static_cast<cmsUInt32Number>(width));
        const uint8_t* rgb = m_Scratch.data();
        for (uint64_t x = 0; x < width; ++x, rgb += 3, out += 4, in += channels) {
            out[0] = rgb[0];
            out[1] = rgb[1];
            out[2] = rgb[2];
            out[3] = alpha ? in[channels - 1] : 255;
        }
        return;
    }
    switch (m_Layout) {
        case PLPixelLayout::Gray:
        case PLPixelLayout::GrayAlpha:
            for (uint64_t x = 0; x < width; ++x, out += 4, in += channels) {
                out[0] = out[1] = out[2] = in[0];
                out[3] = alpha ? in[1] : 255;
            }
            break;
        case PLPixelLayout::RGB:
        case PLPixelLayout::RGBA:
            for (uint64_t x = 0; x < width; ++x, out += 4, in += channels) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = alpha ? in[3] : 255;
            }
            break;
        case PLPixelLayout::CMYK:
        case PLPixelLayout::InvertedCMYK: {
            // Each colour is what its ink and the black ink leave of the white paper.
            const bool inverted = m_Layout == PLPixelLayout::InvertedCMYK;
            for (uint64_t x = 0; x < width; ++x, out += 4, in += 4) {
                // Both forms are brought to what the ink leaves: inverted files store that
                // already. With cyan 51 and black 51 out of 255, both leave 204, and (204 * 204 +
                // 127) / 255 gives a red of 163; the 127 rounds to nearest.
                const unsigned k = inverted ? in[3] : 255u - in[3];
                for (int c = 0; c < 3; ++c) {
                    const unsigned left = inverted ? in[c] : 255u - in[c];
                    out[c] = static_cast<uint8_t>((left * k + 127) / 255);
                }
                out[3] = 255;
            }
            break;
        }
    }
}

}  // namespace pelor::sdk::rendering::OCWrapper
