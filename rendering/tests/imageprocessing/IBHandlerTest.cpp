// The image handler's data sets, loading rule, preview size and the files it writes, against a
// recording engine.
#include <gmock/gmock.h>

#include <cstdio>

#include "RecordingEngine.h"

// libjpeg needs size_t and FILE declared first.
#include <jpeglib.h>

using ::testing::ElementsAre;

namespace {

// Each test registers photos over patterned raw files, renders them through the handler, then
// checks the calls the engine recorded, the id of the loaded photo and the files written. The
// engine member installs itself on construction and uninstalls on destruction. The base fixture's
// TearDown releases the handler's data before that, while the engine is still in place.
class IBHandlerTest : public HandlerFixture {
protected:
    RecordingEngine engine;
};

TEST(IBHandlerPreviewSize, FollowsTheShortSide) {
    struct Case {
        uint32_t w, h, s, pw, ph, shortSide;
    };
    // 4000x3000 at short side 500 gives 4000 x 500 / 3000 = 666.7, rounded to 667. A photo smaller
    // than the request is not enlarged, and the side handed back is then 400, its longer one, in
    // both orientations. A request of 0 keeps the full size.
    const Case cases[] = {
        {4000, 3000, 500, 667, 500, 500}, {3000, 4000, 500, 500, 667, 500},
        {400, 300, 500, 400, 300, 400},   {300, 400, 500, 300, 400, 400},
        {4000, 3000, 0, 4000, 3000, 0},   {500, 500, 500, 500, 500, 500},
        {1000, 1000, 10, 10, 10, 10},
    };
    for (const Case& c : cases) {
        uint32_t pw = 0, ph = 0, shortSide = 0;
        ip::ibhPreviewSize(c.w, c.h, c.s, pw, ph, shortSide);
        EXPECT_EQ((std::array<uint32_t, 3>{pw, ph, shortSide}),
                  (std::array<uint32_t, 3>{c.pw, c.ph, c.shortSide}))
            << c.w << "x" << c.h << " short " << c.s;
    }
}

TEST_F(IBHandlerTest, APreviewRendersAtThePreviewSizeAndIsAJpeg) {
    const std::string id = Register(TestId(1), 4000, 3000, 500);
    // Drops whatever registration recorded, so the later list holds the render's calls alone.
    engine.Take();
    std::string jpeg;
    ASSERT_TRUE(ip::ibhExecNormal(id, jpeg));
    EXPECT_EQ(jpeg, Path(id + ".jpg"));
    // The engine is given the full photo together with the short side; only the output image has
    // the preview's size.
    EXPECT_THAT(engine.Take(), ElementsAre("SetImage 4000x3000 short 500", "Exec 667x500"));

    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    // The error manager must be in place before the create call, which reports its own failures
    // through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    FILE* file = std::fopen(jpeg.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    jpeg_stdio_src(&info, file);
    // The header alone carries size and sampling, so no scanline is decoded and destroying the
    // object is enough.
    jpeg_read_header(&info, TRUE);
    EXPECT_EQ(info.image_width, 667u);
    EXPECT_EQ(info.image_height, 500u);
    // Sampling code 3 of the registration: 2x2 luminance.
    EXPECT_EQ(info.comp_info[0].h_samp_factor, 2);
    EXPECT_EQ(info.comp_info[0].v_samp_factor, 2);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
}

TEST_F(IBHandlerTest, PreviewsLoadOnePhotoAtATime) {
    const std::string a = Register(TestId(1), 64, 48);
    const std::string b = Register(TestId(2), 48, 64);
    std::string jpeg;
    ASSERT_TRUE(ip::ibhExecNormal(a, jpeg));
    ASSERT_TRUE(ip::ibhExecNormal(a, jpeg));
    EXPECT_EQ(engine.setImageCount, 1);  // the second preview reuses the loaded photo
    EXPECT_EQ(ip::ibhLoadedId(), a);
    ASSERT_TRUE(ip::ibhExecNormal(b, jpeg));
    EXPECT_EQ(ip::ibhLoadedId(), b);
    // Loading B released A's pixels, though A stays registered.
    EXPECT_TRUE(ip::ibhFindDataSet(a)->source.pixels.empty());
    // Back to A: its raw file is read again.
    std::filesystem::remove(Path(a + "_orig.tmp"));
    EXPECT_FALSE(ip::ibhExecNormal(a, jpeg));
    // B was given up before A's read failed, so neither photo is loaded now.
    EXPECT_EQ(ip::ibhLoadedId(), "");
    std::ofstream(Path(a + "_orig.tmp"), std::ios::binary) << Pattern(64, 48);
    ASSERT_TRUE(ip::ibhExecNormal(a, jpeg));
    // Three loads reached the engine: A, B and A again. The failed read stopped before SetImage.
    EXPECT_EQ(engine.setImageCount, 3);
    EXPECT_EQ(ip::ibhLoadedId(), a);
}

TEST_F(IBHandlerTest, AFailedRenderLeavesThePhotoUnloaded) {
    const std::string id = Register(TestId(1), 64, 48);
    engine.failExec = true;
    std::string jpeg;
    EXPECT_FALSE(ip::ibhExecNormal(id, jpeg));
    EXPECT_EQ(ip::ibhLoadedId(), "");
    EXPECT_TRUE(ip::ibhFindDataSet(id)->source.pixels.empty());
    engine.failExec = false;
    EXPECT_TRUE(ip::ibhExecNormal(id, jpeg));
    // The failed run had already passed SetImage, so the retry has to load the photo a second
    // time.
    EXPECT_EQ(engine.setImageCount, 2);
}

TEST_F(IBHandlerTest, TheFinalBmpIsBottomUpBgrWithPaddedRows) {
    // A width of 101 takes 303 bytes a row, padded to 304, so exactly one padding byte can be
    // checked.
    const uint32_t width = 101, height = 33;
    const std::string id = Register(TestId(1), width, height, 40);
    std::string jpeg;
    ASSERT_TRUE(ip::ibhExecNormal(id, jpeg));
    ASSERT_TRUE(ip::ibhExecFinal(id));
    // A final run unloads the photo the preview had loaded and keeps no final pixels in memory.
    EXPECT_EQ(ip::ibhLoadedId(), "");
    EXPECT_TRUE(ip::ibhFindDataSet(id)->final.pixels.empty());

    const std::string bmp = Read(Path(id + ".bmp"));
    const uint32_t row = 304;
    ASSERT_EQ(bmp.size(), 54 + row * height);
    auto le32 = [&](size_t at) {
        uint32_t v = 0;
        // Builds the value from the highest byte down; the cast stops a negative char from
        // spreading its sign bits.
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bmp[at + i]);
        return v;
    };
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(2), 54 + row * height);
    EXPECT_EQ(le32(10), 54u);
    EXPECT_EQ(le32(14), 40u);
    EXPECT_EQ(le32(18), width);
    EXPECT_EQ(le32(22), height);
    // Two 16-bit fields read as one word: 1 plane in the low half, 24 bits per pixel in the high
    // half.
    EXPECT_EQ(le32(26), 1u | (24u << 16));
    EXPECT_EQ(le32(30), 0u);
    EXPECT_EQ(le32(34), row * height);
    const std::string raw = Pattern(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        // The top photo row is last in the file: y = 0 starts at 54 + 32 x 304 = 9782.
        const size_t fileRow = 54 + static_cast<size_t>(height - 1 - y) * row;
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(bmp[fileRow + x * 3 + c], raw[(y * width + x) * 3 + (2 - c)]);
        EXPECT_EQ(static_cast<uint8_t>(bmp[fileRow + 303]), 0xFF);
    }
}

TEST_F(IBHandlerTest, UnknownIdsAndReleaseFindNothing) {
    const std::string id = Register(TestId(1), 64, 48);
    std::string jpeg;
    EXPECT_FALSE(ip::ibhExecNormal(TestId(9), jpeg));
    EXPECT_FALSE(ip::ibhExecFinal(TestId(9)));
    EXPECT_FALSE(ip::ibhSetSepiaTransParam(TestId(9), 1001, 0));
    ASSERT_TRUE(ip::ibhExecNormal(id, jpeg));
    ip::ibhFreeAllMemory();
    EXPECT_TRUE(ip::ibhRegisteredIds().empty());
    EXPECT_EQ(ip::ibhLoadedId(), "");
    EXPECT_FALSE(ip::ibhSetSepiaTransParam(id, 1001, 0));
    EXPECT_FALSE(ip::ibhGetArtFilterParam(id));
}

TEST_F(IBHandlerTest, TextsLongerThanTheirFieldAreNotRegistered) {
    EXPECT_FALSE(ip::ibhSetup(std::string(255, 'a'), 64, 48, Path("raw"), Path("b"), Path("j"), 0,
                              nullptr, 3, 90));
    // The id is valid here, so the 301-character raw path is what gets refused.
    EXPECT_FALSE(ip::ibhSetup(TestId(1), 64, 48, "/" + std::string(300, 'r'), Path("b"), Path("j"),
                              0, nullptr, 3, 90));
    EXPECT_TRUE(ip::ibhRegisteredIds().empty());
}

TEST_F(IBHandlerTest, ARawFileShorterThanThePhotoIsNotRendered) {
    const std::string id = Register(TestId(1), 64, 48);
    // Replaces the full raw file with one a row short: 9024 bytes where 64x48 needs 9216.
    std::ofstream(Path(id + "_orig.tmp"), std::ios::binary) << Pattern(64, 47);
    EXPECT_FALSE(ip::ibhExecFinal(id));
    EXPECT_FALSE(std::filesystem::exists(Path(id + ".bmp")));
}

}  // namespace
