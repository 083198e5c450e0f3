// Tests of the automatic fix on real photos, measured with plain statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CIBExec.h"
#include "CIBJobCalls.h"
#include "IBPhotoCheck.h"
#include "IBPipelineTestUtil.h"

// The automatic fix on real photos through the engine's processing object, measured with plain
// statistics. Before/after JPEGs go to artifacts/autofix/.
namespace {

namespace pc = ib_photo_check;

using Edit = std::function<void(uint8_t* rgb)>;

struct Result {
    CIBImageRAW8_0 before;  // the working image without the fix
    CIBImageRAW8_0 after;
    // Stays -1 unless the pass with the fix gets through Exec, so a value that was read can be
    // told from one that was never set.
    int lutSpace = -1;
};

// Runs the photo (edited per pixel) through the processing object at short side 480, once
// without and once with the fix.
void RunFix(const std::string& photo, const std::string& name, const Edit& edit, Result& r,
            CIBImageBase::colorSpace_t space = CIBImageBase::CS_SRGB,
            const std::function<void(CIBParam&)>& setUp = nullptr,
            const std::function<void(IBScriptedDetector&)>& faces = nullptr,
            const std::function<void(CIBParamPrv&)>& inspect = nullptr) {
    IBScriptedDetector detector;  // no faces unless given
    if (faces) faces(detector);
    CIBImageRAW8_0 source(space);
    ASSERT_TRUE(pc::Load8(photo, source));
    for (int y = 0; y < source.GetHeight(); ++y) {
        uint8_t* row = source.RowPtr(y);
        for (int x = 0; x < source.GetWidth(); ++x) {
            // Pixels are visited once each, row by row and left to right, before either pass runs.
            // The back-lit test relies on this order to work out coordinates, since the edit gets
            // only a pointer.
            if (edit) edit(row + 3 * x);
        }
    }
    // Both passes start from the same edited source but with a new parameter object and a new
    // processing object, so the run without the fix leaves no state in them for the run with it.
    for (int pass = 0; pass < 2; ++pass) {
        CIBParam param;
        param.handle = CIB_ParamInit(&param);
        CIB cib;
        cib.Init();
        cib.SetCIBShortSize(480);
        ASSERT_TRUE(cib.SetImage(param, source)) << cib.GetErrorCode();
        int w = 0, h = 0;
        cib.GetOutputImageSize(w, h);
        CIBImageRAW8_0& out = pass == 0 ? r.before : r.after;
        out.SetColorSpace(space);
        out.Create(w, h);
        if (pass == 1) {
            // The hook runs between SetImage and the request for the fix, so what it writes, such
            // as customRendered, is in place before the fix is turned on.
            if (setUp) setUp(param);
            ASSERT_TRUE(CIB_AutoImageFixOn(&param, false, true, true, -1));
        }
        ASSERT_TRUE(cib.Exec(param, out)) << cib.GetErrorCode();
        if (pass == 1) r.lutSpace = param.handle->lutA.GetColorSpace();
        // param lives only for this pass, so its private state has to be inspected here, after
        // Exec has filled it.
        if (pass == 1 && inspect) inspect(*param.handle);
    }
    EXPECT_TRUE(pc::WriteJpeg(pc::AreaArtifactPath("autofix", name, "before"), r.before));
    EXPECT_TRUE(pc::WriteJpeg(pc::AreaArtifactPath("autofix", name, "after"), r.after));
}

bool SameBytes(const CIBImageRAW8_0& a, const CIBImageRAW8_0& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
    for (int y = 0; y < a.GetHeight(); ++y) {
        // Only the 3 x width sample bytes of a row are compared; whatever may follow them in
        // memory doesn't count.
        if (std::memcmp(a.RowPtr(y), b.RowPtr(y), 3 * a.GetWidth()) != 0) return false;
    }
    return true;
}

auto All() {
    return [](int, int) { return true; };
}

TEST(CIBAutoFixPhoto, DarkenedPhotoIsBrightened) {
    Result r;
    RunFix(
        "astronaut.png", "astronaut-dark",
        [](uint8_t* p) {
            // The product is cut, not rounded: 101 becomes 40.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] * 0.4);
        },
        r);
    const double before = pc::MeasureSet(r.before, All()).luma;
    const double after = pc::MeasureSet(r.after, All()).luma;
    RecordProperty("luma_before", std::to_string(before));
    RecordProperty("luma_after", std::to_string(after));
    std::printf("astronaut at 40 %%: mean luma %.2f -> %.2f\n", before, after);
    EXPECT_GE(after - before, 10.0);
}

TEST(CIBAutoFixPhoto, WarmCastIsReducedOnNeutralHighlights) {
    // plain is run only for its unedited working image, from which the neutral pixels are picked.
    // Both runs use the same photo size, so a position means the same spot in either result.
    Result plain, cast;
    RunFix("coffee.png", "coffee", nullptr, plain);
    RunFix(
        "coffee.png", "coffee-warm",
        [](uint8_t* p) {
            // Red can pass 255 (240 x 1.1 = 264) and must be capped before the cast to a byte;
            // blue only falls.
            p[0] = static_cast<uint8_t>(std::min(255.0, p[0] * 1.1));
            p[2] = static_cast<uint8_t>(p[2] * 0.8);
        },
        cast);
    // bright, near-neutral pixels of the original photo
    const CIBImageRAW8_0& o = plain.before;
    auto neutral = [&](int x, int y) {
        int rgb[3];
        pc::Rgb8(o, x, y, rgb);
        const double l = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
        const double cb = -0.168736 * rgb[0] - 0.331264 * rgb[1] + 0.5 * rgb[2];
        const double cr = 0.5 * rgb[0] - 0.418688 * rgb[1] - 0.081312 * rgb[2];
        // Worked example: (200, 195, 190) has luma 195.9 and chroma 4.4, so it is in the set. The
        // cast turns it into (220, 195, 152) with chroma 30.3, which is why the set can't be
        // chosen on the edited photo.
        return l > 150 && std::sqrt(cb * cb + cr * cr) < 12;
    };
    const pc::SetMeasures before = pc::MeasureSet(cast.before, neutral);
    const pc::SetMeasures after = pc::MeasureSet(cast.after, neutral);
    std::printf("coffee with a warm cast: %ld neutral highlight pixels, mean chroma %.2f -> %.2f\n",
                before.count, before.chroma, after.chroma);
    // Stops the test if the set is so small that a few pixels would decide the mean.
    ASSERT_GT(before.count, 1000);
    EXPECT_LT(after.chroma, before.chroma);
}

TEST(CIBAutoFixPhoto, GreyPhotoIsUnchanged) {
    Result r;
    RunFix(
        "astronaut.png", "astronaut-grey",
        [](uint8_t* p) {
            // The weights add up to 256, so white stays 255 after the shift; (200, 100, 50) gives
            // 31850 >> 8 = 124. The grey is worked out before any channel is overwritten.
            const uint8_t g = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8);
            p[0] = p[1] = p[2] = g;
        },
        r);
    EXPECT_TRUE(SameBytes(r.before, r.after));
}

TEST(CIBAutoFixPhoto, CustomRenderedPhotoIsLeftWhenAsked) {
    Result r;
    RunFix(
        "astronaut.png", "astronaut-custom",
        [](uint8_t* p) {
            // The same darkening as in DarkenedPhotoIsBrightened, where the fix must raise the
            // luma. An unchanged result here is therefore due to the flag and not to a photo that
            // needs no fix.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] * 0.4);
        },
        r, CIBImageBase::CS_SRGB,
        [](CIBParam& param) { param.handle->exifRecord.customRendered = 1; });
    EXPECT_TRUE(SameBytes(r.before, r.after));
}

TEST(CIBAutoFixPhoto, AdobeRgbPhotoTakesTheAdobeTables) {
    Result r;
    RunFix(
        "coffee.png", "coffee-adobe",
        [](uint8_t* p) {
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] * 0.6);
        },
        r, CIBImageBase::CS_ADOBE_RGB);
    // RunFix reads this from lutA after the fixing run. As the field starts at -1, a run that
    // broke off can't pass.
    EXPECT_EQ(r.lutSpace, 1);
    EXPECT_FALSE(SameBytes(r.before, r.after));
}

// Her face in the 512 x 512 photo.
bool InFace(int x, int y) {
    return x >= 180 && x < 270 && y >= 80 && y < 180;
}

// The dynamic-range correction on a back-lit portrait: the face darkened to 40 % against
// surroundings lifted towards white.
TEST(CIBAutoFixBackLitPhoto, DarkFaceRisesMoreThanItsSurroundings) {
    Result r;
    bool drcRan = false;
    int x = 0, y = 0;
    RunFix(
        "astronaut.png", "astronaut-backlit",
        [&](uint8_t* p) {
            // The edit runs row by row over the 512 x 512 photo.
            for (int c = 0; c < 3; ++c) {
                // The lift moves each channel 40 % of its way to 255, so it can't overflow: 0
                // becomes 102, 100 becomes 162 and 255 stays.
                p[c] = InFace(x, y) ? static_cast<uint8_t>(p[c] * 0.4)
                                    : static_cast<uint8_t>(p[c] + (255 - p[c]) * 0.4);
            }
            // Steps the captured position on after each pixel; the wrap at 512 must equal the
            // photo's width or the face rectangle would drift from row to row.
            if (++x == 512) x = 0, ++y;
        },
        r, CIBImageBase::CS_SRGB, nullptr,
        // the face image is 640 x 640: 1.25 times the photo
        [](IBScriptedDetector& d) { d.Add(240, 120, 85, 45); },
        [&](CIBParamPrv& prv) {
            EXPECT_NE(prv.drcWeight, 0);
            EXPECT_TRUE(prv.lutB.IsFilled());
            EXPECT_GT(prv.drcMask.GetWidth(), 0);
            EXPECT_EQ(prv.drcMaskArg.producedWidth, prv.drcMask.GetWidth());
            // A failed EXPECT in this hook doesn't stop the test, so the outcome is carried out to
            // the ASSERT below. It also stays false if RunFix returns before reaching the hook.
            drcRan = prv.drcWeight != 0 && prv.lutB.IsFilled() && prv.drcMask.GetWidth() > 0;
        });
    // Exactly 512 full rows were counted, which confirms the size that the edit assumed.
    ASSERT_EQ(y, 512);
    ASSERT_TRUE(drcRan);
    const CIBImageRAW8_0& before = r.before;
    const CIBImageRAW8_0& after = r.after;
    // Converts photo coordinates to the working image: at a width of 480 the scale is 0.9375, and
    // column 195 falls at 182.8.
    const double scale = before.GetWidth() / 512.0;
    // The face's inner part and everything well away from it.
    auto face = [&](int x, int y) {
        // Lies 15 photo pixels inside InFace on each side, so the edge of the darkened area
        // doesn't enter the mean.
        return x >= 195 * scale && x < 255 * scale && y >= 95 * scale && y < 165 * scale;
    };
    auto away = [&](int x, int y) {
        // Starts 40 photo pixels to the left and right of the face and 50 below it. The strip
        // directly above the face belongs to neither set.
        return x < 140 * scale || x >= 310 * scale || y >= 230 * scale;
    };
    const double faceBefore = pc::MeasureSet(before, face).luma;
    const double faceAfter = pc::MeasureSet(after, face).luma;
    const double restBefore = pc::MeasureSet(before, away).luma;
    const double restAfter = pc::MeasureSet(after, away).luma;
    std::printf("back-lit astronaut: face luma %.2f -> %.2f, surroundings %.2f -> %.2f\n",
                faceBefore, faceAfter, restBefore, restAfter);
    RecordProperty("face_luma_before", std::to_string(faceBefore));
    RecordProperty("face_luma_after", std::to_string(faceAfter));
    RecordProperty("rest_luma_before", std::to_string(restBefore));
    RecordProperty("rest_luma_after", std::to_string(restAfter));
    // The comparison alone would also hold if both areas got darker and the face less so; the next
    // check demands a real rise.
    EXPECT_GT(faceAfter - faceBefore, restAfter - restBefore);
    EXPECT_GT(faceAfter - faceBefore, 5.0);
}

}  // namespace
