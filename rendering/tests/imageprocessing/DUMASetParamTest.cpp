// The mapping of operation codes and levels onto engine calls, the art-filter presets and the
// switching between art filters, against a recording engine.
#include <gmock/gmock.h>

#include "RecordingEngine.h"
#include "imageprocessing/DUMASetParam.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Calls the setters directly and compares the engine calls they make, as short texts in order. The
// setters receive just a CIBParam: constructing a RecordingEngine is what puts it in the engine's
// place, so it has to exist before the first setter call. The first tests cover single jobs, the
// later ones art filters, which combine a fine-tune preset with an extra job for some filters.
// ArtFilterSwitchTest goes one layer up, to a registered photo that remembers its current filter.
class DUMASetParamTest : public ::testing::Test {
protected:
    RecordingEngine engine;
    CIBParam param;
};

TEST_F(DUMASetParamTest, OperationCodesMakeTheirCallsAndAcceptMakesNone) {
    struct Case {
        int32_t operation;
        bool answer;
        std::vector<std::string> calls;
    };
    // 1000 and 1006 are the neighbours just outside the accepted range. 1005 answers true with an
    // empty list, so the answer alone cannot show whether a call was made.
    const Case cases[] = {
        {1001, true, {"Sepia On 0"}},
        {1002, true, {"Sepia Off"}},
        {1003, true, {"Sepia Back"}},
        {1004, true, {"Sepia Forward"}},
        {1005, true, {}},
        {1006, false, {}},
        {1000, false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ip::setSepiaTransParam(&param, c.operation, 0), c.answer) << c.operation;
        EXPECT_EQ(engine.Take(), c.calls) << c.operation;
    }
    EXPECT_TRUE(ip::setAutoImageFixParam(&param, 1001, true, false, true, -1));
    // Stepping back carries no values: the flags and the scene passed here do not appear in the
    // recorded call.
    EXPECT_TRUE(ip::setAutoImageFixParam(&param, 1003, false, false, false, 0));
    EXPECT_THAT(engine.Take(), ElementsAre("AutoImageFix On 1 0 1 -1", "AutoImageFix Back"));
}

TEST_F(DUMASetParamTest, OutOfRangeValuesAreRefusedWithoutACall) {
    // 0 and 4 lie on either side of the accepted red-eye levels 1 to 3. A refused value must be
    // stopped before the engine is called, which the empty record confirms.
    EXPECT_FALSE(ip::setAutoRedeyeRemovalParam(&param, 1001, 0));
    EXPECT_FALSE(ip::setAutoRedeyeRemovalParam(&param, 1001, 4));
    EXPECT_FALSE(ip::setAdjustImageContrastParam(&param, 1001, 6));
    EXPECT_FALSE(ip::setSepiaTransParam(&param, 1001, 1));
    EXPECT_FALSE(ip::setMonoTransParam(&param, 1001, 1, true));
    ip::DUMAFineTune tooBright;
    // Index 3 is the entry for all channels together, after red, green and blue. One value out of
    // range refuses the whole set.
    tooBright.brightness[3] = 128;
    EXPECT_FALSE(ip::setRGBFineTuneParam(&param, 1001, tooBright));
    EXPECT_THAT(engine.Take(), IsEmpty());
    // Off ignores the values altogether.
    EXPECT_TRUE(ip::setAdjustImageContrastParam(&param, 1002, INT32_MAX));
    EXPECT_THAT(engine.Take(), ElementsAre("Contrast Off"));
}

// Levels become engine values in different ways. Contrast and brightness take steps of 20, so -5
// gives -100 and 2 gives 40, but brightness with false passes 30 on unchanged. Face sharpness 1
// becomes 3 and smart skin 2 becomes 5, while red-eye 3 stays 3. For sharpness and pinhole, level
// 0 with the "on" code switches the job off.
TEST_F(DUMASetParamTest, LevelsAreMapped) {
    EXPECT_TRUE(ip::setAutoRedeyeRemovalParam(&param, 1001, 3));
    EXPECT_TRUE(ip::setAutoFaceSharpnessParam(&param, 1001, 1));
    EXPECT_TRUE(ip::setAutoSmartSkinParam(&param, 1001, 2));
    EXPECT_TRUE(ip::setAdjustImageContrastParam(&param, 1001, -5));
    EXPECT_TRUE(ip::setAdjustImageBrightnessParam(&param, 1001, 2, true));
    EXPECT_TRUE(ip::setAdjustImageBrightnessParam(&param, 1001, 30, false));
    EXPECT_TRUE(ip::setAdjustImageSharpnessParam(&param, 1001, 0));
    EXPECT_TRUE(ip::setEffectSoftFocusParam(&param, 1001, 3, true));
    EXPECT_TRUE(ip::setEffectPinholeParam(&param, 1001, 0, true));
    EXPECT_THAT(engine.Take(),
                ElementsAre("AutoRedeyeRemoval On 3", "AutoFaceSharpness On 3",
                            "AutoSmartSkin On 5", "Contrast On -100", "Brightness On 40",
                            "Brightness On 30", "Sharpness Off", "SoftFocus On 8", "Pinhole Off"));
}

TEST_F(DUMASetParamTest, PositionedJobsTakeTheirCornersAndLevels) {
    // Four corners as x, y pairs, with the last one pixel off a true rectangle so that the results
    // show which corner was used. Red-eye takes the first and last corners. The next three take x
    // from the first and y from the last: 10,61. Dust takes the middle, (10 + 51) / 2 = 30 and (20
    // + 61) / 2 = 40 with halves cut, and radius 21 reaches the last corner on both axes.
    const ip::duma_rect rect{10, 20, 50, 20, 10, 60, 51, 61};
    EXPECT_TRUE(ip::setManualRedeyeRemovalParam(&param, 1001, &rect, 2));
    EXPECT_TRUE(ip::setManualFaceSharpnessParam(&param, 1001, &rect, 3));
    EXPECT_TRUE(ip::setManualBackLightParam(&param, 1001, &rect, 1));
    EXPECT_TRUE(ip::setManualSmartSkinParam(&param, 1001, &rect, 2));
    EXPECT_TRUE(ip::setCorrectionRemoveDustParam(&param, 1001, &rect));
    EXPECT_TRUE(ip::setEffectFishEyeParam(&param, 1001, 7, 8, 3));
    EXPECT_TRUE(ip::setEffectMiniatureParam(&param, 1001, 40, 1, 2));
    EXPECT_THAT(
        engine.Take(),
        ElementsAre("ManualRedeye On 10,20,51,61 2", "ManualFaceSharpness On 10,61 eye -1 7",
                    "ManualBackLight On 10,61 eye -1 2", "ManualSmartSkin On 10,61 eye -1 5",
                    "Dust On 30,40 r 21", "FishEye On 3 7 8", "Miniature On 2 40 1"));
    EXPECT_FALSE(ip::setManualSmartSkinParam(&param, 1001, &rect, 4));
    EXPECT_FALSE(ip::setEffectMiniatureParam(&param, 1001, 40, 2, 2));
    // Switching on needs the rectangle, so null is refused. Stepping back, at the end of this
    // test, does not use it and accepts null.
    EXPECT_FALSE(ip::setManualRedeyeRemovalParam(&param, 1001, nullptr, 1));
    // The fish-eye refuses 1005; the others accept it.
    EXPECT_FALSE(ip::setEffectFishEyeParam(&param, 1005, 7, 8, 3));
    EXPECT_TRUE(ip::setEffectMiniatureParam(&param, 1005, 40, 1, 2));
    EXPECT_THAT(engine.Take(), IsEmpty());
    EXPECT_TRUE(ip::setCorrectionRemoveDustParam(&param, 1003, nullptr));
    EXPECT_THAT(engine.Take(), ElementsAre("Dust Back"));
}

// With a full list the setters answer false while the result word stays 0. The answer is then the
// caller's one sign that nothing was queued.
TEST_F(DUMASetParamTest, AFullPendingListIsReported) {
    engine.queueFull = true;
    EXPECT_FALSE(ip::setSepiaTransParam(&param, 1001, 0));
    EXPECT_FALSE(ip::setAutoImageFixParam(&param, 1001, true, true, true, -1));
    EXPECT_FALSE(ip::setARTFilterParam(&param, 1001, 4));
    EXPECT_EQ(param.result, 0);
}

// A refusal the engine records in the result word shows at the next run, not in the answer.
TEST(DUMASetParamRefusal, ARecordedRefusalStillAnswersTrue) {
    // Constructing the object is enough to put it in place, so it is never passed on. It refuses
    // the level and records 3, which sets this case apart from a full list: the setter answers
    // false if the result word is still 0, but true once a reason is recorded there.
    struct Refuser : RecordingEngine {
        bool LevelOn(CIBParam* p, ip::DUMAJob, int) override {
            p->result = 3;
            return false;
        }
    } refuser;
    CIBParam param;
    EXPECT_TRUE(ip::setSepiaTransParam(&param, 1001, 0));
    EXPECT_EQ(param.result, 3);
}

TEST_F(DUMASetParamTest, EveryArtFilterQueuesItsPresetAndItsExtraJob) {
    struct Case {
        int32_t filter;
        std::vector<std::string> calls;
    };
    // The fine tune comes first for each filter, then the extra job where there is one. Filters 1
    // and 2 differ in the sign and size of their brightness, and 3 and 11 share the same calls, so
    // the mid points below are needed to tell those two apart.
    const Case cases[] = {
        {1, {"FineTune On", "Brightness On 30"}},
        {2, {"FineTune On", "Brightness On -40"}},
        {3, {"FineTune On", "Mono On 0"}},
        {4, {"FineTune On"}},
        {5, {"FineTune On"}},
        {6, {"FineTune On"}},
        {7, {"FineTune On"}},
        {8, {"FineTune On", "Pinhole On 2"}},
        {9, {"FineTune On"}},
        {10, {"FineTune On", "SoftFocus On 2"}},
        {11, {"FineTune On", "Mono On 0"}},
    };
    // mid point R, G, B, all and black point all of each filter, which tell them apart.
    const std::array<int, 5> mids[] = {
        {128, 128, 128, 128, 0},  {128, 128, 128, 128, 0}, {128, 128, 128, 140, 20},
        {128, 128, 128, 110, 5},  {155, 115, 75, 125, 20}, {128, 128, 128, 140, 40},
        {115, 128, 140, 120, 15}, {128, 128, 128, 128, 0}, {140, 128, 128, 155, 30},
        {128, 125, 115, 100, 0},  {80, 115, 150, 140, 10},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(ip::setARTFilterParam(&param, 1001, c.filter)) << c.filter;
        EXPECT_EQ(engine.Take(), c.calls) << c.filter;
        // The record texts say just "FineTune On", so the values are read from the last set the
        // engine received.
        const auto& set = engine.lastFineTune;
        const auto& m = mids[c.filter - 1];
        // The extra parentheses keep the commas inside the array from being taken as separate
        // macro arguments.
        EXPECT_EQ(
            (std::array<int, 5>{set.mid[0], set.mid[1], set.mid[2], set.mid[3], set.black[3]}), m)
            << c.filter;
        EXPECT_EQ(set.white, (std::array<int, 4>{255, 255, 255, 255})) << c.filter;
    }
    const ip::DUMAFineTune four = ip::ArtFilterFineTune(4);
    EXPECT_EQ(four.brightness, (std::array<int, 4>{5, -20, -18, 10}));
    EXPECT_EQ(four.contrast, (std::array<int, 4>{-20, -5, -5, -5}));
    EXPECT_EQ(four.black, (std::array<int, 4>{0, 30, 0, 5}));
    EXPECT_EQ(ip::ArtFilterFineTune(6).balance, (std::array<int, 3>{10, 0, 0}));
    EXPECT_EQ(ip::ArtFilterFineTune(7).balance, (std::array<int, 3>{5, 0, 5}));
    EXPECT_EQ(ip::ArtFilterFineTune(11).brightness, (std::array<int, 4>{0, 0, 0, -20}));
    // A number without a preset gives the neutral default set here, not an error. Refusing it is
    // left to the setter.
    EXPECT_EQ(ip::ArtFilterFineTune(12), ip::DUMAFineTune{});
}

// Operations other than "on" go to the fine tune and to the extra job of the filter named in the
// call, so the caller must name the right filter to reach both. Filter 0 with 1001 acts as off,
// and 12 is refused with 1001 but accepted with 1002.
TEST_F(DUMASetParamTest, ArtFilterOperationsReachBothJobs) {
    EXPECT_TRUE(ip::setARTFilterParam(&param, 1003, 3));
    EXPECT_THAT(engine.Take(), ElementsAre("FineTune Back", "Mono Back"));
    EXPECT_TRUE(ip::setARTFilterParam(&param, 1001, 0));
    EXPECT_THAT(engine.Take(), ElementsAre("FineTune Off"));
    EXPECT_FALSE(ip::setARTFilterParam(&param, 1001, 12));
    EXPECT_FALSE(ip::setARTFilterParam(&param, 1006, 3));
    EXPECT_THAT(engine.Take(), IsEmpty());
    EXPECT_TRUE(ip::setARTFilterParam(&param, 1002, 12));
    EXPECT_THAT(engine.Take(), ElementsAre("FineTune Off"));
}

// Works by photo id, because the current filter is kept in the photo's data set and not in the
// CIBParam. The calls made by registering are dropped, so the tests start from an empty record.
class ArtFilterSwitchTest : public HandlerFixture {
protected:
    RecordingEngine engine;
    std::string id = TestId(1);
    void SetUp() override {
        HandlerFixture::SetUp();
        Register(id, 40, 32);
        engine.Take();
    }
};

TEST_F(ArtFilterSwitchTest, TheCurrentFilterIsSwitchedOffBeforeAnother) {
    // On a freshly registered photo no filter is current, so nothing is switched off before the
    // first one.
    ASSERT_TRUE(ip::ibhSetArtFilterParam(id, 1001, 10));
    EXPECT_THAT(engine.Take(), ElementsAre("FineTune On", "SoftFocus On 2"));
    // Filter 0 switches 10 off, then the fine tune once more, and becomes current.
    EXPECT_TRUE(ip::ibhSetArtFilterParam(id, 1001, 0));
    EXPECT_THAT(engine.Take(), ElementsAre("FineTune Off", "SoftFocus Off", "FineTune Off"));
    EXPECT_EQ(ip::ibhFindDataSet(id)->currentArtFilter, 0);

    // Switching 3 off leaves it current, so 5 switches it off again first.
    EXPECT_TRUE(ip::ibhSetArtFilterParam(id, 1001, 3));
    EXPECT_TRUE(ip::ibhSetArtFilterParam(id, 1002, 3));
    engine.Take();
    EXPECT_EQ(ip::ibhFindDataSet(id)->currentArtFilter, 3);
    EXPECT_TRUE(ip::ibhSetArtFilterParam(id, 1001, 5));
    // The first two calls belong to filter 3, including its mono job, and the last one to filter
    // 5, which has no extra job.
    EXPECT_THAT(engine.Take(), ElementsAre("FineTune Off", "Mono Off", "FineTune On"));

    // 12 with 1001 is refused but 5 is already off; with 1002 it is accepted and current.
    EXPECT_FALSE(ip::ibhSetArtFilterParam(id, 1001, 12));
    EXPECT_THAT(engine.Take(), ElementsAre("FineTune Off"));
    // A refused switch leaves the old number current although its jobs are already off, so
    // currentArtFilter does not prove that the filter is still applied.
    EXPECT_EQ(ip::ibhFindDataSet(id)->currentArtFilter, 5);
    EXPECT_TRUE(ip::ibhSetArtFilterParam(id, 1002, 12));
    EXPECT_EQ(ip::ibhFindDataSet(id)->currentArtFilter, 12);
}

}  // namespace
