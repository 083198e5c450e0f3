// Tests of CPrintImageThumbnail.
#include <gtest/gtest.h>

#include "ImageFixtures.h"
#include "image/CPrintImage.h"
#include "util/CFilePtr.h"
#include "wrapper/codecs/PLJpegEncoder.h"

using pelor::sdk::rendering::image::CPrintImage;
namespace fx = fixtures;

namespace {

// The thumbnail JPEG equals the encoder's JPEG of the whole-image reference shrink, byte for
// byte, whether rows are passed over, taken in turn, repeated or the source is one row high.
TEST(Thumbnail, EqualsTheEncodedReferenceShrink) {
    // The source is w x h and the thumbnail tw x th. 3464 to 384 columns is a ratio of about 9.02,
    // 300 x 1100 to 60 x 220 is exactly 5, 20 x 10 to 50 x 25 enlarges by 2.5, and 9 x 2 to 4 x 7
    // shrinks the width while repeating rows.
    struct Case {
        uint64_t w, h, tw, th;
    } cases[] = {
        {3464, 2309, 384, 256}, {300, 1100, 60, 220}, {101, 99, 51, 50}, {50, 40, 50, 40},
        {20, 10, 50, 25},       {7, 1, 5, 1},         {1, 9, 1, 3},      {9, 2, 4, 7},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const fx::Pixels source = fx::Pattern(c.w, c.h);
        fx::WriteRaw(folder / "raw.tmp", source);
        // The last two arguments are the sampling setting and the quality. They must equal those
        // given to the encoder below, or the files would differ even with equal pixels.
        ASSERT_EQ(CPrintImage().CreateThumbnailFileFromRaw(folder / "raw.tmp", c.w, c.h,
                                                           folder / "t.jpg", c.tw, c.th, 3, 90),
                  0)
            << c.w << "x" << c.h;
        fx::Pixels expected = fx::ReferenceShrink(source, c.tw, c.th);
        {
            // The inner block closes the file before it is read back, otherwise buffered bytes
            // could be missing. The encoder is declared after the file, so it is destroyed while
            // the file is still open.
            pelor::sdk::rendering::util::CFilePtr file(
                std::fopen((folder / "e.jpg").c_str(), "wb"));
            pelor::sdk::rendering::OCWrapper::PLJpegEncoder jpeg;
            jpeg.Start(file.get(), c.tw, c.th, 3, 90);
            for (uint64_t y = 0; y < c.th; ++y) {
                uint8_t* row[1] = {expected.Row(y)};
                jpeg.WriteRows(row, 1);
            }
            jpeg.Finish();
        }
        EXPECT_EQ(ReadBytes(folder / "t.jpg"), ReadBytes(folder / "e.jpg"))
            << c.w << "x" << c.h << " to " << c.tw << "x" << c.th;
    }
}

TEST(Thumbnail, WorkingSizeToShortSide256) {
    TempFolder folder;
    uint64_t tw = 0, th = 0;
    // The short side becomes 256 and the long side follows: 3464 x 256 / 2309 = 384.06, which
    // gives 384.
    CPrintImage::GetThumbnailSize(3464, 2309, 256, tw, th);
    ASSERT_EQ(tw, 384u);
    ASSERT_EQ(th, 256u);
    const std::string raw = folder / "id_orig.tmp";
    fx::WriteRaw(raw, fx::Pattern(3464, 2309));
    const std::string thumbnail = folder / "id.jpg";
    ASSERT_EQ(CPrintImage().CreateThumbnailFileFromRaw(raw, 3464, 2309, thumbnail, tw, th, 3, 90),
              0);
    const fx::JpegInfo info = fx::ReadJpegInfo(thumbnail);
    EXPECT_EQ(info.width, 384u);
    EXPECT_EQ(info.height, 256u);
    EXPECT_EQ(info.components, 3);
    EXPECT_EQ(info.colorSpace, JCS_YCbCr);
    EXPECT_FALSE(info.progressive);
    EXPECT_FALSE(info.arithmetic);
    // Sampling setting 3 stands for 2x2 luma, that is, colour at half resolution in both
    // directions.
    EXPECT_EQ(info.h[0], 2);
    EXPECT_EQ(info.v[0], 2);
    // The raw file must outlive the thumbnail, and no further working file may remain beside the
    // two.
    EXPECT_EQ(fx::FilesIn(folder.Path()), (std::vector<std::string>{"id.jpg", "id_orig.tmp"}));
}

TEST(Thumbnail, SamplingSettingsAndPixels) {
    TempFolder folder;
    const std::string raw = folder / "raw.tmp";
    // A single colour over the whole image keeps chroma subsampling from blurring anything, so the
    // same pixel values can be expected for all settings.
    fx::WriteRaw(raw, fx::Uniform(300, 1100, {30, 160, 220}));
    // Settings 0 and 1 both mean no subsampling, and 9, which is not a known setting, falls back
    // to the same.
    struct Case {
        int setting, h, v;
    } cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 2, 1}, {3, 2, 2}, {4, 4, 1}, {9, 1, 1}};
    for (const Case& c : cases) {
        const std::string thumbnail = folder / "t.jpg";
        ASSERT_EQ(CPrintImage().CreateThumbnailFileFromRaw(raw, 300, 1100, thumbnail, 60, 220,
                                                           c.setting, 95),
                  0);
        const fx::JpegInfo info = fx::ReadJpegInfo(thumbnail);
        EXPECT_EQ(info.h[0], c.h) << c.setting;
        EXPECT_EQ(info.v[0], c.v) << c.setting;
        // The colour components stay at 1x1, so the luma factors alone decide the subsampling
        // ratio.
        for (int k = 1; k < 3; ++k) {
            EXPECT_EQ(info.h[k], 1);
            EXPECT_EQ(info.v[k], 1);
        }
        const fx::Pixels pixels = fx::DecodeJpeg(thumbnail);
        // Row 200, column 30 of the 60 x 220 thumbnail, at three bytes per pixel.
        const uint8_t* p = pixels.Row(200) + 30 * 3;
        // Four equal neighbours may truncate one below their value.
        EXPECT_NEAR(p[0], 30, 3);
        EXPECT_NEAR(p[1], 160, 3);
        EXPECT_NEAR(p[2], 220, 3);
    }
}

TEST(Thumbnail, RawFilesThatCannotServe) {
    TempFolder folder;
    const std::string raw = folder / "short.tmp";
    const fx::Pixels pixels = fx::Pattern(50, 40);
    // One byte short of 50 x 40 x 3.
    WriteBytes(raw, std::string(pixels.data.begin(), pixels.data.end() - 1));
    // A raw file carries no header, so its length is what can contradict the given size: 5999
    // bytes do not hold 50 x 40 x 3 = 6000.
    EXPECT_EQ(
        CPrintImage().CreateThumbnailFileFromRaw(raw, 50, 40, folder / "t.jpg", 25, 20, 3, 90),
        2011);
    EXPECT_EQ(CPrintImage().CreateThumbnailFileFromRaw(folder / "missing.tmp", 50, 40,
                                                       folder / "t.jpg", 25, 20, 3, 90),
              2011);
    // A complete raw file, so the next two errors come from the thumbnail's path and from its
    // size.
    fx::WriteRaw(folder / "ok.tmp", pixels);
    EXPECT_EQ(CPrintImage().CreateThumbnailFileFromRaw(folder / "ok.tmp", 50, 40,
                                                       folder / "no/dir/t.jpg", 25, 20, 3, 90),
              2011);
    // An empty thumbnail is libjpeg's error.
    EXPECT_EQ(CPrintImage().CreateThumbnailFileFromRaw(folder / "ok.tmp", 50, 40, folder / "t.jpg",
                                                       0, 20, 3, 90),
              2021);
    // t.jpg is absent although its path was usable in three of the calls: a failed thumbnail
    // leaves no file behind.
    EXPECT_EQ(fx::FilesIn(folder.Path()), (std::vector<std::string>{"ok.tmp", "short.tmp"}));
}

TEST(Thumbnail, SizeRule) {
    // s is the wanted short side, whichever side that is, so 2309 x 3464 at 256 mirrors the
    // landscape case. Zero keeps the size, and so does a value above the short side, because
    // thumbnails are not enlarged: 200 x 100 at 150 stays 200 x 100.
    struct Case {
        uint64_t w, h;
        int64_t s;
        uint64_t tw, th;
    } cases[] = {
        {3464, 2309, 0, 3464, 2309}, {3464, 2309, 256, 384, 256}, {2309, 3464, 256, 256, 384},
        {200, 100, 100, 200, 100},   {200, 100, 150, 200, 100},   {100, 100, 50, 50, 50},
    };
    for (const Case& c : cases) {
        uint64_t tw = 0, th = 0;
        CPrintImage::GetThumbnailSize(c.w, c.h, c.s, tw, th);
        EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h << " at " << c.s;
        EXPECT_EQ(th, c.th) << c.w << "x" << c.h << " at " << c.s;
    }
}

TEST(Base64, EveryLengthModuloThree) {
    // One leftover byte gives two characters and two padding signs, two give three and one. The
    // byte FB splits into 111110 and 110000, that is 62 and 48, or "+w==". Bytes above 7F would go
    // wrong if they were widened as signed values, and the explicit lengths keep zero bytes in the
    // input.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFF\xFE\x80", 3), "//6A"},
        {std::string("\x00\x80", 2), "AIA="},
        {std::string("\xFB", 1), "+w=="},
    };
    for (const Case& c : cases) {
        // The old content must be replaced, not appended to, even when the input is empty.
        std::string out = "stale";
        CPrintImage::EncodeBase64(c.in, out);
        EXPECT_EQ(out, c.out);
    }
}

TEST(Base64, DataUrlOfAFile) {
    TempFolder folder;
    WriteBytes(folder / "f.bin", std::string("\x89PNG", 4));
    WriteBytes(folder / "empty.bin", "");
    CPrintImage image;
    // An empty or missing file returns false and leaves the caller's string as it was.
    std::string url = "unchanged";
    EXPECT_FALSE(image.ConvertToBase64Data(folder / "empty.bin", url));
    EXPECT_FALSE(image.ConvertToBase64Data(folder / "missing.bin", url));
    EXPECT_EQ(url, "unchanged");
    ASSERT_TRUE(image.ConvertToBase64Data(folder / "f.bin", url));
    // The media type is fixed and does not follow the content: these four bytes begin like a PNG.
    // The bytes 89 50 4E give iVBO, and 47 alone gives Rw==.
    EXPECT_EQ(url, "data:image/jpeg;base64,iVBORw==");
}

}  // namespace
