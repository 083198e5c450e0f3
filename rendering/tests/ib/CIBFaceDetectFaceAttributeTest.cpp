// Tests of CIBFaceDetectFaceAttribute.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "CIBStageMain.h"
#include "Function/Sensing/CIBFaceDetectFaceAttribute.h"
#include "Function/Sensing/FaceDetectScoreTh.h"
#include "Function/Sensing/RVVFaceDetectScoreTh.h"
#include "IBPipelineTestUtil.h"
#include "IBSetImageMain.h"
#include "IBTestUtil.h"

namespace {

// Keeps the two score thresholds at their defaults around a test.
struct ThresholdGuard {
    // Both thresholds are globals shared with the other tests. The destructor sets them back even
    // when a failed ASSERT leaves the test early.
    ThresholdGuard() { FID_FaceDetectScoreTh = RVV_FaceDetectScoreTh = 30; }
    ~ThresholdGuard() { FID_FaceDetectScoreTh = RVV_FaceDetectScoreTh = 30; }
};

// Fixture that puts a scripted detector behind the bridge. A test fills the script with records,
// lets the bridge detect, and then reads either the faces it appended or the detector's notes: its
// calls, its frees, results still outstanding and the last image and options it was given.
struct BridgeTest : ::testing::Test {
    BridgeTest() {
        // Every word of the framework's defaults distinct, to see what the bridge writes.
        auto* words = reinterpret_cast<int32_t*>(&framework.initOption);
        // The options are walked as 42 words of 4 bytes, 168 bytes in all. With distinct values, a
        // word that was overwritten or moved can be told from one left alone.
        for (int i = 0; i < 42; ++i) words[i] = 1000 + i;
    }

    // The faces the bridge appends for the scripted records.
    std::vector<CIBFaceAttribute> Detect() {
        CIBImagesDIB8_0 image;
        image.Create(64, 48);
        // The bridge is created after the fixture has set the defaults and is used without
        // choosing a mode, so detection runs here with the framework's default options.
        CIBFaceDetectFaceAttribute bridge;
        CIBFaceAttributeArray faces;
        bridge.ZOM_detectFace(&image, &faces);
        std::vector<CIBFaceAttribute> out;
        for (int i = 0; i < faces.GetCount(); ++i) out.push_back(faces.ElementAt(i));
        return out;
    }

    // Only the raw score and the value are set. The point groups stay zero, which is enough for
    // tests that look at scores or at the number of faces.
    static FD_FACEINFO Record(int raw, int value = 0) {
        FD_FACEINFO f{};
        f.rawScore = raw;
        f.value = value;
        return f;
    }

    ThresholdGuard thresholds;
    IBScriptedDetector framework;
};

// Reads one option word by its byte offset, so that a test can check words without naming fields.
// Copying the bytes avoids reading the structure through a pointer of another type.
int32_t Word(const FD_OPTION& o, int offset) {
    int32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const char*>(&o) + offset, sizeof v);
    return v;
}

TEST_F(BridgeTest, OptionsFollowTheSizeAndTheMode) {
    struct Row {
        int w, h;
        const char* mode;
        int scaled, density, refine, skip;
    };
    // (416 x long x 2 / short + 1) / 2: 640 x 480 gives (1109 + 1) / 2; 1000 x 3 gives
    // (277333 + 1) / 2.
    const Row rows[] = {
        {640, 640, "normalMode", 416, 1, 1, 0},     {640, 480, "normalMode", 555, 1, 1, 0},
        {480, 640, "normalMode", 555, 1, 1, 0},     {640, 480, "speedMode", 555, 2, 1, 5},
        {480, 640, "fullSpeedMode", 555, 0, 2, 10}, {1000, 3, "speedMode", 138667, 2, 1, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h) + " " + r.mode);
        CIBImagesDIB8_0 image;
        image.Create(r.w, r.h);
        CIBFaceDetectFaceAttribute bridge;
        // The bridge is itself an FD_OPTION, so this copies its option part as it stands before a
        // mode is set.
        const FD_OPTION before = bridge;
        EXPECT_EQ(std::memcmp(&before, &framework.initOption, sizeof(FD_OPTION)), 0);
        ASSERT_TRUE(bridge.setZOMOption(&image, r.mode));
        // Pairs of byte offset and expected value for the seven words the call may write.
        const std::pair<int, int> written[] = {{4, r.scaled}, {8, 416},        {12, 0},
                                               {48, 31},      {52, r.density}, {68, r.refine},
                                               {72, r.skip}};
        // All 168 bytes are walked, not just the seven written words, so a stray write anywhere in
        // the options fails with its offset.
        for (int offset = 0; offset < 168; offset += 4) {
            int expected = Word(before, offset);
            for (const auto& [o, v] : written) {
                if (o == offset) expected = v;
            }
            EXPECT_EQ(Word(bridge, offset), expected) << "offset " << offset;
        }
    }
}

TEST_F(BridgeTest, AnUnknownModeOrAnUnusableSizeChangesNothing) {
    struct Row {
        int w, h;
        const char* mode;
        const char* printed;
    };
    // Mode names must match exactly, including case and trailing blanks, and a wrong one prints a
    // message. A size of zero or a side of 65536 is refused without printing anything.
    const Row rows[] = {
        {640, 480, "NormalMode", "faceMode_error\n"},
        {640, 480, "normalmode", "faceMode_error\n"},
        {640, 480, "normalMode ", "faceMode_error\n"},
        {640, 480, "", "faceMode_error\n"},
        {640, 480, nullptr, "faceMode_error\n"},
        {0, 0, "normalMode", ""},
        {65536, 1, "normalMode", ""},
        {1, 65536, "speedMode", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h) + " " +
                     (r.mode ? r.mode : "(null)"));
        CIBImagesDIB8_0 image;
        // For the zero row the image is never created, so the bridge receives an empty one.
        if (r.w > 0) image.Create(r.w, r.h);
        CIBFaceDetectFaceAttribute bridge;
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(bridge.setZOMOption(&image, r.mode));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), r.printed);
        EXPECT_EQ(
            std::memcmp(static_cast<FD_OPTION*>(&bridge), &framework.initOption, sizeof(FD_OPTION)),
            0);
        // An empty printed text marks the rows with an unusable size. The rows with a bad mode are
        // left out because their 640 x 480 image could still be detected on.
        if (r.mode != nullptr && r.printed[0] == '\0') {
            // Nor does detection run on such an image.
            framework.script = {Record(200)};
            CIBFaceAttributeArray faces;
            bridge.ZOM_detectFace(&image, &faces);
            EXPECT_EQ(faces.GetCount(), 0);
            EXPECT_EQ(framework.calls, 0);
        }
    }
}

TEST_F(BridgeTest, TheDescriptorDescribesTheBottomUpImage) {
    CIBImagesDIB8_0 image;
    image.Create(5, 3);
    CIBFaceDetectFaceAttribute bridge;
    ASSERT_TRUE(bridge.setZOMOption(&image, "normalMode"));
    CIBFaceAttributeArray faces;
    bridge.ZOM_detectFace(&image, &faces);
    ASSERT_EQ(framework.calls, 1);
    const FD_IMAGE& d = framework.lastImage;
    EXPECT_EQ(d.pixels, image.GetImagePtr());
    EXPECT_EQ(d.width, 5);
    EXPECT_EQ(d.height, 3);
    EXPECT_EQ(d.stride, 16);  // 15 bytes padded to a multiple of 4
    EXPECT_EQ(d.reserved16, 0);
    EXPECT_EQ(d.bottomUp, 1);
    EXPECT_EQ(d.bytesPerPixel, 3);
    // The positions are byte offsets within a pixel: blue comes first, then green, then red.
    EXPECT_EQ(d.redPos, 2);
    EXPECT_EQ(d.greenPos, 1);
    EXPECT_EQ(d.bluePos, 0);
    // The detector must receive the very options that the mode call left in the bridge.
    EXPECT_EQ(
        std::memcmp(&framework.lastOption, static_cast<FD_OPTION*>(&bridge), sizeof(FD_OPTION)), 0);
}

// Copies the points in order into a group. At most four may be passed, since the group has no room
// for more; with fewer, the remaining entries keep their values.
void Group(FD_POS g[4], std::initializer_list<FD_POS> points) {
    int i = 0;
    for (const FD_POS& p : points) g[i++] = p;
}

TEST(PALFDHelpers, CentresUseAnArithmeticShiftAndASignedDivision) {
    struct Row {
        FD_POS group[4];
        int x, y;
    };
    const Row rows[] = {
        {{{10, 4}, {13, 4}, {11, 4}, {12, 5}}, 12, 5},       // (13 + 10 + 1) >> 1, (5 + 4 + 1) >> 1
        {{{-1, -2}, {-3, -8}, {-2, -2}, {-3, -5}}, -2, -5},  // -3 >> 1 is -2, not -1
        {{{-5, 7}, {-4, 7}, {-5, 7}, {-4, 7}}, -4, 7},
        {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 0, 0},
    };
    for (const Row& r : rows) {
        // In the second row y runs from -8 to -2: (-2 - 8 + 1) >> 1 is -9 >> 1 = -5, where a
        // truncating division would give -4.
        const CIBPoint c = PALFDCalcCenterPoint(r.group);
        EXPECT_EQ(c.x, r.x);
        EXPECT_EQ(c.y, r.y);
    }

    // max + min per group: x -10, -4, -6 (sum -20), y 30, 6, 0 (sum 36).
    FD_FACEINFO f{};
    Group(f.firstEye, {{-8, 10}, {-2, 20}, {-5, 15}, {-5, 15}});
    Group(f.secondEye, {{-4, 3}, {0, 3}, {-1, 3}, {-2, 3}});
    Group(f.mouth, {{-6, 0}, {0, 0}, {-3, 0}, {-3, 0}});
    Group(f.all, {{99, 99}, {99, 99}, {99, 99}, {99, 99}});  // not part of the centre
    // The six extremes are summed and 3 is added before the division by 6: -20 + 3 = -17 gives -2,
    // where a shift-like rounding down would give -3.
    const CIBPoint centre = PALFDCalcFaceCenter(f);
    EXPECT_EQ(centre.x, -2);  // -17 / 6 truncates toward zero
    EXPECT_EQ(centre.y, 6);   // 39 / 6

    // Adds the smallest and the largest of four values in any order: -7 + 12 = 5. Four equal
    // values count twice, so -1 gives -2.
    EXPECT_EQ(PALFDCalcMinAddMax(3, -7, 12, 0), 5);
    EXPECT_EQ(PALFDCalcMinAddMax(-1, -1, -1, -1), -2);
}

TEST(PALFDHelpers, ResultChecksTestTheFirstGroupOfEveryFace) {
    // A detection result is a header followed by its records, so the buffer is sized for two faces
    // and the records are reached through FD_FaceInfoAt. The vector owns the memory and must
    // outlive these pointers.
    std::vector<unsigned char> bytes(FD_DetectResultSize(2));
    auto* result = reinterpret_cast<FD_DETECTRESULT*>(bytes.data());
    result->count = 2;
    FD_FACEINFO* a = FD_FaceInfoAt(result, 0);
    FD_FACEINFO* b = FD_FaceInfoAt(result, 1);
    Group(a->all, {{0, 0}, {9, 0}, {0, 7}, {9, 7}});
    Group(b->all, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    Group(b->outline, {{-5, -5}, {-5, -5}, {-5, -5}, {-5, -5}});  // not checked
    EXPECT_TRUE(PALFDCheckFaceDetectResultPerFace(a, 10, 8));
    // The limits are exclusive: a point at x = 9 needs a width of 10, and one at y = 7 needs a
    // height of 8.
    EXPECT_FALSE(PALFDCheckFaceDetectResultPerFace(a, 9, 8));
    EXPECT_FALSE(PALFDCheckFaceDetectResultPerFace(a, 10, 7));
    EXPECT_TRUE(PALFDCheckFaceDetectResult(result, 10, 8));
    // One negative coordinate in the second face rejects the whole result, although the first face
    // still fits.
    b->all[3] = {4, -1};
    EXPECT_FALSE(PALFDCheckFaceDetectResult(result, 10, 8));
}

TEST_F(BridgeTest, RecordsBecomeFaces) {
    FD_FACEINFO f = Record(155, 1234);
    // The corners run top left, bottom left, bottom right, top right, so the right-hand corners of
    // the face come from entries 3 and 2, not 1 and 2.
    Group(f.outline, {{10, 20}, {10, 60}, {50, 60}, {50, 20}});
    // Centre of this group: x = (22 + 18 + 1) >> 1 = 20 and y = (34 + 30 + 1) >> 1 = 32. The eye
    // distance below is measured between two such centres.
    Group(f.firstEye, {{18, 30}, {22, 30}, {18, 34}, {22, 34}});
    Group(f.secondEye, {{38, 27}, {40, 27}, {38, 29}, {40, 29}});
    Group(f.mouth, {{25, 50}, {35, 50}, {25, 54}, {35, 54}});
    f.kind = 4;
    framework.script = {f};
    const auto faces = Detect();
    ASSERT_EQ(faces.size(), 1u);
    const CIBFaceAttribute& a = faces[0];
    EXPECT_EQ(a.topLeft.x, 10);
    EXPECT_EQ(a.topLeft.y, 20);
    EXPECT_EQ(a.topRight.x, 50);  // p3
    EXPECT_EQ(a.topRight.y, 20);
    EXPECT_EQ(a.bottomLeft.x, 10);  // p1
    EXPECT_EQ(a.bottomLeft.y, 60);
    EXPECT_EQ(a.bottomRight.x, 50);  // p2
    EXPECT_EQ(a.bottomRight.y, 60);
    EXPECT_EQ(a.firstEye.x, 20);
    EXPECT_EQ(a.firstEye.y, 32);
    EXPECT_EQ(a.secondEye.x, 39);  // (40 + 38 + 1) >> 1
    EXPECT_EQ(a.secondEye.y, 28);
    EXPECT_EQ(a.mouth.x, 30);
    EXPECT_EQ(a.mouth.y, 52);
    // 2 x sqrt(19^2 + 4^2) = 38.83, rounded.
    EXPECT_EQ(a.eyeDistance2, 39);
    // x: (40 + 78 + 60 + 3) / 6 = 30; y: (64 + 56 + 104 + 3) / 6 = 37.
    EXPECT_EQ(a.faceCenter.x, 30);
    EXPECT_EQ(a.faceCenter.y, 37);
    EXPECT_EQ(a.score, 30);
    EXPECT_EQ(a.kind, 4);
    EXPECT_EQ(a.detectorValue, 1234);
    // Detection leaves the three attributes at -1.
    EXPECT_EQ(a.attrFirst, -1);
    EXPECT_EQ(a.attrSecond, -1);
    EXPECT_EQ(a.attrThird, -1);
    // The result is handed back exactly once, after the faces were copied out of it.
    EXPECT_EQ(framework.frees, 1);
    EXPECT_EQ(framework.outstanding, 0);
}

TEST_F(BridgeTest, RawScoresReachTheEngineScaleAtTheThresholdOfTheCall) {
    struct Row {
        int raw, threshold, score;
    };
    // raw -> (raw x 16448250 + 2^21) >> 22 (0..1000) -> x threshold / 607.84, halves away
    // from zero. 255 -> 1000 -> 49.35; 155 -> 608 -> 30.008; 1 -> 4 -> 0.197. Outside 0..255 the
    // raw score is limited first: 300 would wrap to 153 and score 8.
    const Row rows[] = {
        {255, 30, 49}, {155, 30, 30}, {0, 30, 0},    {1, 30, 0},    {300, 30, 49},
        {-5, 30, 0},   {255, 60, 99}, {155, 60, 60}, {155, 15, 15}, {200, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("raw " + std::to_string(r.raw) + " at " + std::to_string(r.threshold));
        // The threshold is changed between calls within one test, so a value remembered from an
        // earlier call would give wrong scores.
        FID_FaceDetectScoreTh = r.threshold;
        framework.script = {Record(r.raw)};
        const auto faces = Detect();
        ASSERT_EQ(faces.size(), 1u);
        // A raw score of 155 lands on the threshold itself: 608 x 60 / 607.84 = 60.02, which
        // rounds to 60. A threshold of 0 makes any score 0.
        EXPECT_EQ(faces[0].score, r.score);
    }
}

TEST_F(BridgeTest, FacesSortByScoreEyeDistanceAndCentre) {
    // Each record's value names it. Eye distance and centre come from the groups.
    auto face = [](int raw, int value, int eyeGap, int cx, int cy) {
        FD_FACEINFO f = Record(raw, value);
        // Both eyes sit at the same height, eyeGap to either side of cx, so the face centre comes
        // out at (cx, cy). For cx 40 and gap 10: (60 + 100 + 80 + 3) / 6 = 40.
        Group(f.firstEye,
              {{cx - eyeGap, cy}, {cx - eyeGap, cy}, {cx - eyeGap, cy}, {cx - eyeGap, cy}});
        Group(f.secondEye,
              {{cx + eyeGap, cy}, {cx + eyeGap, cy}, {cx + eyeGap, cy}, {cx + eyeGap, cy}});
        Group(f.mouth, {{cx, cy}, {cx, cy}, {cx, cy}, {cx, cy}});
        return f;
    };
    // The records are listed in the reverse of the expected order, so leaving them unsorted fails.
    framework.script = {
        face(150, 6, 10, 50, 50),  // lowest score
        face(200, 5, 10, 60, 50),  // same score, eyes and y as 4, further right
        face(200, 4, 10, 40, 60),  // same as 3 but lower
        face(200, 3, 10, 40, 50), face(200, 2, 20, 90, 90),  // wider eyes
        face(250, 1, 5, 90, 90),                             // best score
    };
    const auto faces = Detect();
    ASSERT_EQ(faces.size(), 6u);
    // Higher scores come first, then wider eyes, then the smaller centre x, and then the smaller
    // y. Face 4 at (40, 60) precedes face 5 at (60, 50) although it lies lower, so x is decided
    // before y.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(faces[static_cast<size_t>(i)].detectorValue, i + 1);
}

TEST_F(BridgeTest, AFailureAppendsNothingAndFreesNothing) {
    // The script still holds a record, which shows that the negative answer alone keeps faces from
    // being appended. No result was handed out, so there is nothing to free.
    framework.answer = -1;
    framework.script = {Record(200)};
    EXPECT_TRUE(Detect().empty());
    EXPECT_EQ(framework.calls, 1);
    EXPECT_EQ(framework.frees, 0);

    // No face: the empty result is still freed.
    framework.answer = 0;
    framework.script.clear();
    EXPECT_TRUE(Detect().empty());
    EXPECT_EQ(framework.frees, 1);
    EXPECT_EQ(framework.outstanding, 0);
}

TEST_F(BridgeTest, RecoverableErrorsAreSwallowedOthersPassOrBecome11) {
    framework.script = {Record(200)};
    // These are the codes for which canRecoveryException answers true. The caller sees them as an
    // empty list of faces.
    for (int code : {5, 14, 15, 16}) {
        framework.onDetect = [code] {
            throw CIBException(static_cast<CIBException::CIBEx_t>(code));
        };
        EXPECT_TRUE(Detect().empty()) << code;
    }
    // Running out of memory is not recoverable and keeps its own code 2, while an exception of a
    // foreign type is turned into code 11.
    framework.onDetect = [] { throw CIBException(CIBException::IBEX_OUT_OF_MEMORY); };
    ExpectIBThrow([&] { Detect(); }, 2);
    framework.onDetect = [] { throw std::runtime_error("framework"); };
    ExpectIBThrow([&] { Detect(); }, 11);

    // Running out of memory while appending passes through, and the result is still freed.
    framework.onDetect = nullptr;
    IBAllocHookGuard hook;
    CIBImagesDIB8_0 image;
    image.Create(64, 48);
    CIBFaceDetectFaceAttribute bridge;
    CIBFaceAttributeArray faces;
    // The failure is armed only after the image, the bridge and the array exist, so the allocation
    // that fails belongs to the detection call.
    IBAllocTestHook::FailAfter(0);
    ExpectIBThrow([&] { bridge.ZOM_detectFace(&image, &faces); }, 2);
    // Allocation is restored before anything else runs, so that later checks are not hit by the
    // forced failure.
    IBAllocTestHook::Reset();
    EXPECT_EQ(framework.outstanding, 0);
}

// The sensing stage keeps faces from RVV_FaceDetectScoreTh, read at each run, and sets kind 8
// aside whatever its score.
TEST(SensingFaces, TheStageKeepsFacesAtItsThresholdAndSetsKind8Aside) {
    ThresholdGuard thresholds;
    IBScriptedDetector framework;
    CIBParam param;
    // The handle must be set before the sensing image is made, since that call and the stage both
    // receive the parameter.
    param.handle = CIB_ParamInit(&param);
    CIBImageRAW8_0 source;
    IBMakeUniqueSource(source, 128, 96);
    CIBParamPrvImage images;
    CIB_MakeSencingImage(source, images, param);
    framework.Add(10, 10, 40, 30);
    // The last argument is the kind. The first face passes none and is kept as an ordinary face.
    framework.Add(60, 10, 40, 25, 8);
    CIB_SensingMain(&images, &param, 0x01);
    CIBParamPrv& prv = *param.handle;
    EXPECT_EQ(prv.faces.GetCount(), 1);
    ASSERT_EQ(prv.setAsideKinds.GetCount(), 1);
    EXPECT_EQ(prv.setAsideKinds[0], 8);
    EXPECT_EQ(prv.setAsideFaces.GetCount(), 1);

    // Only the stage's own threshold rises; the one that scales the scores stays at 30. The same
    // face therefore keeps its score and now falls short.
    RVV_FaceDetectScoreTh = 31;
    CIB_SensingMain(&images, &param, 0x01);
    // The second run uses the same parameter block, so a count of 0 also shows that the face kept
    // by the first run was dropped.
    EXPECT_EQ(prv.faces.GetCount(), 0);
    EXPECT_EQ(framework.outstanding, 0);
}

}  // namespace
