// Tests of IICCDrcWeight.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Function/AutoRevivo/IICCDrcWeight.h"

namespace {

// Checks the final weight, the chroma ratio, the target luminance and the two maxima on records
// built by hand. A scene keeps the analysis and the output record in one block, with the output
// pointing back into the analysis. MakeScene fills both, a test adjusts single fields, and the
// function under test gets only the output record. The final weight replaces the input weight in
// that record.
struct Scene {
    _ANALYSIS_INFO analysis;
    _IICS_OUTPUTINFO out;
};

// A record with the given scene, weight and face Y means; every part has the chroma (cb, cr).
std::unique_ptr<Scene> MakeScene(int scene, int weight, std::initializer_list<int> faces,
                                 int cb = 0, int cr = 0) {
    // The block keeps its heap address when the unique_ptr is returned, so the pointer from out to
    // analysis stays valid; a copied Scene would still point at the old analysis.
    auto s = std::make_unique<Scene>();
    std::memset(s.get(), 0, sizeof(Scene));
    s->out.analysisInfo = &s->analysis;
    s->out.sceneId = scene;
    s->out.weight = weight;
    // This raises the count in the analysis only; the output record has its own count, which stays
    // 0 until a test sets it.
    for (int y : faces) s->analysis.face[s->analysis.faceCount++].yMean = y;
    for (auto& row : s->analysis.part) {
        for (auto& p : row) {
            p.channel[_ANALYSIS_BLOCK::kCb].mean = static_cast<int16_t>(cb);
            p.channel[_ANALYSIS_BLOCK::kCr].mean = static_cast<int16_t>(cr);
        }
    }
    return s;
}

TEST(IICCDrcWeight, FinalWeightTable) {
    struct Case {
        const char* what;
        int scene, weight;
        std::initializer_list<int> faces;
        int cb, cr, mode, expected;
    };
    // Portrait rows replace the weight 30 by 100 or 0. A face of 159 has the target 0.5 * 159 + 80
    // = 159.5 and lies below it, while 160 equals its target.
    const Case cases[] = {
        {"face below its target", 0, 30, {120}, 0, 0, 0, 0},  // scene 0 drops any weight
        {"portrait, face below its target", 1, 30, {159}, 0, 0, 0, 100},
        {"portrait, face at its target", 1, 30, {160}, 0, 0, 0, 0},
        {"portrait, second face below", 1, 30, {200, 100}, 0, 0, 0, 100},
        {"night, weight 8", 4, 8, {}, 0, 0, 0, 0},
        {"night, weight 9", 4, 9, {}, 0, 0, 0, 9},
        {"landscape, weight 45", 5, 45, {}, 0, 0, 0, 0},
        {"landscape, weight 46", 5, 46, {}, 0, 0, 0, 46},
        {"under-exposure", 6, 70, {}, 0, 0, 0, 70},
        {"chroma 49: ratio 100", 6, 80, {}, 49, 0, 0, 80},
        {"chroma 50: on the ramp", 6, 80, {}, 30, 40, 0, 80},
        {"chroma 85: on the ramp", 6, 80, {}, 85, 0, 0, 80 * 50 / 100},
        {"chroma 120: on the ramp", 6, 80, {}, 0, -120, 0, 0},
        {"chroma 121: ratio 0", 6, 80, {}, 121, 0, 0, 0},
        {"mode 1", 6, 80, {}, 0, 0, 1, 0},
        {"mode 2", 6, 80, {}, 0, 0, 2, 0},
        {"weight above 100", 6, 101, {}, 0, 0, 0, 0},
        {"negative weight", 6, -1, {}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto s = MakeScene(c.scene, c.weight, c.faces, c.cb, c.cr);
        // The weight is overwritten in place, so each case needs a fresh scene.
        IICC_drc_CalcFinalDRWeight(&s->out, c.mode);
        EXPECT_EQ(s->out.weight, c.expected) << c.what;
    }
}

TEST(IICCDrcWeight, ChromaRatioAndTarget) {
    // 100 - ((100 S - 5000) / 2) / 35 with unsigned integer divisions.
    const int ratios[][2] = {{0, 100}, {49, 100}, {50, 100}, {51, 99},
                             {85, 50}, {120, 0},  {121, 0}};
    for (const auto& r : ratios) {
        EXPECT_EQ(DrcCalcCorRatio(r[0]), r[1]) << r[0];
        EXPECT_EQ(IICC_drc_CalcCorRatio(r[0]), r[1]) << r[0];
    }
    // t = 1.25 y + 50 below 40, y above 160, else 0.5 y + 80; w (t - y) / 100 + y rounded.
    const int targets[][3] = {{20, 100, 75},   {39, 100, 99},   {40, 100, 100},
                              {100, 100, 130}, {160, 100, 160}, {161, 100, 161},
                              {100, 50, 115},  {101, 50, 116},  {100, 0, 100}};
    // For 101 at weight 50 the target is 130.5, and 50 * 29.5 / 100 + 101 = 115.75 rounds to 116.
    for (const auto& t : targets) {
        EXPECT_EQ(DrcCalcTargetY(t[0], t[1]), t[2]) << t[0] << " " << t[1];
        EXPECT_EQ(IICC_drc_CalcTargetY(t[0], t[1]), t[2]) << t[0] << " " << t[1];
    }
}

TEST(IICCDrcWeight, MaximumLuminanceAndChroma) {
    auto s = MakeScene(1, 0, {}, 0, 0);
    s->out.faceCount = 1;
    s->analysis.face[0].yMax = 180;
    s->analysis.part[2][3].brightLevel = 170;
    s->analysis.part[0][0].channel[_ANALYSIS_BLOCK::kY].max = 230;  // not a portrait part
    EXPECT_EQ(IICC_drc_CalcMaxY(&s->out), 180);
    // Entry 0 belongs to part (0, 0), whose 230 now beats the face's 180.
    s->out.partScene[0] = 1;
    EXPECT_EQ(RVV::IICC_drc_CalcMaxY(&s->out), 230);
    // This part is not marked as portrait, yet its chroma counts.
    s->analysis.part[5][5].channel[_ANALYSIS_BLOCK::kCb].mean = -30;
    s->analysis.part[5][5].channel[_ANALYSIS_BLOCK::kCr].mean = 41;  // root of 2581 = 50.8
    EXPECT_EQ(IICC_drc_CalcMaxS(&s->out), 50);
    EXPECT_EQ(RVV::IICC_drc_CalcMaxS(&s->out), 50);
}

}  // namespace
