// Tests of the scene classification on small table sets.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "Function/Sensing/IICSImageVectorClassification.h"

namespace {

using B = _ANALYSIS_BLOCK;
using V = _SCENEJUDGE_RESULTINFO;

// A small table set of two-feature classes over the means of R and G.
struct Tables {
    Tables(std::vector<std::vector<uint8_t>> vectors, std::vector<int32_t> scenes,
           std::vector<uint8_t> ratios, std::vector<int32_t> channels = {0, 1},
           std::vector<int32_t> values = {2, 2})
        : channels(std::move(channels)),
          values(std::move(values)),
          scenes(std::move(scenes)),
          ratios(std::move(ratios)) {
        for (const auto& v : vectors) axis.insert(axis.end(), v.begin(), v.end());
        set = {static_cast<int32_t>(this->scenes.size()),
               static_cast<int32_t>(this->channels.size()),
               this->channels.data(),
               this->values.data(),
               axis.data(),
               this->scenes.data(),
               this->ratios.data()};
    }
    std::vector<int32_t> channels, values, scenes;
    std::vector<uint8_t> ratios, axis;
    _V_ALL_CLASS_INFO set;
};

_VECTOR_INFO Vector(std::vector<uint8_t> features) {
    _VECTOR_INFO v{};
    v.dimensions = static_cast<int32_t>(features.size());
    for (size_t i = 0; i < features.size(); ++i) v.feature[i] = features[i];
    return v;
}

std::unique_ptr<_ANALYSIS_INFO> Record() {
    auto info = std::make_unique<_ANALYSIS_INFO>();
    std::memset(info.get(), 0, sizeof(_ANALYSIS_INFO));
    info->width = 640;
    info->height = 480;
    return info;
}

TEST(IICSClassification, NearestAndSecondClassWithConfidence) {
    // Scenes 5, 5, 4, 6 at distances 5, 3, 12, 4 from (10, 10).
    Tables t({{13, 14}, {10, 13}, {22, 10}, {10, 14}}, {5, 5, 4, 6}, {100, 90, 80, 70});
    _VECTOR_INFO v = Vector({10, 10});
    _V_CLASSIFY_RESULT r{};
    IICS_IVC_Main(&t.set, &v, &r);
    EXPECT_EQ(r.classCount, 4);
    EXPECT_EQ(r.nearest, 1);
    EXPECT_EQ(r.nearestDistance, 3 / 2);
    EXPECT_EQ(r.nearestScene, 5);
    EXPECT_EQ(r.nearestRatio, 90);
    EXPECT_EQ(r.second, 3);
    EXPECT_EQ(r.secondDistance, 4 / 2);
    EXPECT_EQ(r.secondScene, 6);
    EXPECT_EQ(r.secondRatio, 70);
    EXPECT_EQ(r.confidence, 100 - 3 * 200 / 7);

    // Equal distances keep the first class; a vector on a class gives confidence 100.
    Tables tie({{10, 13}, {13, 10}, {10, 10}}, {1, 4, 6}, {100, 100, 100});
    v = Vector({10, 10});
    IICS_IVC_Main(&tie.set, &v, &r);
    EXPECT_EQ(r.nearest, 2);
    EXPECT_EQ(r.confidence, 100);
    EXPECT_EQ(r.second, 0);
    v = Vector({11, 11});
    IICS_IVC_Main(&tie.set, &v, &r);
    EXPECT_EQ(r.nearest, 2);  // distance 1
    EXPECT_EQ(r.second, 0);   // distance 2, before class 1 at the same distance
    EXPECT_EQ(r.confidence, 100 - 1 * 200 / 3);

    // Truncated distance: sqrt(2) is 1.
    const uint8_t on[2] = {10, 10};
    v.classVector = on;
    EXPECT_EQ(IICS_IVC_Proc(&v), 1);

    // No classes: indices 0, distances 1000, confidence 0.
    Tables none({}, {}, {});
    IICS_IVC_Main(&none.set, &v, &r);
    EXPECT_EQ(r.classCount, 0);
    EXPECT_EQ(r.nearest, 0);
    EXPECT_EQ(r.second, 0);
    EXPECT_EQ(r.nearestDistance, 1000 / 2);
    EXPECT_EQ(r.secondDistance, 1000 / 2);
    EXPECT_EQ(r.confidence, 0);
}

TEST(IICSClassification, FeatureVectorsOfTheWholeImageAndOfAPart) {
    auto info = Record();
    B& w = info->whole;
    w.channel[B::kR].mean = 128;
    w.channel[B::kCb].mean = -28;
    w.channel[B::kCb].max = 40;
    w.channel[B::kCb].min = -60;
    w.channel[B::kY].max = 200;
    w.channel[B::kY].min = 100;
    w.channel[B::kY].mean = 255;
    w.brightLevel = 255;
    info->faceCount = 2;
    info->faceSize = 37;
    // Mean R, mean Cb, Cb range, Y maximum, Y minimum, bright level, faces, face size.
    Tables t({}, {}, {}, {0, 10, 10, 9, 9, 9, 14, 14}, {2, 2, 18, 0, 1, 19, 13, 14});
    _VECTOR_INFO v{};
    IICS_IVC_Init(info.get(), &t.set, &v, IICS_ANARESULT_WHOLE, 0, 0);
    EXPECT_EQ(v.dimensions, 8);
    EXPECT_EQ(v.feature[0], (127 + 128 * 100) / 255);
    EXPECT_EQ(v.feature[1], (127 + 100 * 100) / 255);  // -28 + 128
    EXPECT_EQ(v.feature[2], (127 + 100 * 100) / 255);  // range without the offset
    EXPECT_EQ(v.feature[3], (127 + 200 * 100) / 255);
    EXPECT_EQ(v.feature[4], (127 + 100 * 100) / 255);
    EXPECT_EQ(v.feature[5], 100);
    EXPECT_EQ(v.feature[6], 100);
    EXPECT_EQ(v.feature[7], 37);
    info->faceCount = 0;
    info->part[2][3].channel[B::kR].mean = 51;
    IICS_IVC_Init(info.get(), &t.set, &v, IICS_ANARESULT_PART, 2, 3);
    EXPECT_EQ(v.feature[0], (127 + 5100) / 255);
    EXPECT_EQ(v.feature[6], 0);
}

// The whole-image judge relabels by the presence of faces; a portrait without faces takes its
// scene from the second class.
TEST(IICSClassification, WholeImageJudge) {
    struct Case {
        int faces, scene, second, judged;
    };
    const Case cases[] = {
        {1, 5, 0, 3}, {1, 4, 0, 2}, {1, 1, 5, 1}, {1, 6, 0, 6}, {1, 3, 0, 3},
        {0, 3, 0, 5}, {0, 2, 0, 4}, {0, 5, 0, 5}, {0, 4, 0, 4}, {0, 6, 0, 6},
        {0, 1, 2, 4}, {0, 1, 3, 5}, {0, 1, 4, 4}, {0, 1, 5, 5}, {0, 1, 6, 5},
    };
    auto info = Record();
    for (const Case& c : cases) {
        info->faceCount = c.faces;
        _V_CLASSIFY_RESULT r{};
        r.nearestScene = c.scene;
        r.secondScene = c.second;
        EXPECT_EQ(IICS_SceneJudge(info.get(), &r), c.judged) << c.faces << " " << c.scene;
    }
}

// Votes: parts 0.. get (scene, ratio, confidence); the rest vote scene 0 and add nothing.
V Votes(const std::vector<std::vector<int>>& parts, std::vector<int> yMeans = {}) {
    V v;
    std::memset(&v, 0, sizeof(v));
    for (int k = 0; k < V::kParts; ++k) {
        v.part[k][V::kYMean] = k < static_cast<int>(yMeans.size()) ? yMeans[k] : 200;
    }
    for (size_t k = 0; k < parts.size(); ++k) {
        v.scene[k] = parts[k][0];
        v.ratio[k] = static_cast<uint8_t>(parts[k][1]);
        v.confidence[k] = parts[k][2];
    }
    return v;
}

TEST(IICSClassification, PartVoteSumsTiesAndWeights) {
    struct Case {
        int p, n, l, u;
        int scene, confidence, weight;
    };
    // Sums are ratio 100 x confidence.
    const Case cases[] = {
        // L = 400, N = 100, U = 100: weight min(100, 200 * 100 / 400) = 50, undamped with q 0.
        {0, 1, 4, 1, 5, 100 - 100 * 200 / 500, 50},
        // All confidences 0: landscape, confidence 0, weight 100 damped to 0 (T = 0).
        {0, 0, 0, 0, 5, 0, 0},
        // L = N: landscape; N = U above L: night; U = P: under-exposure.
        {0, 2, 2, 0, 5, 0, 100},
        {0, 3, 1, 3, 4, 0, 3 * 50 / 3},
        {2, 1, 0, 2, 6, 0, 0},
        // P wins only when strictly larger.
        {3, 1, 0, 2, 1, 100 - 2 * 200 / 5, 0},
        // Night: U * 50 / N; under-exposure: 100 - N * 50 / U.
        {0, 4, 0, 1, 4, 100 - 1 * 200 / 5, 1 * 50 / 4},
        {0, 1, 0, 4, 6, 100 - 1 * 200 / 5, 100 - 1 * 50 / 4},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<int>> parts;
        for (int i = 0; i < c.p; ++i) parts.push_back({1, 100, 1});
        for (int i = 0; i < c.n; ++i) parts.push_back({4, 100, 1});
        for (int i = 0; i < c.l; ++i) parts.push_back({5, 100, 1});
        for (int i = 0; i < c.u; ++i) parts.push_back({6, 100, 1});
        V v = Votes(parts);
        EXPECT_EQ(IICS_SceneJudgePart(&v), c.scene) << c.p << c.n << c.l << c.u;
        EXPECT_EQ(v.voteScene, c.scene);
        EXPECT_EQ(v.voteConfidence, c.confidence) << c.p << c.n << c.l << c.u;
        EXPECT_EQ(v.weight, c.weight) << c.p << c.n << c.l << c.u;
    }
    // Damping by portrait votes: P 60, L 400, N 100, U 100, so q = 60 * 100 / 660 = 9.
    V v = Votes({{1, 60, 1}, {5, 100, 4}, {4, 100, 1}, {6, 100, 1}});
    EXPECT_EQ(IICS_SceneJudgePart(&v), 5);
    EXPECT_EQ(v.weight, (20 - 60 * 100 / 660) * 50 / 20);
    // Ratio times confidence: one part of ratio 50 and confidence 3 outvotes one of 100 and 1.
    v = Votes({{4, 50, 3}, {5, 100, 1}});
    EXPECT_EQ(IICS_SceneJudgePart(&v), 4);
}

TEST(IICSClassification, RepresentativePart) {
    // Every part votes landscape: none to choose from, the representative stays 0.
    std::vector<std::vector<int>> all(36, {5, 100, 50});
    V v = Votes(all);
    EXPECT_EQ(IICS_SceneJudgePart(&v), 5);
    EXPECT_EQ(v.weight, 0);
    EXPECT_EQ(v.representative, 0);

    // Parts not voting landscape with Y means 120, 40, 90, 60 (parts 1 to 4): the dark ones
    // (40, 90, 60) average 63; part 4 (60) is nearest.
    std::vector<std::vector<int>> parts(36, {5, 100, 50});
    parts[1] = {6, 100, 50};
    parts[2] = {6, 100, 50};
    parts[3] = {4, 100, 50};
    parts[4] = {1, 10, 50};
    std::vector<int> y(36, 30);  // the landscape parts are darker still, but do not count
    y[1] = 120;
    y[2] = 40;
    y[3] = 90;
    y[4] = 60;
    v = Votes(parts, y);
    EXPECT_EQ(IICS_SceneJudgePart(&v), 5);
    EXPECT_EQ(v.representative, 4);

    // Without a dark part the lowest Y mean is taken (the first on ties).
    y[2] = 150;
    y[3] = 120;
    y[4] = 130;
    v = Votes(parts, y);
    IICS_SceneJudgePart(&v);
    EXPECT_EQ(v.representative, 1);

    // A portrait keeps part 0.
    v = Votes({{1, 100, 90}, {4, 100, 10}}, {200, 10});
    EXPECT_EQ(IICS_SceneJudgePart(&v), 1);
    EXPECT_EQ(v.representative, 0);
    EXPECT_EQ(v.weight, 0);
}

TEST(IICSClassification, FaceSize) {
    auto info = Record();
    info->width = 300;
    info->height = 400;  // diagonal 500
    IICS_ImageAnalysis_FaceSize(info.get());
    EXPECT_EQ(info->faceSize, 0);
    auto face = [&](int i, int x0, int y0, int x1, int y1) {
        int16_t* c = info->face[i].corner;
        c[0] = static_cast<int16_t>(x0);
        c[1] = static_cast<int16_t>(y0);
        c[6] = static_cast<int16_t>(x1);
        c[7] = static_cast<int16_t>(y1);
    };
    info->faceCount = 2;
    face(0, 0, 0, 30, 40);     // 50
    face(1, 10, 10, 80, 110);  // sqrt(4900 + 10000) = 122.06
    IICS_ImageAnalysis_FaceSize(info.get());
    EXPECT_EQ(info->faceSize, 122 * 100 / 500);
    face(1, 0, 0, 600, 800);
    IICS_ImageAnalysis_FaceSize(info.get());
    EXPECT_EQ(info->faceSize, 100);
    info->width = 0;
    info->height = 0;
    IICS_ImageAnalysis_FaceSize(info.get());
    EXPECT_EQ(info->faceSize, 0);
}

// A face count beyond the record's ten entries reads no further than the ten.
TEST(IICSClassification, FaceLoopsStopAtTheRecordsTenEntries) {
    auto info = Record();
    for (int i = 0; i < 10; ++i) {
        info->face[i].corner[6] = 30;
        info->face[i].corner[7] = 40;
        info->face[i].yMean = 100 + i;
        info->face[i].cbMean = -5;
        info->face[i].crMean = 9;
    }
    info->faceCount = 100000;
    Tables t({{0, 0}}, {5}, {100});
    _IICS_OUTPUTINFO out{};
    IICS_ImageVectorClassification(info.get(), &out, &t.set, &t.set);
    EXPECT_EQ(info->faceSize, 50 * 100 / 800);
    EXPECT_EQ(out.faceCount, 10);
    EXPECT_EQ(out.face[9].y, 109);
    EXPECT_EQ(out.face[9].cb, -5);
    EXPECT_EQ(out.face[9].cr, 9);
}

TEST(IICSClassification, WholeClassificationAndTheGreyRule) {
    auto info = Record();
    // Whole image: mean R 255 (feature 100) and G 0. Parts: R means 0 or 255 by row.
    info->whole.channel[B::kR].mean = 255;
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            info->part[r][c].channel[B::kR].mean = r < 2 ? 255 : 0;
            info->part[r][c].channel[B::kY].mean = static_cast<int16_t>(10 * r + c);
            info->part[r][c].channel[B::kCb].mean = static_cast<int16_t>(-c);
            info->part[r][c].channel[B::kCr].mean = static_cast<int16_t>(r);
        }
    }
    info->faceCount = 1;
    info->face[0].yMean = 150;
    info->face[0].cbMean = -12;
    info->face[0].crMean = 20;
    // Whole image: (100, 0) is class 0 (scene 5, relabelled 3 with faces). Parts: (100, 0) night,
    // (0, 0) under-exposure.
    Tables whole({{100, 0}, {0, 100}}, {5, 1}, {100, 100});
    Tables parts({{100, 0}, {0, 0}}, {4, 6}, {100, 100});
    _IICS_OUTPUTINFO out{};
    out.valid = 1;
    IICS_ImageVectorClassification(info.get(), &out, &whole.set, &parts.set);
    EXPECT_EQ(out.wholeScene, 3);
    EXPECT_EQ(out.wholeConfidence, 100);
    // N = 12 * 100 * 100, U = 24 * 100 * 100: under-exposure, confidence 100 - N * 200 / (N + U).
    EXPECT_EQ(out.partVoteScene, 6);
    EXPECT_EQ(out.sceneId, 6);
    EXPECT_EQ(out.confidence, 100 - 200 / 3);
    EXPECT_EQ(out.partVoteConfidence, out.confidence);
    EXPECT_EQ(out.weight, 100 - 50 / 2);
    EXPECT_EQ(out.partScene[0], 4);
    EXPECT_EQ(out.partScene[35], 6);
    // Representative: every part counts (none votes landscape); the Y means 10 r + c are all
    // dark and average 27; the nearest is 25, part (2, 5).
    EXPECT_EQ(out.representativeY, 25);
    EXPECT_EQ(out.representativeCb, -5);
    EXPECT_EQ(out.representativeCr, 2);
    EXPECT_EQ(out.faceCount, 1);
    EXPECT_EQ(out.face[0].y, 150);
    EXPECT_EQ(out.face[0].cb, -12);
    EXPECT_EQ(out.face[0].cr, 20);
    EXPECT_EQ(out.valid, 1);

    // A near-grey share above 97 is scene 10 whatever the votes; the vote stays recorded.
    info->greyPercent = 97;
    IICS_ImageVectorClassification(info.get(), &out, &whole.set, &parts.set);
    EXPECT_EQ(out.sceneId, 6);
    info->greyPercent = 98;
    IICS_ImageVectorClassification(info.get(), &out, &whole.set, &parts.set);
    EXPECT_EQ(out.sceneId, 10);
    EXPECT_EQ(out.partVoteScene, 6);
}

// The library's tables: the counts per scene, the ratio range, and each sample row classifying
// to its own scene with confidence 100.
TEST(IICSClassification, CommittedClassTables) {
    struct Set {
        const _V_ALL_CLASS_INFO& info;
        int classes, dimensions;
        std::map<int, int> perScene;
        std::vector<int32_t> channels, values;
    };
    const Set sets[] = {
        {IICS_WholeImageClasses,
         98,
         6,
         {{5, 29}, {1, 25}, {3, 19}, {4, 18}, {2, 7}},
         {0, 1, 2, 9, 14, 14},
         {2, 2, 2, 2, 13, 14}},
        {IICS_PartClasses,
         603,
         8,
         {{5, 268}, {6, 167}, {4, 143}, {1, 25}},
         {0, 1, 2, 9, 9, 9, 10, 11},
         {2, 2, 2, 2, 19, 18, 18, 18}},
    };
    for (const Set& s : sets) {
        ASSERT_EQ(s.info.classCount, s.classes);
        ASSERT_EQ(s.info.dimensions, s.dimensions);
        std::map<int, int> perScene;
        for (int i = 0; i < s.classes; ++i) ++perScene[s.info.classSceneTable[i]];
        EXPECT_EQ(perScene, s.perScene);
        for (int f = 0; f < s.dimensions; ++f) {
            EXPECT_EQ(s.info.colorSpaceTable[f], s.channels[f]);
            EXPECT_EQ(s.info.analysisDataTable[f], s.values[f]);
        }
        for (int i = 0; i < s.classes * s.dimensions; ++i) {
            EXPECT_LE(s.info.classAxisTable[i], 100);
        }
    }
    for (int i = 0; i < 98; ++i) EXPECT_EQ(IICS_WholeImageClasses.classRatioTable[i], 100);
    int full = 0, low = 100, high = 0;
    for (int i = 0; i < 603; ++i) {
        const int r = IICS_PartClasses.classRatioTable[i];
        full += r == 100;
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_EQ(full, 373);
    EXPECT_EQ(low, 47);
    EXPECT_EQ(high, 100);

    struct Sample {
        const _V_ALL_CLASS_INFO& info;
        std::vector<uint8_t> row;
        int scene, ratio;
    };
    const Sample samples[] = {
        {IICS_WholeImageClasses, {42, 22, 24, 24, 0, 0}, 5, 100},
        {IICS_WholeImageClasses, {11, 8, 4, 8, 0, 0}, 4, 100},
        {IICS_WholeImageClasses, {42, 43, 42, 43, 100, 8}, 3, 100},
        {IICS_WholeImageClasses, {38, 30, 27, 32, 100, 32}, 1, 100},
        {IICS_PartClasses, {96, 59, 70, 71, 83, 33, 11, 24}, 5, 100},
        {IICS_PartClasses, {17, 16, 13, 16, 99, 99, 52, 62}, 4, 100},
        {IICS_PartClasses, {9, 9, 6, 9, 44, 50, 11, 9}, 6, 94},
        {IICS_PartClasses, {91, 75, 68, 79, 87, 41, 7, 11}, 1, 100},
    };
    for (const Sample& s : samples) {
        _VECTOR_INFO v = Vector(s.row);
        _V_CLASSIFY_RESULT r{};
        IICS_IVC_Main(&s.info, &v, &r);
        EXPECT_EQ(r.nearestScene, s.scene);
        EXPECT_EQ(r.nearestRatio, s.ratio);
        EXPECT_EQ(r.nearestDistance, 0);
        EXPECT_EQ(r.confidence, 100);
    }
}

}  // namespace
