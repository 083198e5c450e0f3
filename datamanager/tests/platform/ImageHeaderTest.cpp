// Image sizes from file headers and file URLs of the platform layer.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/FileUrl.h"
#include "platform/ImageHeader.h"
#include "support/DmTestEnvironment.h"
#include "support/TemplateImageWriters.h"

namespace {

using pelor::ubodatamanager::platform::FileUrl;
using pelor::ubodatamanager::platform::ImageFileSize;
using pelor::ubodatamanager::platform::ImageHeaderSize;
using Bytes = std::vector<uint8_t>;

// The low byte goes first, so 300 (0x012C) is stored as 0x2C, 0x01. The vector must already reach
// past at + 1, because nothing here grows it.
void Put16le(Bytes& b, std::size_t at, unsigned v) {
    b[at] = v & 255, b[at + 1] = v >> 8;
}
void Put32le(Bytes& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 255;
}

TEST(ImageHeader, SizesOfEachFormatFromHandMadeHeaders) {
    // The GIF width and height are two little-endian 16-bit fields right after the six signature
    // bytes.
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0};
    Put16le(gif, 6, 300);
    Put16le(gif, 8, 2);
    // 54 bytes are the 14-byte file header and the 40-byte info header, whose own size is the 40
    // written at offset 14.
    Bytes bmp(54, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    Put32le(bmp, 14, 40);
    Put32le(bmp, 18, 17);
    Put32le(bmp, 22, static_cast<uint32_t>(-23));  // top-down rows: negative height
    // Big-endian TIFF, first directory at 8: a SHORT width and a LONG height.
    const Bytes tiff = {'M', 'M',  0,    42, 0, 0, 0, 8, 0, 2, 1, 0, 0, 3, 0, 0,    0,
                        1,   0x01, 0x2C, 0,  0, 1, 1, 0, 4, 0, 0, 0, 1, 0, 0, 0x02, 0x58};
    // The only entry is a width of 5. The expected answer is 0 by 0, so half a size must not come
    // back as 5 by 0.
    const Bytes tiffLittle = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0,
                              1,   3,   0,  1, 0, 0, 0, 5, 0, 0, 0};
    Bytes vp8(30, 0), vp8l(25, 0), vp8x(30, 0);
    // The length is given as 12 because the literal holds zero bytes, at which a string copy would
    // stop.
    for (Bytes* b : {&vp8, &vp8l, &vp8x}) std::memcpy(b->data(), "RIFF\0\0\0\0WEBP", 12);
    std::memcpy(vp8.data() + 12, "VP8 ", 4);
    vp8[23] = 0x9d, vp8[24] = 0x01, vp8[25] = 0x2a;
    // 640 | 0x4000 is 0x4280; only the low 14 bits give 640.
    Put16le(vp8, 26, 640 | 0x4000);  // the top bits are the scale, not the size
    Put16le(vp8, 28, 480);
    std::memcpy(vp8l.data() + 12, "VP8L", 4);
    vp8l[20] = 0x2f;
    // Both sizes are stored less one in 14 bits each: 98 in the lowest bits and 76 above them.
    Put32le(vp8l, 21, (99 - 1) | ((77 - 1) << 14));
    std::memcpy(vp8x.data() + 12, "VP8X", 4);
    // 69999 is 0x01116F, stored as 6F, 11, 01. A width above 65536 shows that the third byte is
    // read too.
    vp8x[24] = (70000 - 1) & 255, vp8x[25] = ((70000 - 1) >> 8) & 255, vp8x[26] = (70000 - 1) >> 16;
    vp8x[27] = 3 - 1;
    const Bytes png =
        ubo_test::encodePng(5, 9, PNG_COLOR_TYPE_GRAY, 8, [](int, int, uint16_t* s) { s[0] = 0; });
    const Bytes jpeg = ubo_test::encodeJpeg(
        33, 4, 1, [](int, int, uint16_t* s) { s[0] = 9; }, 90, true);
    // The cut PNG ends at byte 20, just after its width, so a reader that checks the length too
    // late would go past the end.
    const struct {
        const char* name;
        Bytes bytes;
        int width, height;
    } rows[] = {
        {"gif", gif, 300, 2},
        {"bmp", bmp, 17, 23},
        {"png", png, 5, 9},
        {"jpeg", jpeg, 33, 4},
        {"tiff", tiff, 300, 600},
        {"tiff without height", tiffLittle, 0, 0},
        {"vp8", vp8, 640, 480},
        {"vp8l", vp8l, 99, 77},
        {"vp8x", vp8x, 70000, 3},
        {"text", {'h', 'i'}, 0, 0},
        {"empty", {}, 0, 0},
        {"cut png", Bytes(png.begin(), png.begin() + 20), 0, 0},
        {"cut jpeg", Bytes(jpeg.begin(), jpeg.begin() + 30), 0, 0},
    };
    for (const auto& row : rows) {
        const auto size = ImageHeaderSize(row.bytes.data(), row.bytes.size());
        EXPECT_EQ(size.width, row.width) << row.name;
        EXPECT_EQ(size.height, row.height) << row.name;
    }
}

TEST(ImageHeader, OnlyRegularFilesAreRead) {
    dm_test::TempFolder folder;
    ubo_test::writeFileBytes(
        folder.Path("a.png"),
        ubo_test::encodePng(6, 2, PNG_COLOR_TYPE_GRAY, 8, [](int, int, uint16_t* s) { s[0] = 0; }));
    EXPECT_EQ(ImageFileSize(folder.Path("a.png")).width, 6);
    // Opening a FIFO for reading waits for a writer, and none ever comes here.
    ASSERT_EQ(mkfifo(folder.Path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(ImageFileSize(folder.Path("fifo")).width, 0);  // must not block
    EXPECT_EQ(ImageFileSize(folder.Path()).width, 0);
    EXPECT_EQ(ImageFileSize(folder.Path("missing")).height, 0);
}

TEST(FileUrl, EncodesEveryByteOutsideThePathCharacters) {
    // The two UTF-8 bytes of ü are encoded one by one, and the percent sign itself becomes %25, so
    // the URL decodes back to the same path.
    EXPECT_EQ(FileUrl("/a b/c%d/e#f?g/ü/x-._~!$&'()*+,;=:@.png"),
              "file:///a%20b/c%25d/e%23f%3Fg/%C3%BC/x-._~!$&'()*+,;=:@.png");
}

}  // namespace
