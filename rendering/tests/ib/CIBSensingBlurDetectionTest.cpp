// Tests of CIBSensingBlurDetection: how sharp each detected face is, for the layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Function/Sensing/CIBSensingBlurDetection.h"
#include "IBHandleFixture.h"
#include "IBPipelineTestUtil.h"

namespace {

// The score worked out directly: grey by the BT.601 integer weights, the 3 x 3 Laplacian over
// the inner pixels, and the mean of the strongest bins down to the one that passes 3 %.
int ReferenceScore(const CIBImagesRAW8_0& rgb) {
    const int w = rgb.GetWidth(), h = rgb.GetHeight();
    std::vector<int> grey(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = rgb.RowPtr(y);
        for (int x = 0; x < w; ++x) {
            grey[static_cast<size_t>(y) * w + x] =
                (p[3 * x] * 313524 + p[3 * x + 1] * 615514 + p[3 * x + 2] * 119538) >> 20;
        }
    }
    auto at = [&](int x, int y) { return grey[static_cast<size_t>(y) * w + x]; };
    std::vector<long> bins(256);
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            int r = -9 * at(x, y);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) r += at(x + dx, y + dy);
            }
            ++bins[static_cast<size_t>(std::abs(r / 9))];
        }
    }
    long c = 0, s = 0;
    for (int b = 255; b >= 0; --b) {
        c += bins[static_cast<size_t>(b)];
        s += b * bins[static_cast<size_t>(b)];
        if (c > 0.03 * w * h) break;
    }
    return c == 0 ? 0 : static_cast<int>(s * 10 / c);
}

void Noise(CIBImagesRAW8_0& image, int w, int h, unsigned seed) {
    image.Create(w, h);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = image.RowPtr(y);
        for (int x = 0; x < 3 * w; ++x) row[x] = static_cast<uint8_t>(random());
    }
}

CIBFacePosition Box(int x1, int y1, int x2, int y2) {
    CIBFacePosition f;
    static_cast<CIBQuadrangle&>(f) = IBRectPosition(x1, y1, x2, y2);
    return f;
}

// The face's region as an image of its own.
void Crop(const CIBImagesRAW8_0& image, int x1, int y1, int x2, int y2, CIBImagesRAW8_0& out) {
    out.Create(x2 - x1, y2 - y1);
    for (int y = y1; y < y2; ++y) {
        for (int x = 3 * x1; x < 3 * x2; ++x) out.RowPtr(y - y1)[x - 3 * x1] = image.RowPtr(y)[x];
    }
}

std::vector<int> Scores(CIBImagesRAW8_0& image, const std::vector<CIBFacePosition>& list) {
    IBTestHandle handle;
    CIBFaceArray faces;
    for (const CIBFacePosition& f : list) faces.InsertAt(faces.GetCount(), f);
    CIBSensingBlurDetection::FaceBlurDetection(&image, &faces, handle.prv());
    const auto& scores = handle.prv()->faceBlurScores;
    return {scores.GetData(), scores.GetData() + scores.GetCount()};
}

TEST(FaceBlur, AHandWorkedEdgeAndAUniformFace) {
    // A vertical edge through a 192 x 192 face: 2 x 190 responses of |765 / 9| = 85 among
    // 190 x 190; 3 % of 192 x 192 is 1105.9, reached only at bin 0: 85 x 380 x 10 / 36100 = 8.
    CIBImagesRAW8_0 image;
    image.Create(192, 192);
    for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 192; ++x) {
            for (int c = 0; c < 3; ++c) image.RowPtr(y)[3 * x + c] = x < 96 ? 0 : 255;
        }
    }
    EXPECT_EQ(Scores(image, {Box(0, 0, 192, 192)}), std::vector<int>({8}));
    // Left of the edge the face is uniform.
    EXPECT_EQ(Scores(image, {Box(0, 0, 90, 120)}), std::vector<int>({0}));
}

TEST(FaceBlur, ASharpFaceScoresAboveTheSameFaceBlurred) {
    CIBImagesRAW8_0 sharp, blurred;
    Noise(sharp, 120, 120, 7);
    blurred.Create(120, 120);
    // A 5 x 5 box blur of the same pixels.
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 360; ++x) {
            int sum = 0, n = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const int yy = y + dy, xx = x / 3 + dx;
                    if (yy < 0 || yy >= 120 || xx < 0 || xx >= 120) continue;
                    sum += sharp.RowPtr(yy)[3 * xx + x % 3];
                    ++n;
                }
            }
            blurred.RowPtr(y)[x] = static_cast<uint8_t>(sum / n);
        }
    }
    const int a = Scores(sharp, {Box(10, 10, 110, 110)})[0];
    const int b = Scores(blurred, {Box(10, 10, 110, 110)})[0];
    EXPECT_GT(a, b);
    EXPECT_GT(b, 0);
}

TEST(FaceBlur, CropsUpTo192TakeNearestNeighbourLargerOnesBoxAverage) {
    CIBImagesRAW8_0 image;
    Noise(image, 420, 420, 11);
    // The box average takes blocks of the truncated ratio: below twice 192 a block is one
    // pixel and the two resizes agree, from 384 on they differ.
    struct Row {
        int shortSide;
        bool average;
        bool distinct;
    };
    for (const Row& r : {Row{100, false, false}, Row{192, false, false}, Row{193, true, false},
                         Row{390, true, true}}) {
        SCOPED_TRACE(r.shortSide);
        const int x1 = 5, y1 = 7, x2 = x1 + r.shortSide, y2 = y1 + r.shortSide * 33 / 32;
        CIBImagesRAW8_0 crop, nn, ave;
        Crop(image, x1, y1, x2, y2, crop);
        crop.ResizeNNShortFix(&nn, 192);
        const int byNN = ReferenceScore(nn);
        const int score = Scores(image, {Box(x1, y1, x2, y2)})[0];
        if (r.average) {
            crop.ResizeAveShortFix(&ave, 192);
            const int byAverage = ReferenceScore(ave);
            if (r.distinct) {
                ASSERT_NE(byAverage, byNN);
            }
            EXPECT_EQ(score, byAverage);
        } else {
            EXPECT_EQ(score, byNN);
        }
    }
}

TEST(FaceBlur, BoxesMeetTheEdgesOrScore0) {
    CIBImagesRAW8_0 image;
    Noise(image, 200, 150, 3);
    CIBImagesRAW8_0 corner;
    Crop(image, 100, 70, 200, 150, corner);
    CIBImagesRAW8_0 scaled;
    corner.ResizeNNShortFix(&scaled, 192);
    const int touching = ReferenceScore(scaled);
    ASSERT_GT(touching, 0);
    const std::vector<int> scores =
        Scores(image, {
                          Box(100, 70, 200, 150),  // right and bottom edge
                          Box(100, 70, 201, 150),  // one beyond the right
                          Box(100, 70, 200, 151),  // one beyond the bottom
                          Box(-1, 10, 50, 60),     // left of the image
                          Box(10, -1, 50, 60),     // above it
                          Box(10, 10, 10, 60),     // no width
                          Box(10, 10, 60, 10),     // no height
                          CIBFacePosition(),       // no position
                      });
    EXPECT_EQ(scores, std::vector<int>({touching, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(FaceBlur, NoFaceKeepsTheEarlierScores) {
    CIBImagesRAW8_0 image;
    Noise(image, 64, 64, 1);
    IBTestHandle handle;
    handle.prv()->faceBlurScores.Add(7);
    handle.prv()->faceBlurScores.Add(8);
    CIBFaceArray none;
    CIBSensingBlurDetection::FaceBlurDetection(&image, &none, handle.prv());
    const auto& scores = handle.prv()->faceBlurScores;
    ASSERT_EQ(scores.GetCount(), 2);
    EXPECT_EQ(scores[0], 7);
    EXPECT_EQ(scores[1], 8);

    // With faces the list is replaced, one score per face.
    CIBFaceArray two;
    two.InsertAt(0, Box(0, 0, 64, 64));
    two.InsertAt(1, Box(0, 0, 64, 64));
    CIBSensingBlurDetection::FaceBlurDetection(&image, &two, handle.prv());
    ASSERT_EQ(scores.GetCount(), 2);
    EXPECT_GT(scores[0], 0);
    EXPECT_EQ(scores[0], scores[1]);
}

}  // namespace
