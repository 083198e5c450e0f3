// Tests of IBSetImageMain: builds everything a pipeline run needs from an accepted source.
#include <gtest/gtest.h>

#include <cstring>

#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "IBSetImageMain.h"
#include "IBTestUtil.h"

namespace {

// The defaulted comparison lets EXPECT_EQ compare a width and a height in one step, so a failure
// shows both numbers.
struct Size {
    int w, h;
    bool operator==(const Size&) const = default;
};

Size SizeOf(const CIBImageBase& image) {
    return {image.GetWidth(), image.GetHeight()};
}

// It stands in the same namespace as Size so that the test library finds it by argument lookup and
// prints 1333x1000 instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Size& s) {
    return os << s.w << "x" << s.h;
}

// A 24-bit R,G,B source with a pattern that varies along both axes.
void MakeSource(CIBImageRAW8_0& src, int w, int h) {
    src.Create(w, h);
    auto* p = static_cast<uint8_t*>(src.GetImagePtr());
    for (int y = 0; y < h; ++y) {
        // Rows are stepped by the stride, which may be larger than 3 * w. The product is formed in
        // 64 bits so that large images do not overflow an int.
        uint8_t* row = p + static_cast<int64_t>(y) * src.GetStride();
        for (int x = 0; x < w; ++x) {
            // The values wrap at 256: column 299 holds 43, which the test of the stage images
            // reads back.
            row[3 * x] = static_cast<uint8_t>(x);
            row[3 * x + 1] = static_cast<uint8_t>(y);
            row[3 * x + 2] = static_cast<uint8_t>(x ^ y);
        }
    }
}

// Bundles what one run needs: the parameter block with its handle, the working image and the
// analysis images. Each test case makes a new one, so no size or pointer is carried over from an
// earlier case.
struct Photo {
    Photo() { param.handle = CIB_ParamInit(&param); }
    void Run(CIBImageBase& src, int shortSize) {
        // The working image takes the source's colour space before the run; the colour space test
        // expects to find it there afterwards.
        work.SetColorSpace(src.GetColorSpace());
        IB_SetImageMain(src, work, images, shortSize, param);
    }
    CIBParam param;
    CIBImageRAW8_8 work;
    CIBParamPrvImage images;
};

TEST(IBSetImageMain, WorkingAndAnalysisSizes) {
    struct Case {
        Size src;
        int shortSize;
        Size work, redEye, face, luminance;
    };
    // The short side goes to 1200 for red-eye, 640 for the face and 768 for luminance, and the
    // long side follows: 4000 * 640 / 3000 = 853.3 gives 853. Halves and above go up, so 4000 *
    // 800 / 3000 = 1066.7 gives 1067. The red-eye and working images are never enlarged in these
    // cases, and a short size of 0 keeps the source's size. In the case held to 10000, 4.88 gives
    // 4.
    const Case cases[] = {
        {{4000, 3000}, 1000, {1333, 1000}, {1600, 1200}, {853, 640}, {1024, 768}},
        {{3000, 4000}, 800, {800, 1067}, {1200, 1600}, {640, 853}, {768, 1024}},
        // Not enlarged; the face and luminance images are enlarged from the source's pixels.
        {{800, 600}, 1000, {800, 600}, {800, 600}, {853, 640}, {1024, 768}},
        // Reduced to the face size, enlarged to the luminance size.
        {{1000, 700}, 0, {1000, 700}, {1000, 700}, {914, 640}, {1097, 768}},
        {{640, 480}, 640, {640, 480}, {640, 480}, {853, 640}, {1024, 768}},
        {{640, 900}, 0, {640, 900}, {640, 900}, {640, 900}, {768, 1080}},
        // The long side of an enlargement is held to 10000.
        {{65535, 32}, 32, {65535, 32}, {65535, 32}, {10000, 4}, {10000, 4}},
        {{32, 32}, 0, {32, 32}, {32, 32}, {640, 640}, {768, 768}},
        {{100, 40}, 32, {80, 32}, {100, 40}, {1600, 640}, {1920, 768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src << " short " << c.shortSize);
        CIBImageRAW8_0 src(CIBImageBase::CS_SRGB);
        MakeSource(src, c.src.w, c.src.h);
        Photo s;
        s.Run(src, c.shortSize);
        EXPECT_EQ(SizeOf(s.work), c.work);
        EXPECT_EQ(SizeOf(s.images.redEyeImage), c.redEye);
        EXPECT_EQ(SizeOf(s.images.faceImage), c.face);
        EXPECT_EQ(SizeOf(s.images.faceImageYCC), c.face);
        EXPECT_EQ(SizeOf(s.images.luminanceImage), c.luminance);

        int w = 0, h = 0;
        CIB_GetFaceDetectImageSize(&s.param, w, h);
        EXPECT_EQ((Size{w, h}), c.face);
        // The transducer must hold the same sizes as the images themselves. Its source and temp
        // sizes both stay at the source's size, even when the working image is reduced.
        const CIBPositionTransducer& t = s.param.handle->positionTransducer;
        EXPECT_EQ((Size{t.faceDetWidth, t.faceDetHeight}), c.face);
        EXPECT_EQ((Size{t.redEyeDetWidth, t.redEyeDetHeight}), c.redEye);
        EXPECT_EQ((Size{t.srcWidth, t.srcHeight}), c.src);
        EXPECT_EQ((Size{t.tempWidth, t.tempHeight}), c.src);

        // The sizes alone, as the final render tells them when it makes no analysis image.
        const IBSensingSizes sizes = IB_SensingImageSizes(c.src.w, c.src.h);
        EXPECT_EQ((Size{sizes.redEyeWidth, sizes.redEyeHeight}), c.redEye);
        EXPECT_EQ((Size{sizes.faceWidth, sizes.faceHeight}), c.face);
        EXPECT_EQ((Size{sizes.luminanceWidth, sizes.luminanceHeight}), c.luminance);
        Photo bare;
        // With false no analysis image is made, so the three pointers stay null, yet the block
        // must receive the same sizes as in a full run.
        CIB_MakeSencingImage(src, bare.images, bare.param, false);
        EXPECT_EQ(bare.images.redEyeImage.GetImagePtr(), nullptr);
        EXPECT_EQ(bare.images.faceImage.GetImagePtr(), nullptr);
        EXPECT_EQ(bare.images.luminanceImage.GetImagePtr(), nullptr);
        const CIBPositionTransducer& b = bare.param.handle->positionTransducer;
        EXPECT_EQ((Size{b.faceDetWidth, b.faceDetHeight}), c.face);
        EXPECT_EQ((Size{b.redEyeDetWidth, b.redEyeDetHeight}), c.redEye);
        EXPECT_EQ((Size{b.srcWidth, b.srcHeight}), c.src);
        EXPECT_EQ((Size{b.tempWidth, b.tempHeight}), c.src);
        EXPECT_EQ((Size{bare.param.handle->faceDetectWidth, bare.param.handle->faceDetectHeight}),
                  c.face);
    }
}

// The least side is 32 for the source and for a short size other than 0. 31 and -1 are refused
// with code 10, while the sizes test above accepts 32 for both.
TEST(IBSetImageMain, TooSmallSourcesAndShortSizesAreRefused) {
    struct Case {
        Size src;
        int shortSize;
    };
    const Case cases[] = {{{31, 100}, 0}, {{100, 31}, 0}, {{100, 100}, 31}, {{100, 100}, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src << " short " << c.shortSize);
        CIBImageRAW8_0 src(CIBImageBase::CS_SRGB);
        MakeSource(src, c.src.w, c.src.h);
        Photo s;
        ExpectIBThrow([&] { s.Run(src, c.shortSize); }, 10);
        // The refusal comes before the working image gets any memory.
        EXPECT_EQ(s.work.GetImagePtr(), nullptr);
    }

    CIBImageRAW8_0 src(CIBImageBase::CS_SRGB);
    // A 40 x 40 source with short size 0 is acceptable, so the missing handle is the only reason
    // left for the refusal, which has code 3 from both entry points.
    MakeSource(src, 40, 40);
    CIBParam noBlock;
    CIBImageRAW8_8 work;
    CIBParamPrvImage images;
    ExpectIBThrow([&] { IB_SetImageMain(src, work, images, 0, noBlock); }, 3);
    ExpectIBThrow([&] { CIB_MakeSencingImage(src, images, noBlock); }, 3);
}

TEST(IBSetImageMain, StageImagesAndColourSpaces) {
    CIBImageRAW8_0 src(CIBImageBase::CS_ADOBE_RGB);
    MakeSource(src, 300, 200);
    Photo s;
    s.Run(src, 0);
    // The working image keeps the source's colour space; the analysis images are sRGB.
    EXPECT_EQ(s.work.GetColorSpace(), CIBImageBase::CS_ADOBE_RGB);
    EXPECT_EQ(s.images.redEyeImage.GetColorSpace(), CIBImageBase::CS_SRGB);
    EXPECT_EQ(s.images.faceImage.GetColorSpace(), CIBImageBase::CS_SRGB);

    // A same-size copy of the source in 8.8 samples.
    const auto* w = static_cast<const uint16_t*>(s.work.GetImagePtr());
    // Column 299 of the source holds 299 - 256 = 43 in red, and an 8.8 sample is the level times
    // 256, so 11008 is expected.
    EXPECT_EQ(w[3 * 299], 299 % 256 * 256);

    // The comparison covers stride times height bytes, so any padding at the row ends has to match
    // as well.
    const int64_t bytes = static_cast<int64_t>(s.work.GetStride()) * s.work.GetHeight();
    for (int n = 0; n < 3; ++n) {
        // The stage images are addressed by the enum values 0 to 2. Each starts as a full copy of
        // the working image, with its flag at 0.
        const auto stage = static_cast<CIBTempImage::TempImg_t>(n);
        CIBImageRAW8_8* img = s.images.tempImage.getTempIamge(stage);
        EXPECT_EQ(SizeOf(*img), SizeOf(s.work)) << n;
        EXPECT_EQ(s.images.tempImage.getTempImageFlag(stage), 0);
        EXPECT_EQ(std::memcmp(img->GetImagePtr(), s.work.GetImagePtr(), bytes), 0) << n;
    }
}

TEST(IBSetImageMain, SizeChangeGivesUpTheFaceSharpnessMask) {
    CIBImageRAW8_0 src(CIBImageBase::CS_SRGB);
    MakeSource(src, 64, 48);
    Photo s;
    CIBParamPrv& prv = *s.param.handle;
    CIBParamJobInfo entry;
    entry.jobId = 12;
    entry.level = 3;
    ASSERT_TRUE(prv.JobNewEntry(entry));
    // The entry is added first and then reflected, so that the job is in place before the run
    // changes the size.
    prv.jobManager.reflectNewJobInfo();
    // Eight bytes are enough, as the test looks only at the pointer: it must be null after the
    // run.
    prv.usmTable.mask = static_cast<uint8_t*>(IBAlloc(8));

    s.Run(src, 32);
    EXPECT_EQ(prv.usmTable.mask, nullptr);
    // The whole flag value is compared, so a missing bit and an extra one both fail.
    EXPECT_EQ(prv.jobManager.getNewJobFlg()->getFlg(CIBProcessFlag::JobFlgMakeParam), 0x08);
    // 64 * 32 / 48 = 42.7 gives 43, a real reduction, which is what makes the run drop the mask.
    EXPECT_EQ(SizeOf(s.work), (Size{43, 32}));
}

}  // namespace
