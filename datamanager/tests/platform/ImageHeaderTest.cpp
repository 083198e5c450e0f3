// Image sizes from file headers and file URLs of the platform layer.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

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

void Put16le(Bytes& b, std::size_t at, unsigned v) {
    b[at] = v & 255, b[at + 1] = v >> 8;
}
void Put32le(Bytes& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 255;
}

TEST(ImageHeader, SizesOfEachFormatFromHandMadeHeaders) {
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0};
    Put16le(gif, 6, 300);
    Put16le(gif, 8, 2);
    Bytes bmp(54, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    Put32le(bmp, 14, 40);
    Put32le(bmp, 18, 17);
    Put32le(bmp, 22, static_cast<uint32_t>(-23));  // top-down rows: negative height
    const Bytes png =
        ubo_test::encodePng(5, 9, PNG_COLOR_TYPE_GRAY, 8, [](int, int, uint16_t* s) { s[0] = 0; });
    const Bytes jpeg = ubo_test::encodeJpeg(
        33, 4, 1, [](int, int, uint16_t* s) { s[0] = 9; }, 90, true);
    const struct {
        const char* name;
        Bytes bytes;
        int width, height;
    } rows[] = {
        {"gif", gif, 300, 2},
        {"bmp", bmp, 17, 23},
        {"png", png, 5, 9},
        {"jpeg", jpeg, 33, 4},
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
    ASSERT_EQ(mkfifo(folder.Path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(ImageFileSize(folder.Path("fifo")).width, 0);  // must not block
    EXPECT_EQ(ImageFileSize(folder.Path()).width, 0);
    EXPECT_EQ(ImageFileSize(folder.Path("missing")).height, 0);
}

TEST(FileUrl, EncodesEveryByteOutsideThePathCharacters) {
    EXPECT_EQ(FileUrl("/a b/c%d/e#f?g/ü/x-._~!$&'()*+,;=:@.png"),
              "file:///a%20b/c%25d/e%23f%3Fg/%C3%BC/x-._~!$&'()*+,;=:@.png");
}

}  // namespace
