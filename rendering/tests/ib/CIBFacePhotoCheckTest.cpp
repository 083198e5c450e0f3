// Tests of the face operations on a real portrait.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Function/CFaceColorAverage.h"
#include "Function/CIBBackLight.h"
#include "Function/CIBFaceSharpness.h"
#include "Function/CIBSmartSkin.h"
#include "Function/UsmTable.h"
#include "IBFaceTestUtil.h"
#include "IBPhotoCheck.h"
#include "Image/CIBArray.h"
#include "Image/IBMemory.h"

// The face operations on a real portrait, its face built from the eyes and the mouth.
namespace {

using Image = CIBImageRAW8_8;
namespace pc = ib_photo_check;

// Uses EXPECT because gtest's ASSERT macros return from the function and can't stand in a
// constructor, so a failed load is reported but the test body still runs. The eyes and mouth must
// be set before IBFacePosition_PartsToFacePosition, and the face goes into the array only after
// that call.
struct Portrait {
    Image photo;
    CIBFacePosition face;
    CIBFaceArray faces;
    Portrait() {
        EXPECT_TRUE(pc::Load("astronaut.png", photo));
        face.firstEye = {204, 100};
        face.secondEye = {246, 102};
        face.mouth = {224, 146};
        EXPECT_EQ(IBFacePosition_PartsToFacePosition(&face), IBRESULT_OK);
        faces.InsertAt(0, face);
    }
    // The corners' extent (180..268, 78..166) around its middle (224, 122), reaching the
    // 84-pixel edges.
    static bool InBox(int x, int y) { return x >= 140 && x < 308 && y >= 38 && y < 206; }
};

TEST(CIBFacePhotoCheck, SmartSkinSmoothsTheSkinAndNothingOutsideTheFace) {
    Portrait p;
    ASSERT_TRUE(IBQuadrangle_IsValid(&p.face, p.photo.GetWidth(), p.photo.GetHeight(), nullptr));
    CIBImageY8 mask;
    mask.Create(p.photo.GetWidth(), p.photo.GetHeight());
    mask.Clear();
    const CFaceColorAverage model(&p.photo, &p.face);
    SetFaceMask(&p.photo, &p.face, &model, mask, false);
    // Counts a pixel as skin only above about half of the mask's 255 maximum, which leaves the
    // weakly weighted ones out of both variance means.
    const pc::PixelSet skin = [&](int x, int y) { return mask.RowPtr(y)[x] > 128; };

    // Two copies go into the call so that p.photo stays untouched as the reference for the
    // comparisons below.
    Image scratch, out;
    IBCopyImage(p.photo, scratch);
    IBCopyImage(p.photo, out);
    CIBSmartSkin::SmartSkin(&scratch, &out, &p.faces, 10);
    const double before = pc::MeanLocalVariance(p.photo, skin);
    const double after = pc::MeanLocalVariance(out, skin);
    EXPECT_GT(before, 0);
    // The variance must fall by at least a third: from 90 it may be 60 at most.
    EXPECT_LE(after, before * 2 / 3) << before << " -> " << after;
    EXPECT_EQ(pc::ChangedOutside(p.photo, out, Portrait::InBox), 0);
}

TEST(CIBFacePhotoCheck, FaceSharpnessSharpensInsideTheEllipseOnly) {
    Portrait p;
    UsmTable table{};
    CIBFaceSharpness::CIBMakeUnSharpMask(&p.photo, &p.faces, 10, table);
    ASSERT_TRUE(table.usable);
    const int w = p.photo.GetWidth();
    // The mask made from a face array covers the whole image, so it is indexed by the photo's
    // width with no x or y offset.
    const pc::PixelSet ellipse = [&](int x, int y) { return table.mask[y * w + x] != 0; };
    Image scratch, out;
    IBCopyImage(p.photo, scratch);
    IBCopyImage(p.photo, out);
    CIBFaceSharpness::CIBFaceSharpnessCorrect(&scratch, &out, &table);
    const double before = pc::MeanAbsLaplacian(p.photo, ellipse);
    const double after = pc::MeanAbsLaplacian(out, ellipse);
    EXPECT_GT(after, before * 1.05) << before << " -> " << after;
    EXPECT_EQ(pc::ChangedOutside(p.photo, out, ellipse), 0);
    // The caller owns the mask. The ellipse predicate reads it, so it is freed only after the last
    // use of that predicate.
    IBFree(table.mask);
}

TEST(CIBFacePhotoCheck, BacklightLiftsADarkFaceMoreThanTheHighlights) {
    Portrait p;
    const int w = p.photo.GetWidth(), h = p.photo.GetHeight();
    const pc::PixelSet face = [](int x, int y) {
        return x >= 180 && x < 268 && y >= 78 && y < 166;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!face(x, y)) continue;
            uint16_t* px = p.photo.RowPtr(y) + 3 * x;
            // Multiplies before dividing, since 4 / 10 alone would be 0 in integers: 1000 becomes
            // 400. The product is an int, so even 65535 * 4 doesn't overflow.
            for (int c = 0; c < 3; ++c) px[c] = static_cast<uint16_t>(px[c] * 4 / 10);
        }
    }
    // The brightest 5 % of the background.
    std::vector<double> lumas;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!face(x, y)) lumas.push_back(pc::Luma(p.photo, x, y));
        }
    }
    std::sort(lumas.begin(), lumas.end());
    // With 1000 background pixels this takes index 950, leaving 50 values from there up; ties with
    // the cut can add more pixels.
    const double cut = lumas[lumas.size() * 95 / 100];
    // Judges brightness on the darkened photo, which isn't changed from here on, so both means
    // below cover the same pixels.
    const pc::PixelSet bright = [&](int x, int y) {
        return !face(x, y) && pc::Luma(p.photo, x, y) >= cut;
    };

    int average = 0, subject = 0;
    CIBBackLight::CIBGetAverageLuminance(&p.photo, &p.faces, average, subject);
    ASSERT_GT(subject, 0);
    // The case needs a face darker than the average; otherwise the curve would not be tested on a
    // backlit subject.
    ASSERT_LT(subject, average);
    CIBArray<unsigned short, 256> curve;
    CIBBackLight::CIBMakeBLCGammaCurve(average, subject, &curve, 5);
    Image out;
    IBCopyImage(p.photo, out);
    CIBBackLight::CIBCorrectBackLight(&out, &out, &curve);
    const double faceRise = pc::MeanLuma(out, face) - pc::MeanLuma(p.photo, face);
    const double brightRise = pc::MeanLuma(out, bright) - pc::MeanLuma(p.photo, bright);
    EXPECT_GE(faceRise, 20) << average << " " << subject;
    // If the face rises by 30, the highlights must rise by less than 10; a fall also passes.
    EXPECT_LT(brightRise, faceRise / 3) << faceRise << " " << brightRise;
}

}  // namespace
