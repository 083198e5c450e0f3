// Tests of CIBStageOperations.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "CIBStageOperations.h"
#include "Function/RGBTuneParam.h"
#include "Function/UsmTable.h"
#include "IBTestUtil.h"

// The engine's own operations, as they stand until each is written: they refuse what their
// arguments must not be (code 3) and otherwise leave the destination a copy of the source.
namespace {

using Image = CIBImageRAW8_8;

// A 40 x 30 source and destination for one call. The destination starts cleared, so an operation
// that merely returns without writing cannot pass for one that copies.
struct Pair {
    Pair() {
        src.Create(40, 30);
        for (int y = 0; y < 30; ++y) {
            uint16_t* p = src.RowPtr(y);
            // The ramp ends at 3599 * 13 = 46787, below the 16-bit limit, so no two samples are
            // equal and a shifted or uniform destination cannot match.
            for (int i = 0; i < 120; ++i) p[i] = static_cast<uint16_t>((y * 120 + i) * 13);
        }
        dst.Create(40, 30);
        dst.Clear();
    }
    bool Same() const {
        for (int y = 0; y < 30; ++y) {
            for (int i = 0; i < 120; ++i) {
                if (src.RowPtr(y)[i] != dst.RowPtr(y)[i]) return false;
            }
        }
        return true;
    }
    // Both images get their colour space here, before the constructor body creates their pixels.
    Image src{CIBImageBase::CS_SRGB};
    Image dst{CIBImageBase::CS_SRGB};
};

TEST(CIBStageOperations, ArgumentChecksAndPassThrough) {
    const CIBStageOperations& op = CIBStageOperations::Default();
    CIBParam param;
    param.handle = CIB_ParamInit(&param);
    // All rows share this one parameter block by reference, so what a row sets in it stays set for
    // the rows after it.
    CIBParamPrv& prv = *param.handle;
    struct Row {
        const char* what;
        // Wrapping each call in a function of the image pair lets operations with different
        // signatures share one table; nothing runs until the loop at the end.
        std::function<void(Pair&)> call;
        int code;  // 0: passes the image through
    };
    const std::vector<Row> rows = {
        {"soft focus level 0", [&](Pair& p) { op.softFocus(&p.src, &p.dst, 0); }, 3},
        {"pinhole level 11", [&](Pair& p) { op.pinhole(&p.src, &p.dst, 11, p.dst); }, 3},
        {"fish-eye centre past the right edge",
         [&](Pair& p) {
             // The columns run from 0 to 39, so x = 40 is the first one outside while y = 10 is
             // valid.
             CIBPoint c{40, 10};
             op.fishEye(&p.src, &p.dst, 1, c);
         },
         3},
        {"miniature band below the image", [&](Pair& p) { op.miniature(&p.src, &p.dst, 30, 1, 0); },
         3},
        {"miniature level 4", [&](Pair& p) { op.miniature(&p.src, &p.dst, 5, 4, 0); }, 3},
        {"background blur without a mask",
         [&](Pair& p) {
             // The mask is declared but never created, so it has no pixels.
             CIBImageY8 mask;
             op.backgroundBlur(&p.src, &p.dst, 3, mask);
         },
         3},
        {"background blur level 11",
         [&](Pair& p) {
             CIBImageY8 mask;
             // This mask has pixels, so the row tests the level and not the absent mask of the row
             // before.
             mask.Create(4, 3);
             op.backgroundBlur(&p.src, &p.dst, 11, mask);
         },
         3},
        {"red-eye correction of 5001 rectangles",
         [&](Pair& p) {
             // No rectangle is added to the list; only the separate count argument claims 5001.
             op.redEyeAutoCorrect(&p.src, &p.dst, &prv.redEyeRects, 5001, &prv.redEyeParam, 2);
         },
         3},
        {"manual red eye past the image",
         [&](Pair& p) {
             // The right edge 41 passes the width 40, and the other sides lie inside.
             CIBRect r{30, 5, 41, 10};
             op.manualRedEye(&p.src, &p.dst, &r, 1);
         },
         3},
        {"manual red eye of an inverted empty rectangle",
         [&](Pair& p) {
             // Both corners lie inside the image, so the refusal has to come from the zero width
             // (39 to 39) or the reversed height (29 to 0), not from a bounds check.
             CIBRect r{39, 29, 39, 0};
             op.manualRedEye(&p.src, &p.dst, &r, 3);
         },
         3},
        {"dust circle over the top edge",
         [&](Pair& p) {
             // The centre row 3 less the radius 4 gives -1, one row above the image.
             CIBCircle c{20, 3, 4};
             op.dustEraser(&p.src, &p.dst, &c);
         },
         3},
        {"dynamic-range mask without a grey image",
         [&](Pair&) { op.makeMask(nullptr, &prv.drcMask, &prv); }, 3},
        {"automatic fix with a straight table leaves the picture",
         [&](Pair& p) {
             // A straight table maps each level to itself, so the correction runs and still has to
             // give back the source exactly.
             prv.lutA.SetStraightTable();
             op.autoRevivoCorrection(&p.src, &p.dst, &prv);
         },
         0},
        {"face sharpness without a usable mask",
         [&](Pair& p) {
             // The zeroed table has no mask and is not marked usable, which counts as nothing to
             // sharpen and is no error.
             UsmTable t{};
             op.faceSharpnessCorrect(&p.src, &p.dst, &t);
         },
         0},
        {"face sharpness with a mask two pixels past the image",
         [&](Pair& p) {
             uint8_t mask[6] = {};
             UsmTable t{};
             t.mask = mask;
             // The table must be marked usable, or the call would pass the image through as in the
             // row before and never reach the position check.
             t.usable = true;
             t.width = 3;
             t.height = 2;
             // The mask covers x = 39 to 41, while the last column of the image is 39.
             t.x = 39;
             op.faceSharpnessCorrect(&p.src, &p.dst, &t);
         },
         3},
        {"smart skin level 11",
         [&](Pair& p) {
             // The list is empty here too, yet the call must throw: the level is checked before an
             // empty list may end the work.
             CIBFaceArray faces;
             op.smartSkin(&p.src, &p.dst, &faces, 11);
         },
         3},
        {"smart skin without faces",
         [&](Pair& p) {
             CIBFaceArray faces;
             op.smartSkin(&p.src, &p.dst, &faces, 5);
         },
         0},
        {"backlight region one pixel wide",
         [&](Pair& p) {
             // The corners are only one apart in x (5 and 6) but 15 apart in y, so the width alone
             // is at fault.
             CIBFacePosition r;
             r.topLeft = {5, 5};
             r.topRight = {6, 5};
             r.bottomLeft = {5, 20};
             r.bottomRight = {6, 20};
             // The results are never read, because the call is expected to throw.
             int a = 0, b = 0;
             op.averageLuminanceRegion(&p.src, &r, a, b);
         },
         3},
        {"backlight without a curve",
         [&](Pair& p) {
             // An empty curve means no correction, so the picture is copied and not refused.
             CIBArray<unsigned short, 256> empty;
             op.correctBackLight(&p.src, &p.dst, &empty);
         },
         0},
        {"shade-off cancelled by its caller",
         [&](Pair& p) {
             // The callback answers false at its first call, and a cancelled run must still leave
             // the destination equal to the source.
             op.shadeOff(
                 &p.src, &p.dst, 5, [](int, void*) { return false; }, nullptr);
         },
         0},
        {"contrast 101", [&](Pair&) { op.makeLookUpTable(101, 0, prv.adjustCurve); }, 3},
        {"cyan 301", [&](Pair& p) { op.manualCMYD(&p.src, &p.dst, 301, 0, 0, 0, 0, false); }, 3},
        {"tone method 2", [&](Pair& p) { op.manualCMYD(&p.src, &p.dst, 0, 0, 0, 0, 2, false); }, 3},
        {"fine tune with black above middle",
         [&](Pair&) {
             // Black and middle are both 100 in all four entries, so equality is already refused;
             // white at 255 is in order.
             RGBTuneParam t{};
             for (int i = 0; i < 4; ++i) {
                 t.white[i] = 255;
                 t.middle[i] = 100;
                 t.black[i] = 100;
             }
             op.makeRGBToneTBL(prv.toneTableR, prv.toneTableG, prv.toneTableB, &t);
         },
         3},
        {"groundwork level 0", [&](Pair& p) { op.removeGroundwork(&p.src, &p.dst, 0); }, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row gets a fresh pair, so pixels written by one operation cannot make a later row
        // pass.
        Pair p;
        if (r.code != 0) {
            ExpectIBThrow([&] { r.call(p); }, r.code);
        } else {
            // An exception here fails the test as well, so code 0 demands both no refusal and an
            // exact copy.
            r.call(p);
            EXPECT_TRUE(p.Same());
        }
    }
}

}  // namespace
