// Tests of the three-level blurred luminance mask of the dynamic-range correction.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "CIBParamPrv.h"
#include "Function/Sensing/IBSensingMain.h"
#include "IBHandleFixture.h"
#include "Records/IICCDrcMaskArg.h"

// The three-level blurred luminance mask of the dynamic-range correction.
namespace {

const int kK[5][5] = {
    {0, 2, 5, 2, 0}, {2, 34, 94, 34, 2}, {5, 94, 254, 94, 5}, {2, 34, 94, 34, 2}, {0, 2, 5, 2, 0}};

using Plane = std::vector<int>;

// Direct forms, one pixel at a time, of the blur, the 9 x 9 block means and the mask.
Plane RefBlur(const Plane& p, int w, int h) {
    Plane out(p.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int s = 0, n = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                    s += kK[dy + 2][dx + 2] * p[yy * w + xx];
                    n += kK[dy + 2][dx + 2];
                }
            out[y * w + x] = n ? s / n : 0;
        }
    return out;
}

Plane RefBlocks(const Plane& p, int w, int h, int bw, int bh) {
    Plane out(bw * bh);
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            int s = 0, n = 0;
            for (int y = 8 * by; y <= 8 * by + 8 && y < h; ++y)
                for (int x = 8 * bx; x <= 8 * bx + 8 && x < w; ++x) {
                    s += p[y * w + x];
                    ++n;
                }
            out[by * bw + bx] = s / n;
        }
    return out;
}

int At(const Plane& p, int w, int h, int x, int y) {
    return p[std::min(y, h - 1) * w + std::min(x, w - 1)];
}

Plane RefMask(const Plane& src, int w, int h) {
    const int L = (w + 7) / 8, N = (h + 7) / 8, M = (L + 7) / 8, O = (N + 7) / 8;
    const Plane l0 = RefBlur(src, w, h);
    const Plane b1 = RefBlocks(src, w, h, L, N);
    const Plane l1 = RefBlur(b1, L, N);
    const Plane l2 = RefBlur(RefBlocks(b1, L, N, M, O), M, O);
    Plane out(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int64_t a0 = l0[y * w + x];
            const int cx = x / 8, cy = y / 8, fx = x % 8, fy = y % 8;
            const int64_t a1 = (8 - fx) * (8 - fy) * At(l1, L, N, cx, cy) +
                               fx * (8 - fy) * At(l1, L, N, cx + 1, cy) +
                               (8 - fx) * fy * At(l1, L, N, cx, cy + 1) +
                               fx * fy * At(l1, L, N, cx + 1, cy + 1);
            const int dx = x / 64, dy = y / 64, gx = x % 64, gy = y % 64;
            const int64_t a2 = (64 - gx) * (64 - gy) * At(l2, M, O, dx, dy) +
                               gx * (64 - gy) * At(l2, M, O, dx + 1, dy) +
                               (64 - gx) * gy * At(l2, M, O, dx, dy + 1) +
                               gx * gy * At(l2, M, O, dx + 1, dy + 1);
            out[y * w + x] = static_cast<int>(((4096 * a0 + 64 * a1 + a2) / 3 + 2048) / 4096);
        }
    return out;
}

struct MaskRun {
    int w, h, stride;
    std::vector<uint8_t> src, work, dst;
    IICC_DRC_MaskArg arg{};
    MaskRun(int width, int height, int pad = 3) : w(width), h(height), stride(width + pad) {
        src.assign(static_cast<size_t>(stride) * h, 0);
        work.assign(static_cast<size_t>(stride) * h + 2 * 4096 + 64, 0xAB);
        dst.assign(static_cast<size_t>(w) * h, 0);
    }
    void Set(const Plane& p) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) src[y * stride + x] = static_cast<uint8_t>(p[y * w + x]);
    }
    int Run() {
        arg = IICC_DRC_MaskArg{};
        arg.workBuffer = work.data();
        arg.workSize = static_cast<uint32_t>(work.size());
        arg.srcPixels = src.data();
        arg.srcWidth = static_cast<uint16_t>(w);
        arg.srcHeight = static_cast<uint16_t>(h);
        arg.srcStride = static_cast<uint16_t>(stride);
        arg.dstWidth = arg.coveredWidth = w;
        arg.dstHeight = arg.coveredHeight = h;
        arg.dstPixels = dst.data();
        arg.dstStride = w;
        arg.dstSize = static_cast<uint32_t>(dst.size());
        arg.maxLineLength = 65535;
        return IICC_DRC_MakeMaskImage(&arg);
    }
};

TEST(CIBAutoFixMask, UniformStaysUniform) {
    for (int v : {0, 1, 128, 254, 255}) {
        MaskRun r(37, 21);
        r.Set(Plane(37 * 21, v));
        ASSERT_EQ(r.Run(), 1);
        for (uint8_t m : r.dst) ASSERT_EQ(m, v);
        EXPECT_EQ(r.arg.subsampling, 1);
        EXPECT_EQ(r.arg.producedWidth, 37);
        EXPECT_EQ(r.arg.producedHeight, 21);
    }
}

TEST(CIBAutoFixMask, MatchesDirectFormOnRandomImages) {
    std::mt19937 rng(7);
    const int sizes[][2] = {{1, 1}, {2, 3}, {5, 5}, {9, 17}, {64, 8}, {70, 130}, {200, 67}};
    for (const auto& s : sizes) {
        const int w = s[0], h = s[1];
        Plane p(w * h);
        for (int& v : p) v = static_cast<int>(rng() % 256);
        MaskRun r(w, h);
        r.Set(p);
        ASSERT_EQ(r.Run(), 1) << w << "x" << h;
        const Plane want = RefMask(p, w, h);
        for (int i = 0; i < w * h; ++i) {
            ASSERT_EQ(r.dst[i], want[i]) << w << "x" << h << " at " << i % w << "," << i / w;
        }
    }
}

TEST(CIBAutoFixMask, BlurAtCornersAndEdgesUsesInsideWeights) {
    // An image 0 except one 255 at the corner (0, 0); level 0 sits at the start of the work
    // area. Each divisor is the sum of the weights inside the image, worked out by hand.
    MaskRun r(10, 10, 0);
    Plane p(100, 0);
    p[0] = 255;
    r.Set(p);
    ASSERT_EQ(r.Run(), 1);
    const uint8_t* l0 = r.work.data();
    // Corner (0,0): inside weights 254 + 94 + 94 + 34 + 5 + 5 + 2 + 2 + 0 = 490.
    EXPECT_EQ(l0[0], 255 * 254 / 490);
    // Edge (1,0): inside rows 0..2, columns 0..3: 94+254+94+5 + 34+94+34+2 + 2+5+2+0 = 620.
    EXPECT_EQ(l0[1], 255 * 94 / 620);
    // Interior (2,2): the full 802.
    EXPECT_EQ(l0[2 * 10 + 2], 255 * 0 / 802);
    // (1,1): all but the top row and the left column (9 each): 784.
    EXPECT_EQ(l0[1 * 10 + 1], 255 * 34 / 784);
}

TEST(CIBAutoFixMask, BrightPixelReachesExactlyItsBlocks) {
    // 40 x 40: level 1 is 5 x 5 blocks. A pixel at (16, 24) sits in the 9 x 9 windows of the
    // blocks whose start is 8 or 16 (x) and 16 or 24 (y): bx 1..2, by 2..3.
    const int w = 40, h = 40;
    MaskRun r(w, h, 0);
    Plane p(w * h, 0);
    p[24 * w + 16] = 243;
    r.Set(p);
    ASSERT_EQ(r.Run(), 1);
    const uint8_t* avg1 = r.work.data() + w * h;
    for (int by = 0; by < 5; ++by)
        for (int bx = 0; bx < 5; ++bx) {
            const bool holds = (bx == 1 || bx == 2) && (by == 2 || by == 3);
            EXPECT_EQ(avg1[by * 5 + bx], holds ? 243 / 81 : 0) << bx << "," << by;
        }
    // At the edge the window is clipped: block (4, 4) averages 32..39 (8 x 8); the window of
    // block (3, 3) ends at 32 and does not hold (39, 39).
    MaskRun e(w, h, 0);
    Plane q(w * h, 0);
    q[39 * w + 39] = 192;
    e.Set(q);
    ASSERT_EQ(e.Run(), 1);
    const uint8_t* eavg = e.work.data() + w * h;
    EXPECT_EQ(eavg[4 * 5 + 4], 192 / 64);
    EXPECT_EQ(eavg[3 * 5 + 3], 0);
}

TEST(CIBAutoFixMask, BilinearStepsRepeatTheLastRowAndColumn) {
    // A left half 0, right half 255 (16 x 8): level-1 blocks 0 and 1; the mask's level-1 share
    // rises in steps of 1/8 of the block difference inside block 0 and stays flat in block 1.
    const int w = 16, h = 8;
    Plane p(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[y * w + x] = x < 8 ? 0 : 255;
    MaskRun r(w, h, 0);
    r.Set(p);
    ASSERT_EQ(r.Run(), 1);
    const Plane want = RefMask(p, w, h);
    for (int i = 0; i < w * h; ++i) ASSERT_EQ(r.dst[i], want[i]) << i;
    // The last column repeats: columns 8..15 use block 1 only for level 1.
    const uint8_t* blur1 = r.work.data() + w * h + 2;
    const int b0 = blur1[0], b1 = blur1[1];
    EXPECT_LT(b0, b1);
}

TEST(CIBAutoFixMask, RefusesMissingPartsAndSmallWorkArea) {
    MaskRun r(20, 20);
    ASSERT_EQ(r.Run(), 1);
    EXPECT_EQ(IICC_DRC_MakeMaskImage(nullptr), 0);
    IICC_DRC_MaskArg a = r.arg;
    a.workBuffer = nullptr;
    EXPECT_EQ(IICC_DRC_MakeMaskImage(&a), 0);
    a = r.arg;
    a.srcPixels = nullptr;
    EXPECT_EQ(IICC_DRC_MakeMaskImage(&a), 0);
    a = r.arg;
    a.dstPixels = nullptr;
    EXPECT_EQ(IICC_DRC_MakeMaskImage(&a), 0);
    a = r.arg;
    a.srcWidth = 0;
    EXPECT_EQ(IICC_DRC_MakeMaskImage(&a), 0);
    // h*K + 2*(L*N + M*O) = 20*23 + 2*(9 + 1) = 480 bytes exactly is enough, one less is not.
    a = r.arg;
    a.workSize = 480;
    EXPECT_EQ(IICC_DRC_MakeMaskImage(&a), 1);
    a.workSize = 479;
    EXPECT_EQ(IICC_DRC_MakeMaskImage(&a), 0);
}

TEST(CIBAutoFixMask, SmallDestinationIsSubsampled) {
    MaskRun r(40, 30);
    r.Set(Plane(40 * 30, 90));
    r.Run();
    IICC_DRC_MaskArg a = r.arg;
    a.dstSize = 20 * 15;  // room for every second pixel
    a.dstStride = 20;
    ASSERT_EQ(IICC_DRC_MakeMaskImage(&a), 1);
    EXPECT_EQ(a.subsampling, 2);
    EXPECT_EQ(a.producedWidth, 20);
    EXPECT_EQ(a.producedHeight, 15);
    a.dstSize = 1;  // would need t = 64
    EXPECT_EQ(IICC_DRC_MakeMaskImage(&a), 0);
}

TEST(CIBAutoFixMask, SensingEntry) {
    IBTestHandle handle;
    CIBParamPrv& prv = *handle.prv();
    CIBImageY8 grey, mask;
    EXPECT_THROW(IB_SensingMain_MakeMask(nullptr, &mask, &prv), CIBException);
    try {
        IB_SensingMain_MakeMask(&grey, nullptr, &prv);
        FAIL();
    } catch (const CIBException& e) {
        EXPECT_EQ(e.getCode(), CIBException::IBEX_INVALID_ARGUMENT);
    }
    grey.Create(33, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 33; ++x) grey.RowPtr(y)[x] = static_cast<uint8_t>(x * 7 + y);
    prv.drcWeight = 70;
    IB_SensingMain_MakeMask(&grey, &mask, &prv);
    EXPECT_EQ(prv.drcWeight, 70);
    ASSERT_EQ(mask.GetWidth(), 33);
    ASSERT_EQ(mask.GetHeight(), 20);
    Plane p(33 * 20);
    for (int i = 0; i < 33 * 20; ++i) p[i] = (i % 33) * 7 + i / 33;
    const Plane want = RefMask(p, 33, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 33; ++x) ASSERT_EQ(mask.RowPtr(y)[x], want[y * 33 + x]);
    EXPECT_EQ(prv.drcMaskArg.transpose, 0);
    EXPECT_EQ(prv.drcMaskArg.dstOffsetX, 0);
    EXPECT_EQ(prv.drcMaskArg.maxLineLength, 65535);
    EXPECT_EQ(prv.drcMaskArg.subsampling, 1);
    EXPECT_EQ(prv.drcMaskArg.producedWidth, 33);
    EXPECT_EQ(prv.drcMaskArg.workBuffer, nullptr);

    // 768 x 4096 needs 3,145,728 bytes for level 0 alone plus the levels: too much.
    CIBImageY8 tall;
    tall.Create(768, 4096);
    prv.drcWeight = 70;
    IB_SensingMain_MakeMask(&tall, &mask, &prv);
    EXPECT_EQ(prv.drcWeight, 0);
}

}  // namespace
