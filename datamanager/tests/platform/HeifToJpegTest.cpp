// HEIC/HEIF sizes from their boxes and the conversion of HEIC photos to JPEG.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/HeifToJpeg.h"
#include "platform/ImageHeader.h"
#include "support/DmTestEnvironment.h"
#include "support/HeicWriter.h"

// libx265, used only by the tests to make HEIC files, keeps one encoder block for the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this function up by name, so it needs C linkage and default visibility.
    // Leaks with a matching module in their allocation stack are then not reported.
    return "leak:libx265.so\n";
}

namespace {

using namespace pelor::ubodatamanager::platform;

// The pixels are packed as three bytes each, row after row without padding. app1 and icc hold
// payloads without marker or length, and stay empty if the file has none.
struct DecodedJpeg {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    std::vector<unsigned char> app1;
    std::vector<unsigned char> icc;
};

// The manager must stay the first member: libjpeg only knows a pointer to it, and PlainErrorExit
// casts that pointer back to the whole struct.
struct PlainError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg does not allow error_exit to return, and its default one ends the process. This one
// jumps back to the setjmp in DecodeJpeg.
void PlainErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<PlainError*>(info->err)->jump, 1);
}

// A plain libjpeg decode, independent of the converter.
DecodedJpeg DecodeJpeg(const std::string& path) {
    DecodedJpeg out;
    const std::string bytes = dm_test::ReadFile(path);
    jpeg_decompress_struct info{};
    PlainError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = PlainErrorExit;
    // Must come before the first libjpeg call that can fail. After an error control arrives here
    // again with 1, and the caller gets a fresh result with ok false instead of a half-filled one.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return DecodedJpeg{};
    }
    jpeg_create_decompress(&info);
    // libjpeg reads straight from this buffer, so bytes must live until the decode ends.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // Has to be asked for before the header is read, as libjpeg otherwise skips these segments.
    // The limit of 0xFFFF is above the longest possible payload, so nothing is cut.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
        // With several APP1 segments the last one wins.
        if (m->marker == JPEG_APP0 + 1) out.app1.assign(m->data, m->data + m->data_length);
    }
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    // Joins the profile's APP2 pieces into one malloc'd block that the caller must free.
    if (jpeg_read_icc_profile(&info, &icc, &iccLength)) {
        out.icc.assign(icc, icc + iccLength);
        std::free(icc);
    }
    // Goes between reading the header, which sets a default, and starting the decode, which fixes
    // the output format and size.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    // Each read moves output_scanline on by one. At a width of 64, row 2 starts at byte 2 * 64 * 3
    // = 384.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row =
            out.rgb.data() + static_cast<std::size_t>(info.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out.ok = true;
    return out;
}

// 96 x 64, its top-left quarter red, the rest grey.
dm_test::HeicFixture QuarterRed() {
    dm_test::HeicFixture fixture;
    fixture.width = 96;
    fixture.height = 64;
    fixture.rgb.resize(96 * 64 * 3);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 96; ++x) {
            unsigned char* p = &fixture.rgb[(y * 96 + x) * 3];
            // (47, 31) is the last red pixel; (48, 31) and (47, 32) are grey.
            const bool red = x < 48 && y < 32;
            p[0] = red ? 255 : 128;
            p[1] = red ? 0 : 128;
            p[2] = red ? 0 : 128;
        }
    }
    return fixture;
}

// x and y must lie within the picture.
std::vector<unsigned char> Pixel(const DecodedJpeg& jpeg, int x, int y) {
    const unsigned char* p = &jpeg.rgb[(static_cast<std::size_t>(y) * jpeg.width + x) * 3];
    return {p[0], p[1], p[2]};
}

// HEVC and JPEG are both lossy, so exact values can't be expected. Grey passes from 104 to 152 and
// full red from 231, so the two can't be confused.
bool NearColour(const std::vector<unsigned char>& p, int r, int g, int b) {
    return std::abs(p[0] - r) <= 24 && std::abs(p[1] - g) <= 24 && std::abs(p[2] - b) <= 24;
}

TEST(HeifToJpeg, TurnedPhotoBecomesUprightJpegWithItsExifAndProfile) {
    dm_test::TempFolder folder;
    dm_test::HeicFixture fixture = QuarterRed();
    fixture.orientation = 6;  // shown turned 90 degrees clockwise
    fixture.exifTiff = dm_test::ExifWithOrientation(6);
    // Not a real profile, just 300 bytes that show whether the block is carried over unchanged.
    for (int i = 0; i < 300; ++i) fixture.icc.push_back(static_cast<unsigned char>(i * 7));
    const std::string heic = folder.Path("photo.heic");
    ASSERT_TRUE(dm_test::WriteHeic(heic, fixture)) << "no HEVC encoder";

    // The size as shown, from the boxes alone and from the bytes in memory.
    const PixelSize fromFile = ImageFileSize(heic);
    // The stored 96 x 64 swaps its sides when turned by 90 degrees.
    EXPECT_EQ(fromFile.width, 64);
    EXPECT_EQ(fromFile.height, 96);
    const std::string bytes = dm_test::ReadFile(heic);
    const PixelSize fromBytes =
        ImageHeaderSize(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    EXPECT_EQ(fromBytes.width, 64);
    EXPECT_EQ(fromBytes.height, 96);

    const std::string jpegPath = folder.Path("photo.jpg");
    const HeifConversion result = ConvertHeifToJpeg(heic, jpegPath);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.width, 64);
    EXPECT_EQ(result.height, 96);
    const DecodedJpeg jpeg = DecodeJpeg(jpegPath);
    ASSERT_TRUE(jpeg.ok);
    EXPECT_EQ(jpeg.width, 64);
    EXPECT_EQ(jpeg.height, 96);
    // Turned clockwise, the red top-left quarter lies top right.
    EXPECT_TRUE(NearColour(Pixel(jpeg, 48, 24), 255, 0, 0));
    // Stored (x, y) is shown at (63 - y, x), so red covers x 32 to 63 and y 0 to 47. This point
    // comes from stored (24, 47) and the next from (72, 15), both grey. A turn the other way would
    // put red at the bottom left and fail.
    EXPECT_TRUE(NearColour(Pixel(jpeg, 16, 24), 128, 128, 128));
    EXPECT_TRUE(NearColour(Pixel(jpeg, 48, 72), 128, 128, 128));

    // APP1: "Exif\0\0", then the TIFF block with its orientation now 1.
    std::vector<unsigned char> expected = {'E', 'x', 'i', 'f', 0, 0};
    // The pixels are already turned, so an orientation still at 6 would make viewers turn them
    // again.
    std::vector<unsigned char> tiff = dm_test::ExifWithOrientation(1);
    expected.insert(expected.end(), tiff.begin(), tiff.end());
    EXPECT_EQ(jpeg.app1, expected);
    EXPECT_EQ(jpeg.icc, fixture.icc);
}

TEST(HeifToJpeg, PhotoWithoutMetadataGetsNoExifOrProfile) {
    dm_test::TempFolder folder;
    const std::string heic = folder.Path("plain.heif");
    ASSERT_TRUE(dm_test::WriteHeic(heic, QuarterRed()));
    const HeifConversion result = ConvertHeifToJpeg(heic, folder.Path("plain.jpg"));
    ASSERT_TRUE(result.ok) << result.error;
    const DecodedJpeg jpeg = DecodeJpeg(folder.Path("plain.jpg"));
    ASSERT_TRUE(jpeg.ok);
    EXPECT_EQ(jpeg.width, 96);
    EXPECT_EQ(jpeg.height, 64);
    // No orientation was set, so red stays at the top left.
    EXPECT_TRUE(NearColour(Pixel(jpeg, 10, 10), 255, 0, 0));
    EXPECT_TRUE(jpeg.app1.empty());
    EXPECT_TRUE(jpeg.icc.empty());
}

TEST(HeifToJpeg, FailureLeavesTheDestinationAsItWasAndNoTemporaryFile) {
    dm_test::TempFolder folder;
    const std::string heic = folder.Path("photo.heic");
    ASSERT_TRUE(dm_test::WriteHeic(heic, QuarterRed()));
    const std::string truncated = folder.Path("truncated.heic");
    {
        const std::string bytes = dm_test::ReadFile(heic);
        // The unnamed stream closes at the end of the statement, so the file is complete on disk
        // before it is converted.
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    std::ofstream(folder.Path("text.heic")) << "not an image";
    // Holds nothing but the destination, so any leftover shows in the count below. The folder
    // itself also serves as an unreadable source.
    std::filesystem::create_directory(folder.Path("in"));
    const std::string destination = folder.Path("in/out.jpg");
    for (const std::string& source :
         {folder.Path("text.heic"), truncated, folder.Path("missing.heic"), folder.Path("in")}) {
        // Written anew for each source, so every round starts from the same known content.
        std::ofstream(destination) << "earlier";
        const HeifConversion result = ConvertHeifToJpeg(source, destination);
        EXPECT_FALSE(result.ok) << source;
        EXPECT_FALSE(result.error.empty()) << source;
        EXPECT_EQ(dm_test::ReadFile(destination), "earlier") << source;
    }
    // A folder that cannot take the file.
    const HeifConversion unwritable = ConvertHeifToJpeg(heic, folder.Path("none/out.jpg"));
    EXPECT_FALSE(unwritable.ok);
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path("in"))) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);  // only out.jpg
}

TEST(HeifToJpeg, SniffingTellsStillImagesFromOtherFiles) {
    // An ftyp box: big-endian size, type, major brand, four bytes of minor version, then
    // compatible brands. Here 4 + 4 + 4 + 4 + 2 * 4 = 24.
    const unsigned char heic[] = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c',
                                  0, 0, 0, 0,  'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
    const unsigned char mif1[] = {0,   0,   0, 20, 'f', 't', 'y', 'p', 'm', 'i',
                                  'f', '1', 0, 0,  0,   0,   'm', 'i', 'f', '1'};
    // Also a well-formed ftyp box, so the brands must decide and not the box type.
    const unsigned char video[] = {0,   0,   0, 20, 'f', 't', 'y', 'p', 'i', 's',
                                   'o', 'm', 0, 0,  2,   0,   'm', 'p', '4', '1'};
    const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1};
    EXPECT_TRUE(IsHeifData(heic, sizeof heic));
    EXPECT_TRUE(IsHeifData(mif1, sizeof mif1));
    EXPECT_FALSE(IsHeifData(video, sizeof video));
    EXPECT_FALSE(IsHeifData(jpeg, sizeof jpeg));
    // Eight bytes end just before the major brand.
    EXPECT_FALSE(IsHeifData(heic, 8));
    EXPECT_FALSE(IsHeifData(nullptr, 0));
    // A header that names HEIC but holds no image has no size.
    EXPECT_EQ(ImageHeaderSize(heic, sizeof heic).width, 0);
}

}  // namespace
