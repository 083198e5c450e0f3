// Tests of CIBCopyTo.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "IBTestPixels.h"
#include "IBTestUtil.h"
#include "Image/CIBCopyTo.h"
#include "Image/CIBImageClasses.h"
#include "Image/IBStreamRows.h"

namespace {

constexpr auto kS = CIBImageBase::CS_SRGB;

// One pixel of Src holding `in`, copied in equal colour spaces into Dst.
template <class Src, class Dst>
Px CopyOne(Px in) {
    Src src;
    Dst dst;
    src.SetColorSpace(kS);
    dst.SetColorSpace(kS);
    src.Create(1, 1);
    SetPixel(src, 0, 0, in);
    CIB_CopyTo(&src, &dst);
    return GetPixel(dst, 0, 0);
}

TEST(CIB_CopyTo, ScaleStepsInEqualSpaces) {
    EXPECT_EQ((CopyOne<CIBImageRAW8_0, CIBImageRAW8_8>({255, 128, 0})), (Px{65280, 32768, 0}));
    EXPECT_EQ((CopyOne<CIBImageRAW8_8, CIBImageRAW8_0>({65280, 32768, 0})), (Px{255, 128, 0}));
    // 8.8 -> 8.0 rounds halves up and clamps above full scale.
    EXPECT_EQ((CopyOne<CIBImageRAW8_8, CIBImageRAW8_0>({128 * 256 + 127, 128 * 256 + 128, 65535})),
              (Px{128, 129, 255}));
    EXPECT_EQ((CopyOne<CIBImageRAW8_8, CIBImageRAW8_8>({65535, 65281, 1})), (Px{65280, 65280, 1}));
    // 8.0 -> 10.6, 8.8 -> 10.6 (rounded), 10.6 -> 8.8 and 10.6 -> 8.0 (rounded).
    EXPECT_EQ((CopyOne<CIBImagesRAW8_0, CIBImageEXSRGB48>({255, 1, 0})), (Px{16320, 64, 0}));
    EXPECT_EQ((CopyOne<CIBImageaRAW8_8, CIBImageEXSRGB48>({65280, 5, 6})), (Px{16320, 1, 2}));
    EXPECT_EQ((CopyOne<CIBImageEXSRGB48, CIBImagesRAW8_8>({16320, 1, -5})), (Px{65280, 4, 0}));
    EXPECT_EQ((CopyOne<CIBImageEXSRGB48, CIBImagesRAW8_0>({31, 32, -64})), (Px{0, 1, 0}));
    EXPECT_EQ((CopyOne<CIBImageSRGB48, CIBImagesRAW8_0>({16320, 65535, 95})), (Px{255, 255, 1}));
    // The clamp holds for every pair: a signed 10.6 destination keeps no extended range.
    EXPECT_EQ((CopyOne<CIBImageEXSRGB48, CIBImageEXSRGB48>({-64, 32767, 5})), (Px{0, 16320, 5}));
}

TEST(CIB_CopyTo, ChannelOrderOfEveryLayout) {
    // B,G,R bytes (10, 20, 30) are R 30, G 20, B 10.
    CIBImageBGR8_0 bgr(kS);
    bgr.Create(1, 1);
    const uint8_t raw[3] = {10, 20, 30};
    std::copy(raw, raw + 3, bgr.GetImagePtr());
    CIBImageRAW8_8 work(kS);
    bgr.CopyTo(&work);
    EXPECT_EQ(GetPixel(work, 0, 0), (Px{7680, 5120, 2560}));

    // The working image out to every 8-bit layout: bytes in memory.
    const Px rgb = {1 << 8, 2 << 8, 3 << 8};
    work.Create(1, 1);
    SetPixel(work, 0, 0, rgb);
    auto bytes = [](auto& img, int n) {
        const uint8_t* p = img.GetImagePtr();
        return std::vector<int>(p, p + n);
    };
    CIBImageRGBA8_0 rgba(kS);
    CIBImageBGRA8_0 bgra(kS);
    CIBImageXRGB8_0 xrgb(kS);
    CIBImageBGR8_0 bgr2(kS);
    CIBImageDIB8_0 dib(kS);
    work.CopyTo(&rgba);
    work.CopyTo(&bgra);
    work.CopyTo(&xrgb);
    work.CopyTo(&bgr2);
    work.CopyTo(&dib);
    EXPECT_EQ(bytes(rgba, 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(bytes(bgra, 3), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(std::vector<int>(xrgb.GetImagePtr() + 1, xrgb.GetImagePtr() + 4),
              (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(bytes(bgr2, 3), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(bytes(dib, 3), (std::vector<int>{3, 2, 1}));
}

TEST(CIB_CopyTo, FourthBytesAndRowPaddingAreNeverTouched) {
    CIBImageRAW8_8 work(kS);
    work.Create(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) SetPixel(work, x, y, {256 * (x + 1), 256 * (y + 1), 0});

    std::vector<uint8_t> rgbaMem(16, 0xee), xrgbMem(16, 0xee), dibMem(16, 0xee);
    CIBImageRGBA8_0 rgba(kS);
    rgba.SetBufferWithoutCopy(rgbaMem.data(), 2, 2, 8);
    CIBImageXRGB8_0 xrgb(kS);
    xrgb.SetBufferWithoutCopy(xrgbMem.data(), 2, 2, 8);
    CIBImageDIB8_0 dib(kS);
    dib.SetBufferWithoutCopy(dibMem.data(), 2, 2, 8);
    work.CopyTo(&rgba);
    work.CopyTo(&xrgb);
    work.CopyTo(&dib);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rgbaMem[i * 4 + 3], 0xee);  // alpha
        EXPECT_EQ(xrgbMem[i * 4], 0xee);      // pad
    }
    // DIB: picture row 0 in the last buffer row; bytes 6 and 7 of each row are padding.
    EXPECT_EQ((std::vector<int>(dibMem.begin() + 8, dibMem.begin() + 14)),
              (std::vector<int>{0, 1, 1, 0, 1, 2}));
    EXPECT_EQ((std::vector<int>(dibMem.begin(), dibMem.begin() + 6)),
              (std::vector<int>{0, 2, 1, 0, 2, 2}));
    for (int i : {6, 7, 14, 15}) EXPECT_EQ(dibMem[i], 0xee);

    // And back: a DIB's last buffer row is row 0 of the picture; a 4-byte source's fourth
    // byte is never read (it would otherwise show up nowhere, so check that 0xee doesn't).
    CIBImageRAW8_0 back(kS);
    dib.CopyTo(&back);
    EXPECT_EQ(GetPixel(back, 0, 0), (Px{1, 1, 0}));
    EXPECT_EQ(GetPixel(back, 1, 1), (Px{2, 2, 0}));
    CIBImageRAW8_0 fromRgba(kS);
    rgba.CopyTo(&fromRgba);
    EXPECT_EQ(GetPixel(fromRgba, 1, 0), (Px{2, 1, 0}));
}

TEST(CIB_CopyTo, WrappedDestinationOfAnotherSizeIsRefused) {
    CIBImageRAW8_8 work(kS);
    work.Create(3, 3);
    std::vector<uint8_t> mem(4 * 3 * 3, 0x11);
    CIBImageRAW8_0 dst(kS);
    dst.SetBufferWithoutCopy(mem.data(), 4, 3, 12);
    ExpectIBThrow([&] { work.CopyTo(&dst); }, 3);
    EXPECT_EQ(mem, std::vector<uint8_t>(36, 0x11));
}

TEST(CIB_CopyTo, PaddedDestinationStrideIsKept) {
    CIBImageRAW8_8 work(kS);
    work.Create(2, 2);
    SetPixel(work, 1, 1, {65280, 0, 256});
    std::vector<uint8_t> mem(2 * 10, 0x77);
    CIBImageRAW8_0 dst(kS);
    dst.SetBufferWithoutCopy(mem.data(), 2, 2, 10);
    work.CopyTo(&dst);
    EXPECT_EQ(dst.GetStride(), 10);
    EXPECT_EQ(mem[13], 255);
    EXPECT_EQ(mem[15], 1);
    for (int i : {6, 7, 8, 9, 16, 17, 18, 19}) EXPECT_EQ(mem[i], 0x77);
}

TEST(CIB_CopyTo, FailedCreateLeavesBeforeAnyPixel) {
    IBAllocHookGuard guard;
    CIBImageRAW8_0 src(kS);
    src.Create(4, 4);
    CIBImageRAW8_8 dst(kS);
    IBAllocTestHook::FailAfter(0);
    ExpectIBThrow([&] { src.CopyTo(&dst); }, 2);
    EXPECT_EQ(dst.GetImagePtr(), nullptr);
    EXPECT_EQ(dst.GetWidth(), 0);
}

}  // namespace

namespace {

// Every 8.8 sample into 8.0, and every byte into 8.8 and 10.6, against the plain rule.
TEST(CIB_CopyTo, ScaleRulesHoldForEverySample) {
    CIBImageRAW8_8 wide(kS);
    wide.Create(65536 / 4, 4);  // 65536 pixels, each sample v in R
    for (int v = 0; v < 65536; ++v) {
        uint16_t* p = wide.GetImagePtr() + 3 * v;
        p[0] = static_cast<uint16_t>(v);
        p[1] = static_cast<uint16_t>(65535 - v);
        p[2] = static_cast<uint16_t>(v ^ 0x5555);
    }
    CIBImageRAW8_0 narrow(kS);
    wide.CopyTo(&narrow);
    CIBImageBGR8_0 bgr(kS);
    wide.CopyTo(&bgr);
    auto rule = [](int v) { return std::min(255, (v + 128) >> 8); };
    for (int v = 0; v < 65536; ++v) {
        const uint8_t* p = narrow.GetImagePtr() + 3 * v;
        ASSERT_EQ(p[0], rule(v)) << v;
        ASSERT_EQ(p[1], rule(65535 - v)) << v;
        ASSERT_EQ(p[2], rule(v ^ 0x5555)) << v;
        ASSERT_EQ(bgr.GetImagePtr()[3 * v + 2], rule(v)) << v;
    }

    CIBImagesRAW8_0 bytes;
    bytes.Create(256, 1);
    for (int v = 0; v < 256; ++v) std::fill_n(bytes.GetImagePtr() + 3 * v, 3, v);
    CIBImagesRAW8_8 s88;
    CIBImageEXSRGB48 s106;
    bytes.CopyTo(&s88);
    bytes.CopyTo(&s106);
    for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(s88.GetImagePtr()[3 * v], v << 8);
        ASSERT_EQ(s106.GetImagePtr()[3 * v + 2], v << 6);
    }
}

// Short rows at every alignment of their destination: the rows that start before a 32-byte
// boundary and end before the next one too, and those that only have a part past the last.
TEST(IBStreamRows, NarrowRowsAtEveryAlignmentMatchTheRule) {
    auto rule = [](int v) { return std::min(255, (v + 128) >> 8); };
    alignas(32) uint8_t out[64 + 100 + 8];
    uint16_t in[100];
    for (int i = 0; i < 100; ++i) in[i] = static_cast<uint16_t>(65535 - i * 331);
    for (const int n : {0, 1, 5, 31, 32, 33, 64, 65, 100}) {
        for (int offset = 0; offset < 32; ++offset) {
            std::fill(std::begin(out), std::end(out), uint8_t{0x77});
            IBPixel::StreamNarrowRow(in, out + offset, n);
            for (int b = 0; b < static_cast<int>(sizeof out); ++b) {
                const int i = b - offset;
                const int want = i >= 0 && i < n ? rule(in[i]) : 0x77;
                ASSERT_EQ(out[b], want) << "n " << n << " offset " << offset << " byte " << b;
            }
        }
    }
}

// A full-size 8.8 image into caller memory (written past the caches from 16 MiB on) gives the
// same samples by the same rule, whatever a row's alignment, and leaves the row padding alone.
TEST(CIB_CopyTo, LargeImageNarrowsToTheSameSamples) {
    constexpr int kW = 2051;  // odd: the rows start at every alignment
    constexpr int kH = 2730;  // 2051 x 2730 x 3 samples: just over 16 MiB
    constexpr int kStride = kW * 3 + 5;
    constexpr int kOffset = 3;
    CIBImageRAW8_8 wide(kS);
    wide.Create(kW, kH);
    auto value = [](int64_t k) { return static_cast<int>((k * 40503) & 0xffff); };
    for (int y = 0; y < kH; ++y) {
        uint16_t* row = wide.RowPtr(y);
        for (int i = 0; i < kW * 3; ++i) {
            row[i] = static_cast<uint16_t>(value(static_cast<int64_t>(y) * kW * 3 + i));
        }
    }
    std::vector<uint8_t> mem(static_cast<size_t>(kStride) * kH + kOffset, 0x77);
    CIBImageRAW8_0 narrow(kS);
    narrow.SetBufferWithoutCopy(mem.data() + kOffset, kW, kH, kStride);
    wide.CopyTo(&narrow);
    auto rule = [](int v) { return std::min(255, (v + 128) >> 8); };
    std::vector<uint8_t> want(mem.size(), 0x77);
    for (int y = 0; y < kH; ++y) {
        const size_t row = static_cast<size_t>(narrow.RowPtr(y) - mem.data());
        for (int i = 0; i < kW * 3; ++i) {
            want[row + i] = static_cast<uint8_t>(rule(value(static_cast<int64_t>(y) * kW * 3 + i)));
        }
    }
    int64_t wrong = 0;
    int64_t firstWrong = -1;
    for (size_t b = 0; b < mem.size(); ++b) {
        if (mem[b] != want[b]) {
            if (firstWrong < 0) firstWrong = static_cast<int64_t>(b);
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0) << "first at byte " << firstWrong;
}

}  // namespace
