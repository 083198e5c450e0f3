// Tests of CSystemImage.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "ImageFixtures.h"
#include "image/CPrintImage.h"
#include "image/CSystemImage.h"
#include "wrapper/codecs/PLImage.h"
#include "wrapper/codecs/PLImageDecoder.h"

using pelor::sdk::rendering::image::CPrintImage;
using pelor::sdk::rendering::image::CSystemImage;
using pelor::sdk::rendering::OCWrapper::PLImage;
using pelor::sdk::rendering::OCWrapper::PLOpenImageDecoder;
namespace fx = fixtures;

namespace {

// One rectangle of an image through the adapter, as rows of R,G,B.
fx::Pixels Rect(CSystemImage& image, const std::string& path, uint64_t x, uint64_t y, uint64_t w,
                uint64_t h) {
    // The EE filling makes bytes the adapter did not write visible, also where black is expected.
    fx::Pixels out{w, h, 3, std::vector<uint8_t>(w * h * 3, 0xEE)};
    std::vector<uint8_t*> rows;
    for (uint64_t r = 0; r < h; ++r) rows.push_back(out.Row(r));
    // EXPECT and not ASSERT, because GoogleTest's fatal assertions need a function that returns
    // void.
    EXPECT_EQ(image.GetImageRect(path, x, y, w, h, rows.data()), 0) << path;
    return out;
}

// Reads three channels from both arguments, so expected must hold at least three values.
void ExpectPixelNear(const uint8_t* actual, std::vector<int> expected, int tolerance,
                     const std::string& what) {
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(actual[c], expected[c], tolerance) << what << " channel " << c;
    }
}

TEST(CSystemImage, ColourOfEveryKindArrivesAsSRGB) {
    TempFolder folder;
    // Adobe RGB samples for the reference: the pipeline's own fixed-point Adobe RGB formula.
    const std::vector<uint8_t> adobe = {180, 60, 40};
    uint8_t expectedAdobe[3];
    {
        uint8_t in[3] = {adobe[0], adobe[1], adobe[2]};
        uint8_t* inRow[1] = {in};
        uint8_t* outRow[1] = {expectedAdobe};
        // Converts a single pixel, one column by one row, to get the colour both Adobe RGB files
        // should arrive with.
        CPrintImage::convARGBtoSRGB(inRow, outRow, 1, 1);
    }
    fx::WriteJpeg(folder / "adobe.jpg", fx::Uniform(16, 16, adobe),
                  fx::JpegOptions{1, 1, 100, JCS_RGB, fx::AdobeRGBProfile()});
    // The number of values given to Uniform sets the number of channels: one here, four for CMYK
    // and for alpha.
    fx::WriteJpeg(folder / "grey.jpg", fx::Uniform(16, 16, {77}),
                  fx::JpegOptions{1, 1, 100, JCS_GRAYSCALE});
    // Adobe's CMYK convention stores 255 - ink: 20% cyan, no magenta, 60% yellow, 10% black.
    fx::WriteJpeg(folder / "cmyk.jpg", fx::Uniform(16, 16, {204, 255, 102, 230}),
                  fx::JpegOptions{1, 1, 100, JCS_CMYK});
    // Composited over black, a channel becomes value x alpha / 255: 200 x 128 / 255 = 100.4, and
    // likewise 50.2 and 25.1.
    fx::WritePng(folder / "alpha.png", fx::Uniform(8, 8, {200, 100, 50, 128}));
    // The 16-bit samples come from the lambda. 0x8080 is 128 x 257 and so reduces exactly to 128,
    // FFFF gives 255, and a sample of 0 or 1 out of 65535 must vanish to 0.
    fx::WritePng(folder / "deep.png", fx::Pattern(8, 8), fx::PngOptions{16},
                 [](uint64_t y, uint64_t x, int c) {
                     return static_cast<uint16_t>(c == 0 ? 0x8080 : c == 1 ? 0xFFFF : (x + y) % 2);
                 });
    fx::WritePng(folder / "interlaced.png", fx::Uniform(9, 9, {1, 2, 3}), fx::PngOptions{8, true});
    fx::WritePng(folder / "adobe.png", fx::Uniform(4, 4, adobe),
                 fx::PngOptions{8, false, fx::AdobeRGBProfile()});
    fx::WriteJpeg(folder / "p3.jpg", fx::Uniform(16, 16, {200, 120, 40}),
                  fx::JpegOptions{1, 1, 100, JCS_RGB, fx::DisplayP3Profile()});
    fx::WriteBmp(folder / "photo.bmp", fx::Uniform(5, 3, {10, 20, 30}), 24, false);
    fx::WriteBmp(folder / "grey.bmp", fx::Uniform(5, 3, {90}), 8, true);

    // srgb is the answer expected of isSRGB. It is false for grey and CMYK JPEGs too, which is
    // what keeps them off the libjpeg road. For the CMYK file red is 204 x 230 / 255 = 184 and
    // blue 102 x 230 / 255 = 92. The lossless files without a profile or alpha get a tolerance of
    // zero.
    struct Case {
        const char* file;
        bool srgb;
        std::vector<int> pixel;
        int tolerance;
    } cases[] = {
        {"adobe.jpg", false, {expectedAdobe[0], expectedAdobe[1], expectedAdobe[2]}, 3},
        {"adobe.png", false, {expectedAdobe[0], expectedAdobe[1], expectedAdobe[2]}, 3},
        {"p3.jpg", false, fx::DisplayP3ToSRGB({200, 120, 40}), 2},
        {"grey.jpg", false, {77, 77, 77}, 1},
        {"cmyk.jpg", false, {184, 230, 92}, 2},  // (1 - ink) x (1 - black) of 255
        {"alpha.png", true, {100, 50, 25}, 1},   // composited over black
        {"deep.png", true, {128, 255, 0}, 0},
        {"interlaced.png", true, {1, 2, 3}, 0},
        {"photo.bmp", true, {10, 20, 30}, 0},
        {"grey.bmp", true, {90, 90, 90}, 0},
    };
    for (const Case& c : cases) {
        // A new object per file is required, since a CSystemImage stays with the first file it was
        // asked about.
        CSystemImage image;
        EXPECT_EQ(image.isSRGB(folder / c.file), c.srgb) << c.file;
        uint64_t w = 0, h = 0;
        ASSERT_EQ(image.GetImageSize(folder / c.file, w, h), 0) << c.file;
        const fx::Pixels pixels = Rect(image, folder / c.file, 0, 0, w, h);
        ExpectPixelNear(pixels.Row(0), c.pixel, c.tolerance, c.file);
        // The last pixel of the last row is checked as well, which catches an image that was
        // decoded only in part.
        ExpectPixelNear(pixels.Row(h - 1) + (w - 1) * 3, c.pixel, c.tolerance, c.file);
    }
}

TEST(CSystemImage, HeicArrivesAsEightBitSRGBRows) {
    TempFolder folder;
    const std::string heic = folder / "photo.heic";
    // ASSERT separates a failure of the HEIC encoder from a failure of the decoder under test.
    ASSERT_TRUE(fx::WriteHeic(heic, fx::Uniform(64, 48, {200, 120, 40}), 95));
    CSystemImage image;
    uint64_t w = 0, h = 0;
    ASSERT_EQ(image.GetImageSize(heic, w, h), 0);
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 48u);
    EXPECT_TRUE(image.isSRGB(heic));
    const fx::Pixels pixels = Rect(image, heic, 0, 0, w, h);
    // The centre pixel is compared. HEIC is lossy and the colour passes through a conversion,
    // hence the wider tolerance.
    ExpectPixelNear(pixels.Row(24) + 32 * 3, {200, 120, 40}, 8, "heic");

    // Display P3 given by code points (primaries 12) is converted as well.
    const std::string p3 = folder / "p3.heic";
    ASSERT_TRUE(fx::WriteHeic(p3, fx::Uniform(64, 48, {200, 120, 40}), 95, 12));
    // A second object, because the first one would go on answering about photo.heic.
    CSystemImage p3Image;
    EXPECT_FALSE(p3Image.isSRGB(p3));
    ExpectPixelNear(Rect(p3Image, p3, 0, 0, 64, 48).Row(24) + 32 * 3,
                    fx::DisplayP3ToSRGB({200, 120, 40}), 8, "p3 heic");

    CPrintImage print;
    EXPECT_EQ(print.getDecodeType(heic), CPrintImage::DECODE_SYSTEM);
    // The same photo through the whole path of CPrintImage at half size, so its centre moves to
    // row 12, column 16.
    ASSERT_EQ(print.ShrinkImageToRaw(heic, folder / "heic_orig.tmp", 32, 24, false), 0);
    ExpectPixelNear(fx::ReadRaw(folder / "heic_orig.tmp", 32, 24).Row(12) + 16 * 3, {200, 120, 40},
                    8, "heic raw");
}

TEST(CSystemImage, OneObjectAnswersAboutItsFirstFile) {
    TempFolder folder;
    fx::WriteJpeg(folder / "a.jpg", fx::Uniform(8, 8, {250, 250, 250}));
    // Zeros in all four channels mean full ink under the 255 - ink convention, so this file on its
    // own would be black and not sRGB. Both answers below would differ if it were opened.
    fx::WriteJpeg(folder / "b.jpg", fx::Uniform(8, 8, {0, 0, 0, 0}),
                  fx::JpegOptions{1, 1, 90, JCS_CMYK});
    CSystemImage image;
    EXPECT_TRUE(image.isSRGB(folder / "a.jpg"));
    EXPECT_TRUE(image.isSRGB(folder / "b.jpg"));
    const fx::Pixels pixels = Rect(image, folder / "b.jpg", 0, 0, 8, 8);
    // The bright pixel belongs to a.jpg: the path given to later calls does not switch the file.
    EXPECT_GT(pixels.Row(0)[0], 240);
}

TEST(CSystemImage, RectanglesInAnyOrderAndAtTheEdge) {
    TempFolder folder;
    const fx::Pixels source = fx::Pattern(30, 40);
    fx::WritePng(folder / "p.png", source);
    CSystemImage image;
    // Forward, then the last row streamed again, then above it (decoded whole).
    const fx::Pixels band = Rect(image, folder / "p.png", 0, 10, 30, 5);
    const fx::Pixels again = Rect(image, folder / "p.png", 0, 14, 30, 3);
    const fx::Pixels above = Rect(image, folder / "p.png", 4, 2, 6, 3);
    // 90 bytes are one full row of 30 pixels.
    EXPECT_TRUE(std::equal(band.Row(0), band.Row(0) + 90, source.Row(10)));
    EXPECT_TRUE(std::equal(again.Row(0), again.Row(0) + 90, source.Row(14)));
    // The rectangle starts at column 4, row 2, so its row 1 is source row 3 from byte 4 x 3 = 12
    // on, and 18 bytes are its 6 pixels.
    EXPECT_TRUE(std::equal(above.Row(1), above.Row(1) + 18, source.Row(3) + 12));
    // Reaching past the right and bottom edges gives black there.
    const fx::Pixels edge = Rect(image, folder / "p.png", 28, 38, 4, 4);
    // From column 28 and row 38 of a 30 x 40 image, two columns and two rows lie inside. Row 1 is
    // the last source row, where column 28 begins at byte 84. Byte 6 is column 30, the first one
    // outside, and row 3 is below the image.
    EXPECT_TRUE(std::equal(edge.Row(1), edge.Row(1) + 6, source.Row(39) + 84));
    EXPECT_EQ(edge.Row(1)[6], 0);
    EXPECT_EQ(edge.Row(3)[0], 0);
    uint8_t row[30 * 3];
    uint8_t* rows[1] = {row};
    // A rectangle may reach past the edge but must start inside: an origin at x = 30 or y = 40 is
    // an error, not black.
    EXPECT_EQ(image.GetImageRect(folder / "p.png", 30, 0, 1, 1, rows), 1);
    EXPECT_EQ(image.GetImageRect(folder / "p.png", 0, 40, 1, 1, rows), 1);
}

TEST(CSystemImage, AQuarterTurnedPhotoReportsItsStoredSize) {
    TempFolder folder;
    fx::WriteJpeg(folder / "plain.jpg", fx::Pattern(40, 30));
    // An Exif block after the start marker whose orientation 6 asks for a quarter turn.
    const std::string exif(
        "\xFF\xE1\x00\x22"
        "Exif\x00\x00"
        "MM\x00\x2A\x00\x00\x00\x08"
        "\x00\x01"
        "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
        "\x00\x00\x00\x00",
        36);
    std::string jpeg = ReadBytes(folder / "plain.jpg");
    // Offset 2 is just behind the start marker. The block's length field, 0x22 = 34, counts itself
    // (2), the Exif tag (6) and the 26 bytes of the directory with its one entry. With the 2
    // marker bytes that makes the 36 inserted.
    jpeg.insert(2, exif);
    WriteBytes(folder / "turned.jpg", jpeg);
    CSystemImage image;
    uint64_t w = 0, h = 0;
    ASSERT_EQ(image.GetImageSize(folder / "turned.jpg", w, h), 0);
    EXPECT_EQ(w, 40u);
    EXPECT_EQ(h, 30u);
    uint64_t size = 0;
    ASSERT_EQ(CPrintImage().GetImageSize(folder / "turned.jpg", w, h, size), 0);
    EXPECT_EQ(w, 40u);
    EXPECT_EQ(h, 30u);
    // The pixels are not turned either, so size and rows agree with each other and with the
    // libjpeg road.
    EXPECT_EQ(Rect(image, folder / "turned.jpg", 0, 0, 40, 30).data,
              fx::DecodeJpeg(folder / "plain.jpg").data);
}

TEST(CSystemImage, AbsurdHeadersAreRefusedBeforeAnyPixel) {
    TempFolder folder;
    // A PNG header claiming 100000 x 100000 pixels, and a BMP claiming 70000 columns.
    fx::WritePng(folder / "small.png", fx::Pattern(4, 4));
    std::string png = ReadBytes(folder / "small.png");
    const std::string big = "\x00\x01\x86\xA0";
    png.replace(16, 4, big);
    png.replace(20, 4, big);
    WriteBytes(folder / "huge.png", png);
    fx::WriteBmp(folder / "small.bmp", fx::Pattern(4, 4), 24, false);
    std::string bmp = ReadBytes(folder / "small.bmp");
    // The width of a BMP is a little-endian number at offset 18, behind the 14-byte file header
    // and the 4-byte size of the info header. 0x00011170 is 70000, and the explicit length keeps
    // the final zero byte.
    bmp.replace(18, 4, std::string("\x70\x11\x01\x00", 4));
    WriteBytes(folder / "wide.bmp", bmp);
    for (const char* file : {"huge.png", "wide.bmp"}) {
        CSystemImage image;
        // The value 7 shows whether a refused file leaves the caller's width alone.
        uint64_t w = 7, h = 7;
        EXPECT_EQ(image.GetImageSize(folder / file, w, h), 2011) << file;
        EXPECT_EQ(w, 7u);
        EXPECT_FALSE(image.isSRGB(folder / file));
    }
}

// The largest single allocation while recording is on, seen through the sanitizers' allocation
// hook (the test build runs under one); other builds cannot see it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void*))
    __attribute__((weak));
// The state is static because the hooks are plain functions without a context argument, and atomic
// because an allocation on another thread may call them too. onMalloc runs inside the allocator
// and so must not allocate anything itself.
struct LargestAllocation {
    static inline std::atomic<bool> recording{false};
    static inline std::atomic<size_t> largest{0};
    static void onMalloc(const volatile void*, size_t size) {
        if (recording.load(std::memory_order_relaxed) &&
            size > largest.load(std::memory_order_relaxed)) {
            largest.store(size, std::memory_order_relaxed);
        }
    }
    // The install call takes a pair of hooks. Frees do not matter for the largest request, so this
    // one does nothing.
    static void onFree(const volatile void*) {}
    // The static local installs the hooks once per process. The declaration is weak, so its
    // address is null when no sanitizer is linked, and that has to be tested before the call.
    static bool available() {
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks != nullptr &&
            __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
        return installed;
    }
};

// A chunk's length field is the file's claim, not a size to allocate: a PNG of a few hundred
// bytes whose text chunk claims 1.8 or 2 GB must not make the decoder take that memory, and a
// true 64 KiB text chunk does not keep the photo from opening.
TEST(CSystemImage, AChunkLengthIsNotAllocatedOnTheFilesWord) {
    if (!LargestAllocation::available()) {
        GTEST_SKIP() << "needs a sanitizer's allocation hook";
    }
    TempFolder folder;
    fx::WritePng(folder / "plain.png", fx::Pattern(10, 10));
    const std::string plain = ReadBytes(folder / "plain.png");
    // Signature 8, then the header chunk with length 4, type 4, data 13 and checksum 4: 33 bytes.
    // The text chunk goes in right after it, since the header chunk must come first.
    constexpr size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;
    // 64 << 10 is 65536, a length the chunk really has. 0x6E510025 is about 1.85 billion, and
    // 0x7FFFFFFF is the largest length PNG allows.
    const struct {
        uint32_t claimedLength;
        bool opens;
    } cases[] = {{64u << 10, true}, {0x6E510025u, false}, {0x7FFFFFFFu, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claimedLength);
        // A PNG chunk starts with its length, most significant byte first, followed by the four
        // letters of its type. The length counts the data alone, not these 8 bytes or the
        // checksum.
        std::string chunk = {static_cast<char>(c.claimedLength >> 24),
                             static_cast<char>(c.claimedLength >> 16),
                             static_cast<char>(c.claimedLength >> 8),
                             static_cast<char>(c.claimedLength),
                             't',
                             'E',
                             'X',
                             't'};
        // A text chunk holds a keyword, a zero byte and the text. The explicit length of 8 keeps
        // the zero.
        chunk += std::string("Comment\0", 8);
        // At most 65536 bytes of data are written, so the first case is true to its claim and the
        // other two promise far more than follows.
        chunk.resize(8 + std::min<size_t>(c.claimedLength, 64u << 10), 'x');
        chunk += std::string(4, '\0');  // a wrong CRC only drops an ancillary chunk
        WriteBytes(folder / "text.png",
                   plain.substr(0, kAfterHeader) + chunk + plain.substr(kAfterHeader));
        LargestAllocation::largest = 0;
        // Recording spans the opening and the first row, and stops before the checks, whose own
        // allocations do not belong to the decoder.
        LargestAllocation::recording = true;
        auto decoder = PLOpenImageDecoder(folder / "text.png");
        std::vector<uint8_t> row(10 * 3);
        const bool read = decoder && decoder->ReadRow(row.data());
        LargestAllocation::recording = false;
        EXPECT_EQ(read, c.opens);
        if (read) {
            EXPECT_TRUE(std::equal(row.begin(), row.end(), fx::Pattern(10, 10).data.begin()));
        }
        // 1 MiB leaves room for the honest 64 KiB chunk and the decoder's own buffers, but is far
        // below either false claim.
        EXPECT_LT(LargestAllocation::largest, size_t{1} << 20);
    }
}

TEST(CSystemImage, CoverSizeRoundsToTheNearestPixelButCoversTheRequest) {
    // The larger of the two ratios scales both sides. For 4000 x 3000 and a request of 100 x 400
    // they are 0.025 and 0.133, so the height rules and the width becomes 533.33, rounded to 533.
    // For 1000 x 999 and 1 x 1 the width is 1.001, and rounding up would give a needless second
    // column.
    struct Case {
        uint64_t w, h, width, height, expectedW, expectedH;
    } cases[] = {
        {4000, 3000, 300, 300, 400, 300},                                    // exact
        {4000, 3000, 400, 100, 400, 300}, {4000, 3000, 100, 400, 533, 400},  // 533.33
        {3000, 4000, 400, 100, 400, 533}, {300, 200, 100, 100, 150, 100},
        {741, 500, 370, 249, 370, 250},  // 249.66
        {370, 250, 741, 500, 741, 501},  // 500.68: the copy of a copy stays within a pixel
        {741, 500, 741, 500, 741, 500},   {1000, 999, 1, 1, 1, 1},  // 1.001 rounds to the request
    };
    for (const Case& c : cases) {
        uint64_t w = 0, h = 0;
        PLImage::CoverSize(c.w, c.h, c.width, c.height, w, h);
        EXPECT_EQ(w, c.expectedW) << c.w << "x" << c.h << " to " << c.width << "x" << c.height;
        EXPECT_EQ(h, c.expectedH) << c.w << "x" << c.h << " to " << c.width << "x" << c.height;
    }
}

TEST(CSystemImage, ResizeToPngCoversTheRequest) {
    TempFolder folder;
    fx::WritePng(folder / "photo.png", fx::Pattern(400, 300));
    fx::WritePng(folder / "alpha.png", fx::Uniform(40, 30, {10, 20, 30, 40}));
    struct Case {
        const char* file;
        uint64_t w, h, expectedW, expectedH;
    } cases[] = {
        {"photo.png", 30, 30, 40, 30},     {"photo.png", 40, 10, 40, 30},
        {"photo.png", 10, 40, 53, 40},  // 53.33 wide, drawn on whole pixels
        {"photo.png", 800, 600, 800, 600}, {"alpha.png", 20, 15, 20, 15},
    };
    for (const Case& c : cases) {
        const std::string out = folder / "out.png";
        ASSERT_EQ(CSystemImage().resizeToPNG(folder / c.file, out, c.w, c.h), 0) << c.file;
        auto decoder = PLOpenImageDecoder(out);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->Header().width, c.expectedW) << c.w << "x" << c.h;
        EXPECT_EQ(decoder->Header().height, c.expectedH) << c.w << "x" << c.h;
        // The next case writes to the same name, and the folder listing at the end counts on this
        // file being gone.
        std::filesystem::remove(out);
    }
    // Alpha stays, colours come back unpremultiplied.
    ASSERT_EQ(CSystemImage().resizeToPNG(folder / "alpha.png", folder / "a.png", 20, 15), 0);
    auto decoder = PLOpenImageDecoder(folder / "a.png");
    ASSERT_TRUE(decoder);
    // Four bytes per pixel, because the PNG with alpha must come back with its alpha channel.
    std::vector<uint8_t> row(20 * 4);
    ASSERT_TRUE(decoder->ReadRow(row.data()));
    // A colour left premultiplied would fail here: 10 x 40 / 255 is about 1.6.
    EXPECT_NEAR(row[0], 10, 2);
    EXPECT_NEAR(row[2], 30, 2);
    EXPECT_EQ(row[3], 40);
    // writeToPNG keeps the size, and PNG is lossless, so the copy has to match the pattern
    // exactly.
    ASSERT_EQ(CSystemImage().writeToPNG(folder / "photo.png", folder / "copy.png"), 0);
    CSystemImage copy;
    uint64_t w = 0, h = 0;
    ASSERT_EQ(copy.GetImageSize(folder / "copy.png", w, h), 0);
    EXPECT_EQ(Rect(copy, folder / "copy.png", 0, 0, w, h).data, fx::Pattern(400, 300).data);

    // A source that cannot be opened and a target that cannot be created give the same code, and
    // the listing below shows that neither leaves a file.
    EXPECT_EQ(CSystemImage().resizeToPNG(folder / "missing.png", folder / "x.png", 10, 10), 2021);
    EXPECT_EQ(CSystemImage().resizeToPNG(folder / "photo.png", folder / "no/dir/x.png", 10, 10),
              2021);
    EXPECT_EQ(fx::FilesIn(folder.Path()),
              (std::vector<std::string>{"a.png", "alpha.png", "copy.png", "photo.png"}));
}

}  // namespace

// libx265, used only by the tests to make HEIC files, keeps one encoder block for the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this function by its fixed name and reads one suppression per line. The
    // pattern covers leaks whose stack passes through libx265.so, so leaks elsewhere are still
    // reported.
    return "leak:libx265.so\n";
}
