// Tests of the streamed shrinks against the whole-image reference, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "ImageFixtures.h"
#include "image/CPrintImage.h"
#include "util/CTavoException.h"

using pelor::sdk::rendering::image::CPrintImage;
namespace fx = fixtures;

namespace {

// The ShrinkFaults test expects this code when a JPEG's header cannot be used or no scan follows
// it, and also when the name of the raw target is empty.
constexpr int kOpenFileError = 2011;
// Expected when a JPEG opens but its pixel data runs out during the shrink, as with truncated.jpg.
constexpr int kSystemError = 2021;
// Expected on both roads when the raw target lies in a folder that does not exist.
constexpr int kArgumentError = 2002;

// PLSDK_TEST_DATA comes in as a macro. Wrapping it in std::string first makes the + operators join
// strings, since two character pointers cannot be added.
std::string Photo(const std::string& name) {
    return std::string(PLSDK_TEST_DATA) + "/photos/" + name;
}

// h and v are the sampling factors handed to the JPEG writer. The name becomes the suffix of the
// test name, so it must be unique and hold just letters, digits and underscores.
struct SamplingCase {
    const char* name;
    int h, v;
    bool progressive;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SamplingCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const SamplingCase& c, std::ostream* out) {
    *out << c.name;
}

class LibjpegRoad : public ::testing::TestWithParam<SamplingCase> {};

// Every streamed shrink reproduces the whole-image reference byte for byte: the window moves
// over 3000 rows, refilling and passing over rows a strong reduction does not read.
TEST_P(LibjpegRoad, MatchesTheWholeImageReference) {
    TempFolder folder;
    const std::string jpeg = folder / "photo.jpg";
    fx::JpegOptions options;
    options.hSamp = GetParam().h;
    options.vSamp = GetParam().v;
    options.progressive = GetParam().progressive;
    // With 2x2 sampling a block row covers 16 lines, and 3000 / 16 = 187.5, so the last block row
    // is half filled and the decoder has to drop the padding lines.
    fx::WriteJpeg(jpeg, fx::Pattern(96, 3000), options);
    // JPEG is lossy, so the reference starts from the decoded file and not from the pattern that
    // was written.
    const fx::Pixels decoded = fx::DecodeJpeg(jpeg);

    // The targets cover the source size, a fractional reduction (3000 / 1001 is just under 3 rows
    // per output row), a strong one (3000 / 9 is about 333 rows per output row) and an enlargement
    // by 1.5 in both directions.
    struct Target {
        uint64_t w, h;
    } targets[] = {{96, 3000}, {40, 1001}, {17, 9}, {150, 4500}};
    for (const Target& t : targets) {
        CPrintImage image;
        const std::string raw = folder / "photo_orig.tmp";
        // Checked first, because a file sent to the platform road could still give plausible
        // pixels and the comparison would then say nothing about libjpeg.
        ASSERT_EQ(image.getDecodeType(jpeg), CPrintImage::DECODE_LIBJPEG);
        ASSERT_EQ(image.ShrinkImageToRaw(jpeg, raw, t.w, t.h, false), 0);
        const fx::Pixels out = fx::ReadRaw(raw, t.w, t.h);
        EXPECT_EQ(out.data, fx::ReferenceShrink(decoded, t.w, t.h).data) << t.w << "x" << t.h;
        // This ties the result to the decoded samples without going through ReferenceShrink, so an
        // error shared by the reference and the streamed code would still show at this size.
        if (t.w == decoded.width && t.h == decoded.height) {
            // At its own size the working copy is the decoded photo, last row and column too.
            EXPECT_EQ(out.data, decoded.data);
        }
    }
}

// The lambda turns a case into its name, giving tests such as
// Sampling/LibjpegRoad.MatchesTheWholeImageReference/s444.
INSTANTIATE_TEST_SUITE_P(Sampling, LibjpegRoad,
                         ::testing::Values(SamplingCase{"s444", 1, 1, false},
                                           SamplingCase{"s422", 2, 1, false},
                                           SamplingCase{"s420", 2, 2, false},
                                           SamplingCase{"s411", 4, 1, false},
                                           SamplingCase{"s420_progressive", 2, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// PNG is lossless, so here the generated pattern itself can serve as the source of the reference.
TEST(PlatformRoad, A1001RowPngMatchesTheReference) {
    TempFolder folder;
    const std::string png = folder / "tall.png";
    const fx::Pixels source = fx::Pattern(7, 1001);
    fx::WritePng(png, source);
    // 1001 rows to 1000 makes the source position drift slowly against the output row, 1001 to 2
    // passes over hundreds of rows, and 2002 doubles the height.
    struct Target {
        uint64_t w, h;
    } targets[] = {{7, 1001}, {5, 1000}, {3, 2}, {14, 2002}};
    for (const Target& t : targets) {
        CPrintImage image;
        const std::string raw = folder / "tall_orig.tmp";
        ASSERT_EQ(image.getDecodeType(png), CPrintImage::DECODE_SYSTEM);
        // The Adobe RGB flag is true, yet the expected pixels are not converted: on this road the
        // flag must not change the result, because the platform decoder already delivers sRGB.
        ASSERT_EQ(image.ShrinkImageToRaw(png, raw, t.w, t.h, true), 0);
        EXPECT_EQ(fx::ReadRaw(raw, t.w, t.h).data, fx::ReferenceShrink(source, t.w, t.h).data)
            << t.w << "x" << t.h;
    }
}

TEST(PlatformRoad, RealPhotosAndTheirJpegCopies) {
    TempFolder folder;
    for (const char* name : {"astronaut.png", "coffee.png"}) {
        // The PNG on the platform road, and its JPEG copy on the libjpeg road.
        CPrintImage image;
        uint64_t w = 0, h = 0, size = 0;
        ASSERT_EQ(image.GetImageSize(Photo(name), w, h, size), 0) << name;
        // The third output of GetImageSize is the length of the file on disk, not the size of the
        // decoded pixels.
        EXPECT_EQ(size, std::filesystem::file_size(Photo(name)));
        const std::string raw = folder / "png.tmp";
        ASSERT_EQ(image.ShrinkImageToRaw(Photo(name), raw, w / 3, h / 3, false), 0);
        // The raw file has no header and three bytes per pixel. The divisions must come first, as
        // in the call above: 512 / 3 = 170, so a 512 x 512 photo gives 170 x 170 x 3 = 86700
        // bytes.
        EXPECT_EQ(std::filesystem::file_size(raw), (w / 3) * (h / 3) * 3);

        // Decode the PNG once, whole, from the raw copy at full size.
        const std::string full = folder / "full.tmp";
        ASSERT_EQ(CPrintImage().ShrinkImageToRaw(Photo(name), full, w, h, false), 0);
        fx::Pixels pixels = fx::ReadRaw(full, w, h);
        // The upper-case extension also checks that the choice of decoder ignores case.
        const std::string jpeg = folder / "copy.JPG";
        fx::WriteJpeg(jpeg, pixels, fx::JpegOptions{2, 2, 90});
        CPrintImage copy;
        ASSERT_EQ(copy.getDecodeType(jpeg), CPrintImage::DECODE_LIBJPEG);
        // The raw file of the PNG shrink is still there, so this call must replace an existing
        // working file.
        ASSERT_EQ(copy.ShrinkImageToRaw(jpeg, raw, 200, 150, false), 0);
        EXPECT_EQ(fx::ReadRaw(raw, 200, 150).data,
                  fx::ReferenceShrink(fx::DecodeJpeg(jpeg), 200, 150).data);
    }
    // The rocket carries an Adobe RGB (1998) profile: the platform road converts it, close to
    // the pipeline's own Adobe RGB formula.
    CPrintImage rocket;
    uint64_t w = 0, h = 0, size = 0;
    ASSERT_EQ(rocket.GetImageSize(Photo("rocket.jpg"), w, h, size), 0);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 427u);
    // The name ends in .jpg, but the embedded profile is not sRGB, and that sends the file to the
    // platform road.
    ASSERT_EQ(rocket.getDecodeType(Photo("rocket.jpg")), CPrintImage::DECODE_SYSTEM);
    const std::string raw = folder / "rocket_orig.tmp";
    ASSERT_EQ(rocket.ShrinkImageToRaw(Photo("rocket.jpg"), raw, w, h, false), 0);
    fx::Pixels converted = fx::DecodeJpeg(Photo("rocket.jpg"));
    // The copy has to be taken before the conversion below, which overwrites the samples in place.
    const fx::Pixels plain = converted;
    std::vector<uint8_t*> rows;
    for (uint64_t y = 0; y < h; ++y) rows.push_back(converted.Row(y));
    // Source and target rows are the same pointers, so the conversion must read the three channels
    // of a pixel before it writes them.
    CPrintImage::convARGBtoSRGB(rows.data(), rows.data(), w, h);
    const fx::Pixels expected = fx::ReferenceShrink(converted, w, h);
    const fx::Pixels out = fx::ReadRaw(raw, w, h);
    // The largest difference of a single sample is kept. An average could hide a few badly
    // converted pixels.
    int worst = 0;
    for (size_t i = 0; i < out.data.size(); ++i) {
        worst = std::max(worst, std::abs(int(out.data[i]) - int(expected.data[i])));
    }
    // Two different implementations are compared, the platform's colour management and the
    // fixed-point tables, so a few levels of difference are accepted.
    EXPECT_LE(worst, 6);
    // Shows that a conversion took place at all, since weakly coloured pixels could pass the
    // tolerance above unconverted.
    EXPECT_NE(out.data, fx::ReferenceShrink(plain, w, h).data);
}

TEST(AdobeRGB, TablesAndEndPoints) {
    // This table takes an 8-bit sample to linear light on a scale of 0 to 1024. With Adobe RGB's
    // gamma of about 2.2, (128 / 255)^2.2 x 1024 is about 224.8, and the expected 224 is that with
    // the fraction dropped.
    const auto& w = CPrintImage::wGamma();
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[11], 1);
    EXPECT_EQ(w[128], 224);
    EXPECT_EQ(w[255], 1024);
    // This table takes linear light, 0 to 4095, back to an 8-bit sRGB sample. Near black sRGB is a
    // straight line with slope 12.92, so one step is 12.92 x 255 / 4095 = 0.80, and entries 1, 2
    // and 3 are 0.80, 1.61 and 2.41, rounded to 1, 2 and 2.
    const auto& b = CPrintImage::bGamma();
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(b[2], 2);
    EXPECT_EQ(b[3], 2);
    EXPECT_EQ(b[2048], 188);
    EXPECT_EQ(b[4095], 255);

    uint8_t in[6] = {0, 0, 0, 255, 255, 255};
    // Filled with ones so that black counts as written, not as left over. Black and white must
    // survive exactly, with no tint from the rounding of the matrix.
    uint8_t out[6] = {1, 1, 1, 1, 1, 1};
    uint8_t* inRows[1] = {in};
    uint8_t* outRows[1] = {out};
    CPrintImage::convARGBtoSRGB(inRows, outRows, 2, 1);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>({0, 0, 0, 255, 255, 255}));
}

TEST(AdobeRGB, TheFlagConvertsEveryRowOfTheLibjpegRoad) {
    TempFolder folder;
    const std::string jpeg = folder / "adobe.jpg";
    // 1200 rows make the decoder's output pass through the moving window, so a conversion applied
    // to the first filling alone would fail.
    fx::WriteJpeg(jpeg, fx::Pattern(40, 1200), fx::JpegOptions{1, 1, 95});
    CPrintImage image;
    const std::string plain = folder / "plain.tmp";
    const std::string converted = folder / "converted.tmp";
    ASSERT_EQ(image.ShrinkImageToRaw(jpeg, plain, 40, 1200, false), 0);
    ASSERT_EQ(image.ShrinkImageToRaw(jpeg, converted, 40, 1200, true), 0);
    // At the source size every output pixel is one source pixel, so converting before the
    // interpolation equals converting the plain result.
    fx::Pixels expected = fx::ReadRaw(plain, 40, 1200);
    std::vector<uint8_t*> rows;
    for (uint64_t y = 0; y < 1200; ++y) rows.push_back(expected.Row(y));
    CPrintImage::convARGBtoSRGB(rows.data(), rows.data(), 40, 1200);
    EXPECT_EQ(fx::ReadRaw(converted, 40, 1200).data, expected.data);
    // The plain file is read again because expected now holds the converted rows. If the pattern
    // were unaffected by the conversion, the comparison above would prove nothing.
    EXPECT_NE(expected.data, fx::ReadRaw(plain, 40, 1200).data);
}

TEST(DecoderChoice, ByColourSpaceAndName) {
    TempFolder folder;
    const fx::Pixels rgb = fx::Pattern(16, 16);
    fx::WriteJpeg(folder / "plain.jpg", rgb);
    fx::WriteJpeg(folder / "upper.JPEG", rgb);
    // The same pixels as plain.jpg, so the missing extension is what moves this file to the
    // platform road.
    fx::WriteJpeg(folder / "noext", rgb);
    fx::WriteJpeg(folder / "srgb-profile.jpg", rgb,
                  fx::JpegOptions{1, 1, 90, JCS_RGB, fx::SRGBProfile()});
    fx::WriteJpeg(folder / "adobe-profile.JPG", rgb,
                  fx::JpegOptions{1, 1, 90, JCS_RGB, fx::AdobeRGBProfile()});
    fx::WriteJpeg(folder / "p3-profile.jpg", rgb,
                  fx::JpegOptions{1, 1, 90, JCS_RGB, fx::DisplayP3Profile()});
    // The channel count of the pattern has to match the colour space given to the encoder: one for
    // grey, four for CMYK.
    fx::WriteJpeg(folder / "grey.jpg", fx::Pattern(16, 16, 1),
                  fx::JpegOptions{1, 1, 90, JCS_GRAYSCALE});
    fx::WriteJpeg(folder / "cmyk.jpg", fx::Pattern(16, 16, 4), fx::JpegOptions{1, 1, 90, JCS_CMYK});
    fx::WritePng(folder / "png-named.jpg", rgb);
    fx::WritePng(folder / "real.png", rgb);
    // Type 0 is DECODE_LIBJPEG and 1 is DECODE_SYSTEM. libjpeg is chosen when the name ends in
    // .jpg or .jpeg in either case and the file is not found to be grey, CMYK or tagged with a
    // profile other than sRGB.
    struct Case {
        const char* file;
        int type;
    } cases[] = {
        {"plain.jpg", 0},         {"upper.JPEG", 0}, {"srgb-profile.jpg", 0}, {"noext", 1},
        {"adobe-profile.JPG", 1}, {"grey.jpg", 1},   {"cmyk.jpg", 1},         {"p3-profile.jpg", 1},
        {"png-named.jpg", 0},     {"real.png", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CPrintImage().getDecodeType(folder / c.file), c.type) << c.file;
    }
    // A PNG named .jpg goes to libjpeg, which refuses its header.
    uint64_t w = 0, h = 0, size = 0;
    EXPECT_EQ(CPrintImage().GetImageSize(folder / "png-named.jpg", w, h, size), kOpenFileError);
    // A grey JPEG reports its size through the platform road.
    EXPECT_EQ(CPrintImage().GetImageSize(folder / "grey.jpg", w, h, size), 0);
    EXPECT_EQ(w, 16u);
}

// Broken files answer the error of their road and leave nothing in the target folder.
TEST(ShrinkFaults, BrokenFilesLeaveNoWorkingFile) {
    // The broken inputs live in a folder of their own, so the target folder can be required to be
    // completely empty.
    TempFolder source;
    TempFolder target;
    const fx::Pixels rgb = fx::Pattern(64, 64);
    fx::WriteJpeg(source / "good.jpg", rgb);
    fx::WritePng(source / "good.png", rgb);
    const std::string jpeg = ReadBytes(source / "good.jpg");
    const std::string png = ReadBytes(source / "good.png");

    // Multiplying before dividing keeps the integer result at 60 percent. The headers survive the
    // cut, so the failure comes while pixels are decoded.
    WriteBytes(source / "truncated.jpg", jpeg.substr(0, jpeg.size() * 6 / 10));
    std::string precision = jpeg;
    // FF C0 marks the frame header of a baseline JPEG. Two length bytes follow the two marker
    // bytes, which puts the sample precision at offset 4. The fixture must therefore write a
    // baseline file.
    const size_t sof = precision.find("\xFF\xC0");
    precision[sof + 4] = 12;  // a sample precision this build does not decode
    WriteBytes(source / "corrupt.jpg", precision);
    WriteBytes(source / "truncated.png", png.substr(0, png.size() * 6 / 10));
    std::string crc = png;
    const size_t idat = crc.find("IDAT");
    // The chunk data begins 4 bytes after the type, and the loop starts 4 bytes further in, past
    // the two-byte zlib header. XOR with a nonzero value changes each of the 32 bytes, while the
    // chunk lengths stay right.
    for (size_t i = idat + 8; i < idat + 40; ++i) crc[i] = static_cast<char>(crc[i] ^ 0x5A);
    WriteBytes(source / "corrupt.png", crc);
    WriteBytes(source / "empty.jpg", "");
    WriteBytes(source / "text.jpg", "this is not a photo\n");
    // FF DA starts the scan, so this file keeps the tables and the frame header but has no pixel
    // data.
    WriteBytes(source / "header-only.jpg", jpeg.substr(0, jpeg.find("\xFF\xDA")));

    struct Case {
        const char* file;
        int expected;
    } cases[] = {
        {"truncated.jpg", kSystemError},
        {"corrupt.jpg", kOpenFileError},
        {"truncated.png", 1},
        {"corrupt.png", 1},
        {"empty.jpg", kOpenFileError},
        {"text.jpg", kOpenFileError},
        {"header-only.jpg", kOpenFileError},
    };
    for (const Case& c : cases) {
        CPrintImage image;
        EXPECT_EQ(image.ShrinkImageToRaw(source / c.file, target / "out_orig.tmp", 32, 32, false),
                  c.expected)
            << c.file;
        // A shrink that fails midway must remove what it has written. The folder is shared by the
        // cases, so one leftover file also fails the cases after it.
        EXPECT_TRUE(fx::FilesIn(target.Path()).empty()) << c.file;
    }
    uint64_t w = 0, h = 0, size = 0;
    for (const char* file : {"corrupt.jpg", "empty.jpg", "text.jpg", "missing.jpg"}) {
        EXPECT_EQ(CPrintImage().GetImageSize(source / file, w, h, size), kOpenFileError) << file;
    }
    // The source is good in these last three calls, so the target path alone causes the error.
    EXPECT_EQ(CPrintImage().ShrinkImageToRaw(source / "good.jpg", "", 8, 8, false), kOpenFileError);
    EXPECT_EQ(CPrintImage().ShrinkImageToRaw(source / "good.jpg", target / "no/such/dir.tmp", 8, 8,
                                             false),
              kArgumentError);
    EXPECT_EQ(CPrintImage().ShrinkImageToRaw(source / "good.png", target / "no/such/dir.tmp", 8, 8,
                                             false),
              kArgumentError);
}

}  // namespace
