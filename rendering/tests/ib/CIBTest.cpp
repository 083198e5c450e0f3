// Tests of CIB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "CIB.h"
#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "IBPipelineTestUtil.h"
#include "Image/IBMemory.h"

namespace {

// A caller image descriptor over a buffer of its own.
struct CallerImage {
    CallerImage(int w, int h, CIBImageBase::colorFormat_t format, int stride,
                CIBImageBase::colorSpace_t space = CIBImageBase::CS_SRGB)
        : bytes(static_cast<size_t>(stride > 0 ? stride : 1) * (h > 0 ? h : 1)) {
        image.SetImageData(w, h, stride, bytes.data(), format, space);
    }
    std::vector<uint8_t> bytes;
    CIBImageBase image;
};

struct Handle {
    Handle() { param.handle = CIB_ParamInit(&param); }
    CIBParam param;
};

TEST(CIB, SetImageRefusesSourcesBySizeAndShortSize) {
    struct Row {
        int w, h, shortSize;
        int code;  // 0: accepted
    };
    const Row rows[] = {
        {32, 32, 0, 0},    {31, 40, 0, 10},  {40, 31, 0, 10},  {65536, 40, 0, 9},
        {40, 65536, 0, 9}, {40, 40, 31, 10}, {40, 40, -1, 10}, {40, 40, 32, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " short " << r.shortSize);
        Handle h;
        // Refused sources are never read, so a small buffer stands for the large ones.
        const bool small = r.w <= 64 && r.h <= 64;
        CallerImage src(small ? r.w : 1, small ? r.h : 1, CIBImageBase::CF_RAW8_0,
                        3 * (small ? r.w : 1));
        src.image.SetWidth(r.w);
        src.image.SetHeight(r.h);
        src.image.SetStride(3 * r.w);
        CIB cib;
        cib.Init();
        cib.SetCIBShortSize(r.shortSize);
        EXPECT_EQ(cib.SetImage(h.param, src.image), r.code == 0);
        EXPECT_EQ(cib.GetErrorCode(), r.code);
    }
    // 65535 x 32768 at three bytes a pixel passes the side limits but not the byte limit.
    Handle h;
    CallerImage src(1, 1, CIBImageBase::CF_RAW8_0, 3);
    src.image.SetImageData(65535, 32768, 3 * 65535, src.bytes.data(), CIBImageBase::CF_RAW8_0,
                           CIBImageBase::CS_SRGB);
    CIB cib;
    cib.Init();
    EXPECT_FALSE(cib.SetImage(h.param, src.image));
    EXPECT_EQ(cib.GetErrorCode(), 9);
}

TEST(CIB, AFailingSetImageLeavesTheObjectEmpty) {
    IBPhoto photo(64, 48, 0);
    CIBImageBase bad;  // format 7
    EXPECT_FALSE(photo.cib.SetImage(photo.param, bad));
    EXPECT_EQ(photo.cib.GetErrorCode(), 3);
    int w = -1, h = -1;
    photo.cib.GetOutputImageSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_FALSE(photo.Exec());
    EXPECT_EQ(photo.cib.GetErrorCode(), 5);
}

TEST(CIB, ExecChecksTheOutputAndKeepsTheWorkingImage) {
    IBPhoto photo(101, 48, 0);
    CallerImage wrongSize(100, 48, CIBImageBase::CF_RAW8_0, 300);
    EXPECT_FALSE(photo.cib.Exec(photo.param, wrongSize.image));
    EXPECT_EQ(photo.cib.GetErrorCode(), 3);
    // Three bytes a pixel without the row padding of the bottom-up layout.
    CallerImage unpadded(101, 48, CIBImageBase::CF_DIB8_0, 303);
    EXPECT_FALSE(photo.cib.Exec(photo.param, unpadded.image));
    EXPECT_EQ(photo.cib.GetErrorCode(), 3);
    CallerImage otherSpace(101, 48, CIBImageBase::CF_RAW8_0, 303, CIBImageBase::CS_ADOBE_RGB);
    EXPECT_FALSE(photo.cib.Exec(photo.param, otherSpace.image));
    CallerImage padded(101, 48, CIBImageBase::CF_DIB8_0, 304);
    EXPECT_TRUE(photo.cib.Exec(photo.param, padded.image));
    EXPECT_EQ(photo.cib.GetErrorCode(), 0);
}

TEST(CIB, OutputMemoryFollowsTheFormat) {
    IBPhoto photo(1001, 40, 0);
    struct Row {
        CIBImageBase::colorFormat_t format;
        int stride;
    };
    const Row rows[] = {{CIBImageBase::CF_DIB8_0, 3004}, {CIBImageBase::CF_RGBA8_0, 4004},
                        {CIBImageBase::CF_RAW8_8, 6006}, {CIBImageBase::CF_RAW8_0, 3003},
                        {CIBImageBase::CF_BGR8_0, 3003}, {CIBImageBase::CF_XRGB8_0, 4004},
                        {CIBImageBase::CF_NONE, 0}};
    for (const Row& r : rows) {
        unsigned int size = 1;
        int stride = 1;
        photo.cib.GetOutputMemorySize(r.format, size, stride);
        EXPECT_EQ(stride, r.stride) << r.format;
        EXPECT_EQ(size, static_cast<unsigned int>(r.stride * 40)) << r.format;
    }
}

TEST(CIB, AFailedJobCallOnTheHandleStopsEveryRun) {
    IBPhoto photo(64, 48, 0);
    photo.param.result = 3;
    EXPECT_FALSE(photo.Exec());
    EXPECT_EQ(photo.cib.GetErrorCode(), 3);
    CIB other;
    other.Init();
    EXPECT_FALSE(other.SetImage(photo.param, photo.source));
    EXPECT_EQ(other.GetErrorCode(), 3);
    CIBImageRAW8_0 out;
    out.SetColorSpace(CIBImageBase::CS_SRGB);
    out.Create(64, 48);
    EXPECT_FALSE(other.ExecFinal(photo.param, photo.source, out));
    EXPECT_EQ(other.GetErrorCode(), 3);
}

TEST(CIB, SixteenBitSamplesComeBackAsTheyWent) {
    Handle h;
    CallerImage src(32, 32, CIBImageBase::CF_RAW8_8, 6 * 32);
    auto* s = reinterpret_cast<uint16_t*>(src.bytes.data());
    for (int i = 0; i < 32 * 32 * 3; ++i) s[i] = (i % 3 == 0) ? 65535 : (i % 3 == 1) ? 257 : 1;
    CIB cib;
    cib.Init();
    ASSERT_TRUE(cib.SetImage(h.param, src.image));
    CallerImage out(32, 32, CIBImageBase::CF_RAW8_8, 6 * 32);
    ASSERT_TRUE(cib.Exec(h.param, out.image));
    const auto* o = reinterpret_cast<const uint16_t*>(out.bytes.data());
    for (int i = 0; i < 32 * 32 * 3; ++i) {
        ASSERT_EQ(o[i], (i % 3 == 0) ? 65535 : (i % 3 == 1) ? 257 : 0) << i;
    }
}

TEST(CIB, AFinalRenderLeavesNoWorkingImage) {
    IBPhoto photo(64, 48, 0);
    CIBImageRAW8_0 out;
    out.SetColorSpace(CIBImageBase::CS_SRGB);
    out.Create(64, 48);
    ASSERT_TRUE(photo.cib.ExecFinal(photo.param, photo.source, out));
    int w = -1, h = -1;
    photo.cib.GetOutputImageSize(w, h);
    EXPECT_EQ(w + h, 0);
    EXPECT_FALSE(photo.Exec());
    EXPECT_EQ(photo.cib.GetErrorCode(), 5);
    int major = 0, minor = 1, revision = 1;
    photo.cib.GetVersion(major, minor, revision);
    EXPECT_EQ(major * 100 + minor * 10 + revision, 800);
}

// From an 8-bit source the final render writes any other 8-bit layout directly: a DIB output
// holds the source's pixels as bottom-up B,G,R rows (checked by hand against the source bytes)
// and its padding bytes are left as the caller set them.
TEST(CIB, AFinalRenderWritesAnotherEightBitLayoutDirectly) {
    const int w = 37;  // 111 bytes a row: one byte of padding in a DIB
    const int h = 33;
    CIBImageRAW8_0 source;
    IBMakeUniqueSource(source, w, h);
    const int stride = 112;
    CallerImage out(w, h, CIBImageBase::CF_DIB8_0, stride);
    std::fill(out.bytes.begin(), out.bytes.end(), 0xAB);
    Handle handle;
    CIB cib;
    cib.Init();
    ASSERT_TRUE(cib.ExecFinal(handle.param, source, out.image)) << cib.GetErrorCode();
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = source.RowPtr(y);
        const uint8_t* row = out.bytes.data() + static_cast<size_t>(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(row[3 * x], in[3 * x + 2]) << x << "," << y;
            ASSERT_EQ(row[3 * x + 1], in[3 * x + 1]) << x << "," << y;
            ASSERT_EQ(row[3 * x + 2], in[3 * x]) << x << "," << y;
        }
        EXPECT_EQ(row[3 * w], 0xAB) << y;
    }

    struct Row {
        CIBImageBase::colorFormat_t format;
        int stride;
        bool accepted;
    };
    const Row rows[] = {
        {CIBImageBase::CF_DIB8_0, 112, true},  {CIBImageBase::CF_DIB8_0, 111, false},
        {CIBImageBase::CF_RGBA8_0, 148, true}, {CIBImageBase::CF_RGBA8_0, 150, false},
        {CIBImageBase::CF_BGR8_0, 111, true},  {CIBImageBase::CF_RAW8_8, 222, false},
        {CIBImageBase::CF_RAW8_0, 112, false},  // the source's own layout takes its stride
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.format << " stride " << r.stride);
        CallerImage o(w, h, r.format, r.stride);
        CIB c;
        c.Init();
        EXPECT_EQ(c.ExecFinal(handle.param, source, o.image), r.accepted);
        EXPECT_EQ(c.GetErrorCode(), r.accepted ? 0 : 3);
    }
    // A 16-bit source renders only into its own layout.
    CallerImage wide(w, h, CIBImageBase::CF_RAW8_8, 6 * w);
    CallerImage dib(w, h, CIBImageBase::CF_DIB8_0, stride);
    CIB c;
    c.Init();
    EXPECT_FALSE(c.ExecFinal(handle.param, wide.image, dib.image));
    EXPECT_EQ(c.GetErrorCode(), 3);
}

// Where each 8-bit layout keeps a pixel's samples, written out by hand.
struct Layout {
    CIBImageBase::colorFormat_t format;
    int bytes;      // per pixel
    int r, g, b;    // offsets of the samples in a pixel
    bool bottomUp;  // the last picture row first in memory
    bool padded;    // rows padded to 4 bytes
};
constexpr Layout kLayouts[] = {
    {CIBImageBase::CF_DIB8_0, 3, 2, 1, 0, true, true},
    {CIBImageBase::CF_RGBA8_0, 4, 0, 1, 2, false, false},
    {CIBImageBase::CF_RAW8_0, 3, 0, 1, 2, false, false},
    {CIBImageBase::CF_BGRA8_0, 4, 2, 1, 0, false, false},
    {CIBImageBase::CF_BGR8_0, 3, 2, 1, 0, false, false},
    {CIBImageBase::CF_XRGB8_0, 4, 1, 2, 3, false, false},
};

int LayoutStride(const Layout& l, int w) {
    return l.padded ? (l.bytes * w + 3) / 4 * 4 : l.bytes * w;
}

uint8_t* PixelAt(const Layout& l, std::vector<uint8_t>& bytes, int w, int h, int x, int y) {
    const int row = l.bottomUp ? h - 1 - y : y;
    return bytes.data() + static_cast<size_t>(row) * LayoutStride(l, w) +
           static_cast<size_t>(x) * l.bytes;
}

// With nothing to correct the final render of an 8-bit source gives its samples back in the
// output's layout, unrounded, over several bands of rows (2000 pixels a row is 21 rows of
// working samples to a band, so 50 rows end in a short band), and leaves the output's fourth
// bytes and row padding as the caller set them. It needs no full-size working image: with
// every single allocation above 400 KB refused (the working image would take 600 KB) it still
// succeeds.
TEST(CIB, AFinalRenderWithNothingToCorrectGivesTheSourceInEveryLayout) {
    const int w = 2001;  // odd, so a DIB row carries padding
    const int h = 50;
    for (const Layout& in : kLayouts) {
        std::vector<uint8_t> sourceBytes(static_cast<size_t>(LayoutStride(in, w)) * h);
        uint32_t seed = 12345;
        for (auto& v : sourceBytes)
            v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
        CIBImageBase source;
        source.SetImageData(w, h, LayoutStride(in, w), sourceBytes.data(), in.format,
                            CIBImageBase::CS_SRGB);
        for (const Layout& out : kLayouts) {
            SCOPED_TRACE(testing::Message() << in.format << " into " << out.format);
            CallerImage o(w, h, out.format, LayoutStride(out, w));
            std::fill(o.bytes.begin(), o.bytes.end(), 0xAB);
            Handle handle;
            CIB cib;
            cib.Init();
            IBAllocTestHook::SetByteBudget(400u << 10);
            const bool ok = cib.ExecFinal(handle.param, source, o.image);
            IBAllocTestHook::Reset();
            ASSERT_TRUE(ok) << cib.GetErrorCode();
            std::vector<uint8_t> expected(o.bytes.size(), 0xAB);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const uint8_t* s = PixelAt(in, sourceBytes, w, h, x, y);
                    uint8_t* d = PixelAt(out, expected, w, h, x, y);
                    d[out.r] = s[in.r];
                    d[out.g] = s[in.g];
                    d[out.b] = s[in.b];
                }
            }
            ASSERT_TRUE(o.bytes == expected);
        }
    }
}

// A render with nothing to correct whose output lies over its own source: in the source's own
// layout each band is written back where it was read; in another one (R,G,B read from the
// buffer's first byte, R,G,B,A written from it) the whole source is read before anything is
// written, so every pixel still comes from the source as it was.
TEST(CIB, AFinalRenderOverItsOwnSourceReadsTheSourceAsItWas) {
    const int w = 2001;
    const int h = 50;
    for (const CIBImageBase::colorFormat_t format :
         {CIBImageBase::CF_RAW8_0, CIBImageBase::CF_RGBA8_0}) {
        SCOPED_TRACE(testing::Message() << "output " << format);
        const int bytes = format == CIBImageBase::CF_RAW8_0 ? 3 : 4;
        std::vector<uint8_t> buffer(static_cast<size_t>(4) * w * h);
        uint32_t seed = 777;
        for (auto& v : buffer) v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
        const std::vector<uint8_t> before = buffer;
        CIBImageBase source;
        source.SetImageData(w, h, 3 * w, buffer.data(), CIBImageBase::CF_RAW8_0,
                            CIBImageBase::CS_SRGB);
        CIBImageBase output;
        output.SetImageData(w, h, bytes * w, buffer.data(), format, CIBImageBase::CS_SRGB);
        Handle handle;
        CIB cib;
        cib.Init();
        ASSERT_TRUE(cib.ExecFinal(handle.param, source, output)) << cib.GetErrorCode();
        std::vector<uint8_t> expected = before;
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
            for (size_t k = 0; k < 3; ++k) expected[bytes * i + k] = before[3 * i + k];
        }
        ASSERT_TRUE(buffer == expected);
    }
}

TEST(CIB, TheBoundColourSpaceRefusesAnotherOne) {
    IBPhoto photo(64, 48, 0);
    ASSERT_TRUE(photo.Exec());
    CIBImageRAW8_0 adobe(CIBImageBase::CS_ADOBE_RGB);
    IBMakeUniqueSource(adobe, 64, 48);
    adobe.SetColorSpace(CIBImageBase::CS_ADOBE_RGB);
    CIB other;
    other.Init();
    ASSERT_TRUE(other.SetImage(photo.param, adobe));
    CIBImageRAW8_0 out(CIBImageBase::CS_ADOBE_RGB);
    out.Create(64, 48);
    EXPECT_FALSE(other.Exec(photo.param, out));
    EXPECT_EQ(other.GetErrorCode(), 3);
}

}  // namespace
