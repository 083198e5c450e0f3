// Tests of the correction pipeline's stage order and operations, through spy operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CIBExec.h"
#include "CIBJobCalls.h"
#include "Function/UsmTable.h"
#include "IBPipelineTestUtil.h"
#include "IBTestUtil.h"

namespace {

using F = CIBProcessFlag;
using Image = CIBImageRAW8_8;

// Spy operations: each notes its name (and what it was given) and then runs the engine's own.
std::vector<std::string> g_log;

// Appends to the one log all spies share. Tests that run their own IBPhoto instead of Preview()
// clear it themselves just before the run.
void Note(const std::string& s) {
    g_log.push_back(s);
}
// Spies forward through this default table, not through the one in use, where the same entry would
// call the spy again.
const CIBStageOperations& Own() {
    return CIBStageOperations::Default();
}

// Starts as a copy of the default table, so an operation that gets no spy here, such as sharpness
// or makeUnSharpMask, still runs but leaves no trace. An empty log therefore says nothing about
// those.
CIBStageOperations SpyTable() {
    CIBStageOperations t = Own();
    t.sceneAnalysis = [](CIBImagesRAW8_0* a, CIBImageYCC24* b, CIBParamPrv* p, CIBFaceArray& f) {
        Note("sceneAnalysis");
        Own().sceneAnalysis(a, b, p, f);
    };
    t.sceneClassification = [](CIBParamPrv* p) {
        Note("sceneClassification");
        Own().sceneClassification(p);
    };
    t.sensing = [](CIBImagesRAW8_0* a, CIBImageYCC24* b, CIBParamPrv* p) {
        Note("sensing");
        Own().sensing(a, b, p);
    };
    t.makeParam = [](CIBImagesRAW8_0* a, CIBImageYCC24* b, CIBParamPrv* p) {
        Note("makeParam");
        Own().makeParam(a, b, p);
    };
    t.redEyeAutoDetect = [](CIBImagesRAW8_0* i, CIBStageOperations::RectArray* r, int& n,
                            const CIBFaceArray* f, CIBRedEyeParam* p, bool forAutoFix) {
        // The flag tells the automatic fix's own pass from the red-eye job's. Both names contain
        // "red eyes", which the flash test uses as its filter.
        Note(forAutoFix ? "detect fix red eyes" : "detect red eyes");
        Own().redEyeAutoDetect(i, r, n, f, p, forAutoFix);
    };
    t.redEyeAutoCorrect = [](Image* s, Image* d, CIBStageOperations::RectArray* r, int n,
                             CIBRedEyeParam* p, int level) {
        Note("correct red eyes " + std::to_string(level));
        Own().redEyeAutoCorrect(s, d, r, n, p, level);
    };
    t.autoRevivoCorrection = [](Image* s, Image* d, CIBParamPrv* p) {
        Note("autoRevivo");
        Own().autoRevivoCorrection(s, d, p);
    };
    t.manualRedEye = [](Image* s, Image* d, CIBRect* r, int level) {
        // Notes the rectangle as the pipeline hands it over, after ordering and scaling, so tests
        // can check the mapping itself.
        Note("manualRedEye " + std::to_string(r->x1) + "," + std::to_string(r->y1) + "," +
             std::to_string(r->x2) + "," + std::to_string(r->y2) + " " + std::to_string(level));
        Own().manualRedEye(s, d, r, level);
    };
    t.dustEraser = [](Image* s, Image* d, CIBCircle* c) {
        Note("dust " + std::to_string(c->x) + "," + std::to_string(c->y) + "," +
             std::to_string(c->r));
        Own().dustEraser(s, d, c);
    };
    t.shadeOff = [](Image* s, Image* d, int level, CIBStageOperations::Progress p, void* c) {
        Note("shadeOff " + std::to_string(level));
        Own().shadeOff(s, d, level, p, c);
    };
    t.miniature = [](Image* s, Image* d, int y, int level, int mode) {
        Note("miniature");
        Own().miniature(s, d, y, level, mode);
    };
    t.softFocus = [](Image* s, Image* d, int level) {
        Note("softFocus");
        Own().softFocus(s, d, level);
    };
    t.backgroundBlur = [](Image* s, Image* d, int level, CIBImageY8& m) {
        Note("backgroundBlur");
        Own().backgroundBlur(s, d, level, m);
    };
    t.pinhole = [](Image* s, Image* d, int level, Image& w) {
        Note("pinhole");
        Own().pinhole(s, d, level, w);
    };
    t.fishEye = [](Image* s, Image* d, int level, CIBPoint& c) {
        Note("fishEye");
        Own().fishEye(s, d, level, c);
    };
    t.manualCMYD = [](Image* s, Image* d, int c, int m, int y, int k, int method, bool fix) {
        Note(std::string("cmyd ") + (fix ? "fix" : "nofix"));
        Own().manualCMYD(s, d, c, m, y, k, method, fix);
    };
    return t;
}

// Members are built in declaration order: the spy table must be filled before scope takes it, and
// it outlives scope on the way out. The detector likewise exists before the photo and outlives it.
struct PipelineTest : ::testing::Test {
    PipelineTest() : spies(SpyTable()), scope(spies) { g_log.clear(); }

    // Runs a committed preview and answers what the spies noted.
    std::vector<std::string> Preview() {
        // Cleared first, so the answer covers this run alone and an empty log means that no spied
        // operation ran.
        g_log.clear();
        EXPECT_TRUE(photo.Exec()) << photo.cib.GetErrorCode();
        return g_log;
    }

    CIBStageOperations spies;
    IBScopedOperations scope;
    IBScriptedDetector detector;
    // With the short side at 64, the working image is 85 x 64: 128 * 64 / 96 = 85.3, cut to 85.
    // The mapped coordinates in the tests below follow from this.
    IBPhoto photo{128, 96, 64};
};

using Log = std::vector<std::string>;

TEST_F(PipelineTest, ASecondCommittedPreviewRunsNoStage) {
    // A static can be used in the lambda without a capture. It keeps its value if the test is
    // repeated in one process, hence the reset.
    static int reports = 0;
    reports = 0;
    photo.cib.SetProgressFunction(
        [](int percent, void*) {
            if (percent == 100) ++reports;
            return true;
        },
        nullptr);
    photo.Queue(IBEntry(9, 4));
    // Job 16 starts face detection, which has no spy; its run shows in detector.calls instead of
    // in the log.
    photo.Queue(IBEntry(16, 0, {1}));
    EXPECT_EQ(Preview(), Log({"shadeOff 4"}));
    EXPECT_EQ(detector.calls, 1);
    const auto first = photo.Pixels();
    EXPECT_EQ(Preview(), Log());
    EXPECT_EQ(detector.calls, 1);
    EXPECT_EQ(photo.Pixels(), first);
    // Each run reports its end, whether or not a stage ran; shade-off reports 100 on its own.
    EXPECT_EQ(reports, 3);
}

TEST_F(PipelineTest, UndoRedoAndOffRebuildWhatTheyChange) {
    ASSERT_TRUE(CIB_AdjustImageShadeoffOn(&photo.param, 3));
    EXPECT_EQ(Preview(), Log({"shadeOff 3"}));
    ASSERT_TRUE(CIB_AdjustImageShadeoffOn(&photo.param, 5));
    EXPECT_EQ(Preview(), Log({"shadeOff 5"}));
    // Steps back to the entry with level 3; forward then returns to level 5. Neither call queues a
    // new entry, yet each must make the stage run again.
    CIB_AdjustImageShadeoffJobBack(&photo.param);
    EXPECT_EQ(Preview(), Log({"shadeOff 3"}));
    CIB_AdjustImageShadeoffJobForward(&photo.param);
    EXPECT_EQ(Preview(), Log({"shadeOff 5"}));
    // With the job off there is nothing to apply, so the log stays empty although the preview has
    // changed.
    CIB_AdjustImageShadeoffOff(&photo.param);
    EXPECT_EQ(Preview(), Log());
    EXPECT_EQ(photo.prv().jobManager.getJobFlg()->getFlg(F::JobFlgAdjustLate), 0);
    // Without a level the call takes up the history's current entry again, here level 5.
    CIB_AdjustImageShadeoffOn(&photo.param);
    EXPECT_EQ(Preview(), Log({"shadeOff 5"}));
}

// The correction is left out only when the job's third data value and customRendered are both 1.
// Scene analysis runs even then, and the CMYD step is still told that the fix is on.
TEST_F(PipelineTest, AutomaticFixStandsAsideForSpeciallyRenderedPhotos) {
    struct Row {
        int crFlag;
        int customRendered;
        Log expected;
    };
    const Row rows[] = {
        {1, 1, {"sceneAnalysis", "cmyd fix"}},
        {0,
         1,
         {"sceneAnalysis", "sceneClassification", "sensing", "makeParam", "autoRevivo",
          "cmyd fix"}},
        // An unset value never counts as specially rendered.
        {1,
         -1,
         {"sceneAnalysis", "sceneClassification", "sensing", "makeParam", "autoRevivo",
          "cmyd fix"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.crFlag * 10 + r.customRendered);
        // A new photo for each row, so that no history or cached stage from the row before can
        // hide a step.
        IBPhoto p(128, 96, 64);
        p.prv().exifRecord.customRendered = r.customRendered;
        p.Queue(IBEntry(1, 0, {0, 0, r.crFlag, -1}));
        p.Queue(IBEntry(17, 0, {10, 0, 0, 0, 0}));
        g_log.clear();
        ASSERT_TRUE(p.Exec()) << p.cib.GetErrorCode();
        EXPECT_EQ(g_log, r.expected);
    }
}

// Detection comes before the main correction and the red-eye correction after it. A red-eye job
// replaces the fix's pass instead of adding a second one: its level 3 is used, not the fix's 2.
TEST_F(PipelineTest, TheFixsRedEyePassNeedsAFiredFlashAndNoRedEyeJob) {
    struct Row {
        int flash;
        bool redEyeJob;
        Log expected;
    };
    const Row rows[] = {
        {1, false, {"detect fix red eyes", "autoRevivo", "correct red eyes 2"}},
        // An unset flash value counts as fired.
        {-1, false, {"detect fix red eyes", "autoRevivo", "correct red eyes 2"}},
        {0, false, {"autoRevivo"}},
        {1, true, {"detect red eyes", "autoRevivo", "correct red eyes 3"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flash * 10 + r.redEyeJob);
        IBPhoto p(128, 96, 64);
        p.prv().exifRecord.flash = r.flash;
        ASSERT_TRUE(CIB_AutoImageFixOn(&p.param, true, false, false, -1));
        if (r.redEyeJob) {
            ASSERT_TRUE(CIB_AutoRedeyeRemovalOn(&p.param, 3));
        }
        g_log.clear();
        ASSERT_TRUE(p.Exec()) << p.cib.GetErrorCode();
        // Keeps only the steps under test; the fix also logs its analysis steps, which do not
        // matter here.
        Log seen;
        for (const std::string& s : g_log) {
            if (s.find("red eyes") != std::string::npos || s == "autoRevivo") seen.push_back(s);
        }
        EXPECT_EQ(seen, r.expected);
    }
}

TEST_F(PipelineTest, ManualRedEyeCornersAreNormalisedAndMapped) {
    // Source 128 x 96 at short size 64: the working image is 85 x 64.
    photo.Queue(IBEntry(3, 2, {}, IBRectPosition(90, 60, 30, 12)));
    EXPECT_EQ(Preview(), Log({"manualRedEye 19,8,59,40 2"}));

    // One that collapses at the working size is skipped; one past the source fails the run.
    photo.Queue(IBEntry(3, 1, {}, IBRectPosition(11, 10, 12, 40)));
    EXPECT_EQ(Preview(), Log({"manualRedEye 19,8,59,40 2"}));
    // 129 is one past the source width but maps to 85, the working width itself, so only a check
    // in source units catches it.
    photo.Queue(IBEntry(3, 1, {}, IBRectPosition(10, 10, 129, 40)));
    EXPECT_FALSE(photo.Exec());
    EXPECT_EQ(photo.cib.GetErrorCode(), 3);
}

TEST_F(PipelineTest, EffectsRunInTheirFixedOrderWithTheFishEyeLast) {
    photo.prv().objectMask.Create(8, 8);
    // Queued in an order unlike the expected one: the fish-eye goes in first and must still come
    // out last.
    photo.Queue(IBEntry(22, 1, {64, 48}));
    photo.Queue(IBEntry(26, 2));
    photo.Queue(IBEntry(24, 3));
    photo.Queue(IBEntry(25, 4));
    photo.Queue(IBEntry(23, 1, {40, 0}));
    EXPECT_EQ(Preview(), Log({"miniature", "softFocus", "backgroundBlur", "pinhole", "fishEye"}));
}

TEST_F(PipelineTest, FacesBelowTheThresholdAreDroppedAndKinds8And16SetAside) {
    // The fourth argument is the score and the fifth the kind. A score of 30 is just enough and 29
    // is not; kinds 8 and 16 are set aside despite their 40.
    detector.Add(100, 100, 80, 30);
    detector.Add(300, 100, 80, 29);
    detector.Add(500, 100, 80, 40, 8);
    detector.Add(500, 300, 80, 40, 16);
    photo.Queue(IBEntry(16, 0, {1}));
    Preview();
    CIBParamPrv& prv = photo.prv();
    ASSERT_EQ(prv.faces.GetCount(), 1);
    EXPECT_EQ(prv.faces.ElementAt(0).score, 30);
    ASSERT_EQ(prv.setAsideKinds.GetCount(), 2);
    EXPECT_EQ(prv.setAsideKinds[0], 8);
    EXPECT_EQ(prv.setAsideKinds[1], 16);
    EXPECT_EQ(prv.setAsideFaces.GetCount(), 2);

    // A second detection, with the layout's sensing: every face is kept, and what is set aside
    // is replaced, not listed twice.
    prv.jobManager.Init();
    photo.Queue(IBEntry(16, 0, {1}));
    photo.Queue(IBEntry(27, 0, {1}));
    Preview();
    EXPECT_EQ(detector.calls, 2);
    // Job 27 lifts the score threshold, so the face with 29 stays, but kinds 8 and 16 are still
    // set aside.
    ASSERT_EQ(prv.faces.GetCount(), 2);
    EXPECT_EQ(prv.faces.ElementAt(1).score, 29);
    EXPECT_EQ(prv.faceKinds.GetCount(), 2);
    EXPECT_EQ(prv.setAsideFaces.GetCount(), 2);
    EXPECT_EQ(prv.setAsideKinds.GetCount(), 2);
}

TEST_F(PipelineTest, AFailedRunCountsNoSensingAsDone) {
    photo.Queue(IBEntry(16, 0, {1}));
    photo.Queue(IBEntry(25, 0));  // soft focus level 0: code 3
    EXPECT_FALSE(photo.Exec());
    EXPECT_EQ(photo.cib.GetErrorCode(), 3);
    // Detection did run before soft focus failed, but its sensing bit is not committed, so the
    // next run must detect again.
    EXPECT_EQ(photo.prv().jobManager.getJobFlg()->getFlg(F::JobFlgSensing), 0);
    // The failed run dropped its pending entries: job 16 has to be queued anew, and the level 0
    // entry no longer fails the run.
    photo.Queue(IBEntry(16, 0, {1}));
    Preview();
    EXPECT_EQ(detector.calls, 2);
}

// The radius is the level, held to a sixteenth of the short side. Level 9 becomes 6 in the source
// and 4 at the working size; level 2 scales to 1.3, cut to 1; level 1 to 0.6, cut to 0, which
// erases nothing but is no error.
TEST_F(PipelineTest, DustIsCheckedInSourceUnitsAndErasedAtTheWorkingSize) {
    struct Row {
        int x, y, level;
        bool ok;
        Log expected;
    };
    // Source 128 x 96 (a sixteenth of the short side: 6), working 85 x 64 (4).
    const Row rows[] = {
        {40, 40, 9, true, {"dust 26,26,4"}},  // tested with 6, erased with 4
        {5, 40, 9, false, {}},                // 6 does not fit left of x = 5
        {20, 20, 2, true, {"dust 13,13,1"}},
        {20, 20, 1, true, {}},  // maps to radius 0
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.x);
        IBPhoto p(128, 96, 64);
        p.Queue(IBEntry(11, r.level, {}, IBRectPosition(r.x, r.y, r.x, r.y)));
        g_log.clear();
        EXPECT_EQ(p.Exec(), r.ok);
        EXPECT_EQ(g_log, r.expected);
    }
}

TEST_F(PipelineTest, TheFinalRenderKeepsTheCommittedWords) {
    photo.Queue(IBEntry(16, 0, {1}));
    photo.Queue(IBEntry(9, 2));
    Preview();
    // A copy, not the pointer, since the final render works on the same parameter block and could
    // change the words behind it.
    const CIBProcessFlag before = *photo.prv().jobManager.getJobFlg();
    CIB final;
    final.Init();
    CIBImageRAW8_0 out;
    out.SetColorSpace(CIBImageBase::CS_SRGB);
    out.Create(128, 96);
    g_log.clear();
    ASSERT_TRUE(final.ExecFinal(photo.param, photo.source, out));
    EXPECT_EQ(g_log, Log({"shadeOff 2"}));
    EXPECT_TRUE(*photo.prv().jobManager.getJobFlg() == before);
    // The stages cached at the working size must still count as current after the full-size
    // render.
    EXPECT_EQ(Preview(), Log());
}

// The face-sharpness mask of a final render is made at full size; the next preview makes its own
// instead of applying that one to its smaller slots.
TEST_F(PipelineTest, AFullSizeMaskDoesNotReachTheNextPreview) {
    // Stands in for the engine's mask maker so that a mask exists without any detected face, with
    // its size showing which image it was made for.
    spies.makeUnSharpMask = [](Image* image, const CIBFaceArray*, int, UsmTable& table) {
        // The table owns its mask, so the one from the run before is released before its pointer
        // is overwritten.
        IBFree(table.mask);
        const int64_t bytes = static_cast<int64_t>(image->GetWidth()) * image->GetHeight();
        table.mask = static_cast<uint8_t*>(IBAlloc(static_cast<unsigned long>(bytes)));
        table.size = table.capacity = static_cast<int32_t>(bytes);
        table.width = image->GetWidth();
        table.height = image->GetHeight();
        table.x = table.y = 0;
        table.usable = true;
    };
    CIBParam* p = &photo.param;
    ASSERT_TRUE(CIB_AutoFaceSharpnessOn(p, 4));
    Preview();
    CIB final;
    final.Init();
    CIBImageRAW8_0 out(CIBImageBase::CS_SRGB);
    out.Create(128, 96);
    ASSERT_TRUE(final.ExecFinal(photo.param, photo.source, out)) << final.GetErrorCode();
    // The 128 x 96 mask is gone once the render ends, so no later preview can pick it up.
    EXPECT_EQ(photo.prv().usmTable.mask, nullptr);
    // A new level rebuilds the correction stage, which applies the mask.
    ASSERT_TRUE(CIB_AutoFaceSharpnessOn(p, 6));
    Preview();
    // 85 is the working width; 128 would mean that the final render's mask was reused.
    EXPECT_EQ(photo.prv().usmTable.width, 85);
    // The block's destructor frees the mask (LeakSanitizer checks it).
}

}  // namespace
