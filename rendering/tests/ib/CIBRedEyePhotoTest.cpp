// Tests of red eyes painted on a real portrait, found and corrected through the pipeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "CIB.h"
#include "CIBExifCalls.h"
#include "CIBJobCalls.h"
#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "IBPhotoCheck.h"
#include "IBRedEyeTestEye.h"

// Red eyes painted on a real portrait, found and corrected through the engine's pipeline.
namespace {

constexpr int kScale = 3;
constexpr double kPupil = 10.0;
// The two pupils of astronaut.png, scaled to the enlarged photo.
const double kEyes[2][2] = {{204.0 * kScale + 1, 100.0 * kScale + 1},
                            {246.0 * kScale + 1, 102.0 * kScale + 1}};

// The portrait enlarged three times (bilinear) with flash-lit red pupils painted on.
const CIBImageRAW8_0& PaintedPhoto() {
    static CIBImageRAW8_0* photo = [] {
        CIBImageRAW8_8 small;
        EXPECT_TRUE(ib_photo_check::Load("astronaut.png", small));
        const int sw = small.GetWidth(), sh = small.GetHeight();
        auto* out = new CIBImageRAW8_0(CIBImageBase::CS_SRGB);
        out->Create(sw * kScale, sh * kScale);
        for (int y = 0; y < sh * kScale; ++y) {
            const double fy = std::max(0.0, (y + 0.5) / kScale - 0.5);
            const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, sh - 1);
            const double wy = fy - y0;
            uint8_t* row = out->RowPtr(y);
            for (int x = 0; x < sw * kScale; ++x) {
                const double fx = std::max(0.0, (x + 0.5) / kScale - 0.5);
                const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, sw - 1);
                const double wx = fx - x0;
                for (int c = 0; c < 3; ++c) {
                    auto at = [&](int xx, int yy) { return small.RowPtr(yy)[3 * xx + c] / 256.0; };
                    const double v = (at(x0, y0) * (1 - wx) + at(x1, y0) * wx) * (1 - wy) +
                                     (at(x0, y1) * (1 - wx) + at(x1, y1) * wx) * wy;
                    row[3 * x + c] = static_cast<uint8_t>(v + 0.5);
                }
            }
        }
        for (const auto& eye : kEyes) ibredeye_test::PaintRedPupil(*out, eye[0], eye[1], kPupil);
        return out;
    }();
    return *photo;
}

// One run of the full-size render with the jobs that `setup` queues.
struct PhotoRun {
    template <class Setup>
    explicit PhotoRun(Setup&& setup) {
        param.handle = CIB_ParamInit(&param);
        source.SetColorSpace(CIBImageBase::CS_SRGB);
        const CIBImageRAW8_0& photo = PaintedPhoto();
        source.Create(photo.GetWidth(), photo.GetHeight());
        for (int y = 0; y < photo.GetHeight(); ++y) {
            std::copy(photo.RowPtr(y), photo.RowPtr(y) + 3 * photo.GetWidth(), source.RowPtr(y));
        }
        cib.Init();
        cib.SetCIBShortSize(1000);
        EXPECT_TRUE(cib.SetImage(param, source)) << cib.GetErrorCode();
        setup(&param);
        output.SetColorSpace(CIBImageBase::CS_SRGB);
        output.Create(source.GetWidth(), source.GetHeight());
        EXPECT_TRUE(cib.ExecFinal(param, source, output)) << cib.GetErrorCode();
    }
    CIBParam param;
    CIBImageRAW8_0 source;
    CIB cib;
    CIBImageRAW8_0 output;
};

CIBRect Around(const double* eye, double r) {
    return {static_cast<int>(eye[0] - r), static_cast<int>(eye[1] - r),
            static_cast<int>(eye[0] + r) + 1, static_cast<int>(eye[1] + r) + 1};
}

bool Contains(const CIBRect& r, const double* eye) {
    return r.x1 <= eye[0] && eye[0] < r.x2 && r.y1 <= eye[1] && eye[1] < r.y2;
}

// Whether a pixel lies in the correction ellipse of one of the rectangles.
bool InAnEllipse(const std::vector<CIBRect>& rects, int x, int y) {
    for (const CIBRect& r : rects) {
        const int rx = static_cast<int>((r.x2 - r.x1) * 1.5 + 0.5) / 2;
        const int ry = static_cast<int>((r.y2 - r.y1) * 1.5 + 0.5) / 2;
        const double dx = static_cast<double>(x - (r.x1 + r.x2) / 2) / rx;
        const double dy = static_cast<double>(y - (r.y1 + r.y2) / 2) / ry;
        if (dx * dx + dy * dy <= 1.0) return true;
    }
    return false;
}

bool IBPhotoBytesEqual(const CIBImageRAW8_0& a, const CIBImageRAW8_0& b) {
    for (int y = 0; y < a.GetHeight(); ++y) {
        if (!std::equal(a.RowPtr(y), a.RowPtr(y) + 3 * a.GetWidth(), b.RowPtr(y))) return false;
    }
    return true;
}

std::vector<CIBRect> List(CIBClassArray<CIBRect, 256>& list, int count) {
    std::vector<CIBRect> out;
    for (int i = 0; i < count; ++i) out.push_back(list.ElementAt(i));
    return out;
}

// The pupils of `after` keep less than `factor` of their redness, and it differs from `reference`
// only inside the ellipses of the rectangles.
void ExpectCorrected(const char* name, const CIBImageRAW8_0& reference, const CIBImageRAW8_0& after,
                     const std::vector<CIBRect>& rects, double factor) {
    ASSERT_GE(rects.size(), 2u);
    for (const auto& eye : kEyes) {
        EXPECT_TRUE(std::any_of(rects.begin(), rects.end(),
                                [&](const CIBRect& r) { return Contains(r, eye); }))
            << eye[0] << "," << eye[1];
        const CIBRect pupil = Around(eye, kPupil - 1);
        const double before = ib_photo_check::Measure(reference, pupil).redness;
        const double now = ib_photo_check::Measure(after, pupil).redness;
        EXPECT_GT(before, 0.6);
        EXPECT_LT(now, before * factor) << "pupil at " << eye[0];
    }
    long outside = 0;
    for (int y = 0; y < after.GetHeight(); ++y) {
        const uint8_t* a = after.RowPtr(y);
        const uint8_t* b = reference.RowPtr(y);
        for (int x = 0; x < after.GetWidth(); ++x) {
            if ((a[3 * x] != b[3 * x] || a[3 * x + 1] != b[3 * x + 1] ||
                 a[3 * x + 2] != b[3 * x + 2]) &&
                !InAnEllipse(rects, x, y)) {
                ++outside;
            }
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(ib_photo_check::WriteJpeg(ib_photo_check::ArtifactPath(name, "before"), reference));
    EXPECT_TRUE(ib_photo_check::WriteJpeg(ib_photo_check::ArtifactPath(name, "after"), after));
}

// At level 3 the centre of a pupil goes grey and its rim keeps a fifth of its chroma; level 2
// (the automatic fix's) keeps at least a fifth everywhere, so the redness (R - G) / R of a
// saturated pupil falls to about 0.43 and 0.63 of its value.
TEST(CIBRedEyePhoto, TheRedEyeJobFindsAndCorrectsBothPupils) {
    PhotoRun plain([](CIBParam*) {});
    PhotoRun job([](CIBParam* p) { ASSERT_TRUE(CIB_AutoRedeyeRemovalOn(p, 3)); });
    ExpectCorrected("redeye-job", plain.output, job.output,
                    List(job.param.handle->redEyeRects, job.param.handle->redEyeCount), 0.5);
}

TEST(CIBRedEyePhoto, TheAutoFixFindsThePairWhenTheFlashFired) {
    PhotoRun without([](CIBParam* p) {
        CIB_SetExifFlash(p, 1);
        ASSERT_TRUE(CIB_AutoImageFixOn(p, false, false, false, -1));
    });
    PhotoRun with([](CIBParam* p) {
        CIB_SetExifFlash(p, 1);
        ASSERT_TRUE(CIB_AutoImageFixOn(p, true, false, false, -1));
    });
    ExpectCorrected("redeye-autofix", without.output, with.output,
                    List(with.param.handle->aifRedEyeRects, with.param.handle->aifRedEyeCount),
                    0.7);
    // Only the pair is kept.
    EXPECT_EQ(with.param.handle->aifRedEyeCount, 2);

    // With the flash not fired the red-eye step looks for nothing.
    PhotoRun noFlash([](CIBParam* p) {
        CIB_SetExifFlash(p, 0);
        ASSERT_TRUE(CIB_AutoImageFixOn(p, true, false, false, -1));
    });
    EXPECT_EQ(noFlash.param.handle->aifRedEyeCount, 0);
    EXPECT_TRUE(IBPhotoBytesEqual(noFlash.output, without.output));
}

}  // namespace
