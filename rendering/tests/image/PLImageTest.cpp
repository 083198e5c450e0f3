// The platform image adapter's JPEG copies and Base64 text, checked with plain libjpeg decodes
// and hand-worked Base64.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <fstream>
#include <string>

#include "ImageFixtures.h"
#include "wrapper/codecs/PLImage.h"

using pelor::sdk::rendering::OCWrapper::PLImage;
namespace fx = fixtures;

namespace {

// Checks that PLImage makes the right JPEG and PNG copies and Base64 text, and that refused
// requests leave no file behind. Each test writes its sources into its own TempFolder, calls
// PLImage, and reads the results back through libjpeg or libpng, independently of the adapter.
// Pixels are compared by their largest difference, since JPEG coding is lossy, while sizes,
// quantisers, folder listings and Base64 text must match exactly.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// An 8-bit R,G,B decode by libpng's simplified reader.
fx::Pixels ReadPngRgb(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    fx::Pixels out;
    // An unreadable file gives an image without data, which then fails the size check in
    // MaxDifference.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    image.format = PNG_FORMAT_RGB;
    out.width = image.width;
    out.height = image.height;
    // PNG_IMAGE_SIZE depends on the format, so the format must be set before it. The row stride of
    // 0 in the read below asks for packed rows, as Pixels expects.
    out.data.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data.data(), 0, nullptr)) out.data.clear();
    return out;
}

// Buffers of unequal size fail the test, but the loop still stays within the shorter one.
int MaxDifference(const fx::Pixels& a, const fx::Pixels& b) {
    EXPECT_EQ(a.data.size(), b.data.size());
    int most = 0;
    for (size_t i = 0; i < a.data.size() && i < b.data.size(); ++i)
        most = std::max(most, std::abs(int{a.data[i]} - int{b.data[i]}));
    return most;
}

// The platform's compression factor 1.0: every quantiser 1, no chroma subsampling.
void ExpectHighestQuality(const std::string& path) {
    const fx::JpegInfo info = fx::ReadJpegInfo(path);
    // A file without a table in slot 0 gives an empty vector and fails here as well.
    EXPECT_EQ(info.quant[0], std::vector<int>(64, 1));
    // The component count is asserted because the loop takes three components for granted. ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(info.components, 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(info.h[c], 1);
        EXPECT_EQ(info.v[c], 1);
    }
}

TEST(PLImage, ResizeJpegFileScalesLikeThePngCopy) {
    TempFolder folder;
    fx::WritePng(folder / "photo.png", fx::Pattern(400, 300));
    // The copy keeps the shape of the 400 x 300 photo and covers the box asked for, so the larger
    // ratio decides. For 10 x 40 the ratios are 0.025 and 0.133, giving 53.3 x 40 and thus 53 x
    // 40; for 30 x 30 the height's 0.1 gives 40 x 30.
    struct Case {
        double w, h;
        uint64_t expectedW, expectedH;
    } cases[] = {{30, 30, 40, 30}, {40.4, 9.6, 40, 30}, {10, 40, 53, 40}, {400, 300, 400, 300}};
    for (const Case& c : cases) {
        // The names are the same for each case, so from the second one on the copies replace
        // existing files.
        const std::string jpeg = folder / "out.jpg";
        const std::string png = folder / "out.png";
        ASSERT_TRUE(PLImage().ResizeJPEGFile(folder / "photo.png", jpeg, c.w, c.h)) << c.w;
        ASSERT_TRUE(PLImage().resizeToPNG(folder / "photo.png", png, c.expectedW, c.expectedH));
        const fx::Pixels decoded = fx::DecodeJpeg(jpeg);
        EXPECT_EQ(decoded.width, c.expectedW) << c.w << "x" << c.h;
        EXPECT_EQ(decoded.height, c.expectedH) << c.w << "x" << c.h;
        ExpectHighestQuality(jpeg);
        // The PNG copy holds the same scaled pixels; the JPEG differs by its coding only.
        EXPECT_LE(MaxDifference(decoded, ReadPngRgb(png)), 6) << c.w << "x" << c.h;
    }
}

TEST(PLImage, ResizeJpegFileDrawsTransparencyOverBlack) {
    TempFolder folder;
    // A single colour stays the same under scaling, so the first pixel alone shows how the alpha
    // was applied.
    fx::WritePng(folder / "alpha.png", fx::Uniform(40, 30, {200, 100, 50, 128}));
    ASSERT_TRUE(PLImage().ResizeJPEGFile(folder / "alpha.png", folder / "a.jpg", 20, 15));
    const fx::Pixels decoded = fx::DecodeJpeg(folder / "a.jpg");
    ASSERT_EQ(decoded.width, 20u);
    ASSERT_EQ(decoded.channels, 3);
    // 200 x 128 / 255 = 100.4, 100 x 128 / 255 = 50.2, 50 x 128 / 255 = 25.1
    EXPECT_NEAR(decoded.data[0], 100, 2);
    EXPECT_NEAR(decoded.data[1], 50, 2);
    EXPECT_NEAR(decoded.data[2], 25, 2);
}

TEST(PLImage, ResizeJpegFileRefusesWhatItCannotMake) {
    TempFolder folder;
    fx::WritePng(folder / "photo.png", fx::Pattern(40, 30));
    EXPECT_FALSE(PLImage().ResizeJPEGFile(folder / "missing.png", folder / "x.jpg", 10, 10));
    EXPECT_FALSE(PLImage().ResizeJPEGFile(folder / "photo.png", folder / "x.jpg", NAN, 10));
    // The height of 10 alone would allow a copy of 13 x 10, but a width this small is refused all
    // the same.
    EXPECT_FALSE(PLImage().ResizeJPEGFile(folder / "photo.png", folder / "x.jpg", 0.2, 10));
    EXPECT_FALSE(PLImage().ResizeJPEGFile(folder / "photo.png", folder / "x.jpg", 10, 1e12));
    EXPECT_FALSE(PLImage().ResizeJPEGFile(folder / "photo.png", folder / "no/dir/x.jpg", 10, 10));
    // The listing must show the source alone: no output and no temporary file may remain from a
    // refused call.
    EXPECT_EQ(fx::FilesIn(folder.Path()), std::vector<std::string>{"photo.png"});
}

TEST(PLImage, ToJpegFileEncodesTheRawRows) {
    TempFolder folder;
    // Neither side is a multiple of the 8-pixel JPEG block (37 = 4 * 8 + 5, 21 = 2 * 8 + 5), so
    // partly filled blocks at the right and bottom edges are covered.
    const fx::Pixels pattern = fx::Pattern(37, 21);
    WriteBytes(folder / "photo.raw", std::string(pattern.data.begin(), pattern.data.end()));
    ASSERT_TRUE(PLImage::ToJPEGFile(folder / "photo.raw", folder / "photo.jpg", 37, 21));
    const fx::Pixels decoded = fx::DecodeJpeg(folder / "photo.jpg");
    EXPECT_EQ(decoded.width, 37u);
    EXPECT_EQ(decoded.height, 21u);
    ExpectHighestQuality(folder / "photo.jpg");
    EXPECT_LE(MaxDifference(decoded, pattern), 4);

    // A raw file one byte short of its size, a missing one, sides of 0: nothing is written.
    WriteBytes(folder / "short.raw", std::string(pattern.data.begin(), pattern.data.end() - 1));
    EXPECT_FALSE(PLImage::ToJPEGFile(folder / "short.raw", folder / "short.jpg", 37, 21));
    EXPECT_FALSE(PLImage::ToJPEGFile(folder / "missing.raw", folder / "m.jpg", 37, 21));
    EXPECT_FALSE(PLImage::ToJPEGFile(folder / "photo.raw", folder / "z.jpg", 0, 21));
    // short.raw holds 2330 bytes where 37 * 21 * 3 = 2331 are needed. The list would also reveal
    // an output that was begun and then given up.
    EXPECT_EQ(fx::FilesIn(folder.Path()),
              (std::vector<std::string>{"photo.jpg", "photo.raw", "short.raw"}));
}

TEST(PLImage, ToBase64StringGivesTheFileBytesOnOneLine) {
    TempFolder folder;
    // The cases cover both padding lengths and the characters + and /. Bytes ff 00 fe split into
    // the 6-bit values 63, 48, 3, 62, which are /wD+. Strings with a zero byte need their explicit
    // length, as a plain literal would end there.
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"Man", "TWFu"},
        {"Ma", "TWE="},
        {"M", "TQ=="},
        {std::string("\xff\x00\xfe", 3), "/wD+"},
        {std::string("\xfb\xff", 2), "+/8="},
        {"", ""},
    };
    for (const Case& c : cases) {
        WriteBytes(folder / "f.bin", c.bytes);
        EXPECT_EQ(PLImage::ToBase64String(folder / "f.bin"), c.text) << c.text;
    }
    // No line breaks however long: 3000 bytes give 4000 characters.
    WriteBytes(folder / "long.bin", std::string(3000, 'x'));
    // 3000 is a multiple of 3, so no padding occurs: 3000 / 3 * 4 = 4000. Each "xxx" becomes
    // "eHh4".
    const std::string text = PLImage::ToBase64String(folder / "long.bin");
    EXPECT_EQ(text.size(), 4000u);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(0, 4), "eHh4");
    // A missing file gives the same empty text as an empty file, so the result alone cannot tell
    // them apart.
    EXPECT_EQ(PLImage::ToBase64String(folder / "missing.bin"), "");
}

}  // namespace
