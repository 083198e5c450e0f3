// Tests of the template tile splitter: tile sizes, files and pixels.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>

#include "core/image/DumaPngInfo.h"
#include "core/image/GoxTemplateResizeSeparate.h"
#include "image/TemplateImageTestDir.h"

using ubo_test::Bytes;

namespace {

// Tile records with their paths, as the command layer allocates them.
struct TileSet {
    // The pointers refer to elements of records, and each record borrows the characters of its
    // entry in paths. Resizing either vector, or copying the set, would leave pointers into the
    // wrong storage.
    std::vector<gox_rect_path> records;
    std::vector<std::string> paths;
    std::vector<gox_rect_path*> pointers;

    // Both vectors get their final size before the loop takes addresses, so no later growth can
    // move the elements.
    TileSet(size_t count, const std::string& folder) : records(count), paths(count) {
        for (size_t i = 0; i < count; ++i) {
            paths[i] = folder + "/tile" + std::to_string(i) + ".png";
            // The -1 values are placeholders until the layout is computed. Whoever assigns a new
            // string to paths[i] must also set the record's path again.
            records[i] = {-1, -1, -1, -1, -1, -1, paths[i].c_str()};
            pointers.push_back(&records[i]);
        }
    }
    // The layout and splitter functions take an array of pointers to records, not an array of
    // records.
    gox_rect_path** data() { return pointers.data(); }
};

struct Rgba {
    uint8_t r, g, b, a;
    // Compares all four channels, alpha included, so a transparent pixel with a different colour
    // counts as different.
    bool operator==(const Rgba&) const = default;
};
// Lets a failed comparison print numbers; without the casts uint8_t would be printed as
// characters.
std::ostream& operator<<(std::ostream& out, const Rgba& p) {
    return out << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a);
}

// Rows follow each other without padding, four bytes per pixel. There is no range check, so x and
// y must lie inside the image.
Rgba pixelAt(const ubo_test::RgbaImage& image, int x, int y) {
    const uint8_t* p = image.rgba.data() + (static_cast<size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// The synthetic gradient of the tiling tests.
Rgba gradient(int x, int y) {
    // Within 40 x 30 nothing overflows a byte: red reaches 39 * 6 = 234 and green 29 * 8 = 232.
    // Red names the column and green the row, so a tile cut one pixel off is noticed. Alpha stays
    // at 216 or more.
    return {static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 8), static_cast<uint8_t>(x + y),
            static_cast<uint8_t>(255 - x)};
}

Bytes rgbaPng(int width, int height, Rgba (*pixel)(int, int)) {
    // The encoder asks for 16-bit samples even at depth 8, so the four bytes are widened one by
    // one.
    return ubo_test::encodePng(width, height, PNG_COLOR_TYPE_RGBA, 8,
                               [pixel](int x, int y, uint16_t* s) {
                                   const Rgba p = pixel(x, y);
                                   s[0] = p.r;
                                   s[1] = p.g;
                                   s[2] = p.b;
                                   s[3] = p.a;
                               });
}

class SplitterTest : public TemplateImageTest {
protected:
    gox_result_code split(const std::string& source, int targetWidth, int targetHeight, int columns,
                          int rows, int fitMode, int overlap, TileSet& tiles) {
        // Values no successful run would produce. A test that finds -7 or "untouched" afterwards
        // knows that the splitter did not write that output.
        fittedWidth = fittedHeight = -7;
        error = "untouched";
        return gox_template_resize_separate(source.c_str(), targetWidth, targetHeight, columns,
                                            rows, fitMode, overlap, &fittedWidth, &fittedHeight,
                                            tiles.data(), error);
    }
    // A splitter run that must succeed on one tile of the whole image; answers that tile.
    ubo_test::RgbaImage whole(const std::string& source, int width, int height, int fitMode = 0) {
        TileSet tiles(1, dir_);
        EXPECT_EQ(split(source, width, height, 1, 1, fitMode, 0, tiles), GOX_SUCCESS) << error;
        return ubo_test::decodePngRgba(tiles.paths[0]);
    }

    // Results of the latest split; each call resets them, so they must be read before the next
    // one.
    int32_t fittedWidth = 0;
    int32_t fittedHeight = 0;
    std::string error;
};

// The fit computation on records without pixels: {computed w, h, fitted w, h}.
std::array<int32_t, 4> fit(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
                           int32_t targetHeight, int32_t mode) {
    // The calculation only needs the sizes, so the names need not belong to real files and no
    // pixels are prepared.
    DUMA_PNGINFO source;
    duma_init_pngInfo(&source, "s");
    source.width = sourceWidth;
    source.height = sourceHeight;
    DUMA_PNGINFO target;
    duma_init_pngInfo(&target, "t");
    target.width = targetWidth;
    target.height = targetHeight;
    int32_t width = 0, height = 0;
    // The target record is both input and output: it goes in with the wanted size and comes back
    // with the fitted one. The two separate values give the size of the scaled picture before any
    // cropping.
    duma_calc_size_aspect(&source, &target, mode, &width, &height);
    return {width, height, target.width, target.height};
}

TEST(SplitterFit, TableOnA2000By1000Source) {
    // Mode 0 stretches to the target. Modes 1 and 4 fit the whole picture inside: 500 wide gives
    // 1000 * 500 / 2000 = 250 high. Modes 2 and 3 cover the target: 500 high needs 1000 wide, of
    // which 500 remain.
    const struct {
        int mode;
        std::array<int32_t, 4> sizes;
    } cases[] = {
        {0, {500, 500, 500, 500}},  {1, {500, 250, 500, 250}}, {2, {1000, 500, 500, 500}},
        {3, {1000, 500, 500, 500}}, {4, {500, 250, 500, 250}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fit(2000, 1000, 500, 500, c.mode), c.sizes) << c.mode;
    }
}

TEST(SplitterFit, DoublePrecisionTruncates1070To499) {
    // Scaling 1070 by a double ratio lands just below 500, and cutting off the fraction leaves
    // 499. Rounding the result instead would change the size of existing layouts, and this case
    // would catch it.
    EXPECT_EQ(fit(1070, 10, 500, 10, 0), (std::array<int32_t, 4>{499, 10, 499, 10}));
}

TEST(SplitterLayout, ThreeByTwoWithOverlap10) {
    TileSet tiles(6, "/nowhere");
    ASSERT_EQ(gox_calc_sprit(1000, 700, 3, 2, tiles.data(), 10), GOX_SUCCESS);
    // A column is 1000 / 3 = 333 wide and the last one takes the remaining pixel, 334. Tiles after
    // the first reach 10 back to the left: 333 - 10 = 323 with width 343, then 666 - 10 = 656 with
    // width 344. Rows do the same: 350 - 10 = 340 with height 360.
    const float xs[] = {0, 323, 656};
    const float widths[] = {333, 343, 344};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(r * 3 + c);
            const gox_rect_path& t = tiles.records[r * 3 + c];
            EXPECT_EQ(t.x, xs[c]);
            EXPECT_EQ(t.width, widths[c]);
            EXPECT_EQ(t.y, r == 0 ? 0.0f : 340.0f);
            EXPECT_EQ(t.height, r == 0 ? 350.0f : 360.0f);
            EXPECT_EQ(t.fullWidth, 1000.0f);
            EXPECT_EQ(t.fullHeight, 700.0f);
            // Compares the pointers, not the text: the layout must leave the caller's path in
            // place.
            EXPECT_EQ(t.path, tiles.paths[r * 3 + c].c_str());
        }
    }
}

TEST(SplitterLayout, OverlapWiderThanAColumnAndGridsThatDoNotFit) {
    TileSet tiles(3, "/nowhere");
    // Columns are 30 wide. The second tile starts at 30 - 100 = -70 and is 30 + 100 = 130 wide, so
    // a tile may begin outside the picture.
    ASSERT_EQ(gox_calc_sprit(90, 10, 3, 1, tiles.data(), 100), GOX_SUCCESS);
    EXPECT_EQ(tiles.records[0].x, 0.0f);
    EXPECT_EQ(tiles.records[1].x, -70.0f);
    EXPECT_EQ(tiles.records[1].width, 130.0f);
    // Its left edge (60) is below the overlap the previous tile used, so it takes none.
    EXPECT_EQ(tiles.records[2].x, 60.0f);
    EXPECT_EQ(tiles.records[2].width, 30.0f);

    // Three pixels cannot give four columns at least one pixel each, and a count of zero or less
    // is refused as well. The same rule holds for rows.
    TileSet four(4, "/nowhere");
    EXPECT_EQ(gox_calc_sprit(3, 10, 4, 1, four.data(), 0), GOX_ERROR_TILE_GRID);
    EXPECT_EQ(gox_calc_sprit(10, 3, 1, 4, four.data(), 0), GOX_ERROR_TILE_GRID);
    EXPECT_EQ(gox_calc_sprit(10, 10, 0, 1, four.data(), 0), GOX_ERROR_TILE_GRID);
    EXPECT_EQ(gox_calc_sprit(10, 10, 1, -1, four.data(), 0), GOX_ERROR_TILE_GRID);
}

TEST_F(SplitterTest, FittedSizeOfEachModeOnA2000By1000Png) {
    const std::string source = write("s.png", ubo_test::encodePng(2000, 1000, PNG_COLOR_TYPE_RGB, 8,
                                                                  [](int x, int y, uint16_t* s) {
                                                                      s[0] = x % 256;
                                                                      s[1] = y % 256;
                                                                      s[2] = 0;
                                                                  }));
    // The fitted size is what the caller gets, after cropping: modes 2 and 3 report 500 x 500
    // although the scaled picture is 1000 x 500.
    const int expected[][2] = {{500, 500}, {500, 250}, {500, 500}, {500, 500}, {500, 250}};
    for (int mode = 0; mode < 5; ++mode) {
        SCOPED_TRACE(mode);
        TileSet tiles(1, dir_);
        ASSERT_EQ(split(source, 500, 500, 1, 1, mode, 0, tiles), GOX_SUCCESS) << error;
        EXPECT_EQ(fittedWidth, expected[mode][0]);
        EXPECT_EQ(fittedHeight, expected[mode][1]);
        // Success does not clear the message, so callers must judge by the result code and not by
        // the text.
        EXPECT_EQ(error, "untouched");
        const auto tile = ubo_test::decodePngRgba(tiles.paths[0]);
        EXPECT_EQ(tile.width, expected[mode][0]);
        EXPECT_EQ(tile.height, expected[mode][1]);
    }
}

TEST_F(SplitterTest, FitModeOutsideTheRangeOpensNoFile) {
    for (int mode : {5, -1}) {
        TileSet tiles(1, dir_);
        // A missing source would answer 2011 had it been opened.
        EXPECT_EQ(split(path("missing.png"), 10, 10, 1, 1, mode, 0, tiles), GOX_ERROR_FIT_MODE);
        EXPECT_EQ(error, "untouched");
        EXPECT_EQ(fittedWidth, -7);
        // The folder is still empty, so no tile file was created before the mode was refused.
        EXPECT_TRUE(entries().empty());
    }
}

TEST_F(SplitterTest, TilesMatchTheGradientCutByHand) {
    const std::string source = write("g.png", rgbaPng(40, 30, gradient));
    // The target equals the source size, so the pixels are not resampled and can be compared
    // exactly. With three columns and overlap 20 the columns are 13 wide and the second tile
    // starts at 13 - 20 = -7, which covers the part outside the source.
    const struct {
        int columns, rows, overlap;
    } cases[] = {{3, 2, 4}, {1, 1, 0}, {3, 1, 20}, {2, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overlap);
        TileSet tiles(static_cast<size_t>(c.columns * c.rows), dir_);
        ASSERT_EQ(split(source, 40, 30, c.columns, c.rows, 0, c.overlap, tiles), GOX_SUCCESS)
            << error;
        EXPECT_EQ(fittedWidth, 40);
        EXPECT_EQ(fittedHeight, 30);
        for (size_t i = 0; i < tiles.records.size(); ++i) {
            SCOPED_TRACE(i);
            const gox_rect_path& rect = tiles.records[i];
            const auto tile = ubo_test::decodePngRgba(tiles.paths[i]);
            // The records hold floats, but layout positions and sizes are whole numbers, so the
            // conversion loses nothing.
            ASSERT_EQ(tile.width, int(rect.width));
            ASSERT_EQ(tile.height, int(rect.height));
            for (int y = 0; y < tile.height; ++y) {
                for (int x = 0; x < tile.width; ++x) {
                    const int sx = x + int(rect.x), sy = y + int(rect.y);
                    // Overlap only reaches left and up, so only negative coordinates can leave the
                    // source; those pixels are fully transparent.
                    const Rgba expected = (sx < 0 || sy < 0) ? Rgba{0, 0, 0, 0} : gradient(sx, sy);
                    ASSERT_EQ(pixelAt(tile, x, y), expected) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(SplitterTest, MissingTileFolderAnswers2011AndKeepsEarlierTiles) {
    const std::string source = write("g.png", rgbaPng(40, 30, gradient));
    TileSet tiles(3, dir_);
    tiles.paths[1] = path("no/such/tile1.png");
    // Assigning the string may move its characters, so the record has to borrow the new address.
    tiles.records[1].path = tiles.paths[1].c_str();
    EXPECT_EQ(split(source, 40, 30, 3, 1, 0, 0, tiles), GOX_ERROR_FOPEN);
    EXPECT_NE(error.find(" errorCode:2011 message:fopen error"), std::string::npos) << error;
    EXPECT_EQ(error.find("GoxTemplateResizeSeparate.cpp:"), 0u) << error;
    // The fitted size is reported only when the whole run succeeds, even though it was needed for
    // the first tile.
    EXPECT_EQ(fittedWidth, -7);
    // Tiles are written in order: the first, 40 / 3 = 13 wide, is complete before the second
    // fails, and the third is never begun.
    EXPECT_EQ(ubo_test::decodePngRgba(tiles.paths[0]).width, 13);
    EXPECT_FALSE(std::filesystem::exists(tiles.paths[2]));
}

TEST_F(SplitterTest, TileWriteErrorAnswers1005) {
    const std::string source = write("g.png", rgbaPng(40, 30, gradient));
    TileSet tiles(2, dir_);
    {
        // The source is written before the limit applies, so only the tile output, which needs
        // more than 100 bytes, runs into it.
        FileSizeLimit limit(100);
        EXPECT_EQ(split(source, 40, 30, 2, 1, 0, 0, tiles), GOX_ERROR_IMAGE_STEP);
    }
    EXPECT_NE(error.find("errorCode:1005 message:duma_io_png_write error"), std::string::npos)
        << error;
    EXPECT_EQ(fittedWidth, -7);
}

TEST_F(SplitterTest, SourceFailures) {
    Bytes truncatedPng = rgbaPng(40, 30, gradient);
    // The signature and the header chunk take 33 bytes and survive, so the size can be read but
    // the pixel data breaks off.
    truncatedPng.resize(60);
    const struct {
        const char* what;
        std::string source;
        gox_result_code code;
        const char* message;
    } cases[] = {
        {"missing", path("missing"), GOX_ERROR_FOPEN, "fopen error"},
        {"fifo", makeFifo("fifo"), GOX_ERROR_FOPEN, "fopen error"},
        {"corrupt jpeg", write("bad.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0, 3, 1, 2, 3, 4, 5}),
         GOX_ERROR_IMAGE_STEP, "duma_init_jpeg_read error"},
        {"empty", write("empty", {}), GOX_ERROR_IMAGE_STEP, "duma_init_jpeg_read error"},
        {"truncated png", write("cut.png", truncatedPng), GOX_ERROR_IMAGE_STEP,
         "duma_init_jpeg_read error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TileSet tiles(1, dir_);
        EXPECT_EQ(split(c.source, 10, 10, 1, 1, 0, 0, tiles), c.code);
        // A file that opens but does not decode reports the JPEG read step, even when it is a PNG
        // or empty; only a source that cannot be opened reports fopen.
        EXPECT_NE(error.find(std::string(" message:") + c.message), std::string::npos) << error;
        EXPECT_EQ(fittedWidth, -7);
        EXPECT_FALSE(std::filesystem::exists(tiles.paths[0]));
    }
}

// Sizes the splitter refuses before allocating: each names its step.
TEST_F(SplitterTest, SizesBelowOnePixelOrAbove2To28Pixels) {
    const std::string small = write("small.png", rgbaPng(10, 10, gradient));
    // A PNG whose header claims 20000 x 20000 pixels: only the header is written.
    Bytes huge = ubo_test::encodePng(1, 1, PNG_COLOR_TYPE_RGB, 8,
                                     [](int, int, uint16_t* s) { s[0] = s[1] = s[2] = 0; });
    // 0x4E20 is 20000, most significant byte first, and 20000 * 20000 = 400000000 is above 2^28 =
    // 268435456.
    const uint8_t side[4] = {0x00, 0x00, 0x4E, 0x20};
    // The width starts at byte 16, after the 8 byte signature and the chunk's 4 byte length and 4
    // byte type; the height follows at byte 20.
    std::copy(side, side + 4, huge.begin() + 16);
    std::copy(side, side + 4, huge.begin() + 20);
    const std::string hugePng = write("huge.png", huge);
    // A JPEG whose frame header claims 65000 x 65000 pixels.
    Bytes hugeJpeg = ubo_test::encodeJpeg(8, 8, 1, [](int, int, uint16_t* s) { s[0] = 0; });
    // Searches for the baseline frame header FF C0. Two length bytes and one precision byte follow
    // the marker, so the height is at i + 5 and the width at i + 7. The loop bound keeps i + 8
    // inside the data.
    for (size_t i = 0; i + 8 < hugeJpeg.size(); ++i) {
        if (hugeJpeg[i] == 0xFF && hugeJpeg[i + 1] == 0xC0) {
            // 0xFDE8 is 65000, which still fits the 16-bit fields of the frame header.
            hugeJpeg[i + 5] = hugeJpeg[i + 7] = 0xFD;
            hugeJpeg[i + 6] = hugeJpeg[i + 8] = 0xE8;
            break;
        }
    }
    const std::string hugeJpegPath = write("huge.jpg", hugeJpeg);
    // The source or fitted picture is not the only thing checked. A width of 3 in three columns
    // gives 1 pixel each, and overlap -1 brings the second tile to 0. Overlap 2^30 on a 5 pixel
    // column makes a single tile far too large although the picture is only 10 x 10.
    const struct {
        const char* what;
        std::string source;
        int width, height, columns, overlap;
        const char* message;
    } cases[] = {
        {"target width 0", small, 0, 10, 1, 0, "duma_init_png_write error"},
        {"target height -5", small, 10, -5, 1, 0, "duma_init_png_write error"},
        {"fitted above 2^28", small, 20000, 20000, 1, 0, "duma_init_png_write error"},
        {"tile below 1 pixel", small, 3, 10, 3, -1, "duma_init_png_write error"},
        {"tile above 2^28", small, 10, 10, 2, 1 << 30, "duma_init_png_write error"},
        {"png source above 2^28", hugePng, 10, 10, 1, 0, "duma_init_jpeg_read error"},
        {"jpeg source above 2^28", hugeJpegPath, 10, 10, 1, 0, "duma_init_jpeg_read error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TileSet tiles(static_cast<size_t>(c.columns), dir_);
        EXPECT_EQ(split(c.source, c.width, c.height, c.columns, 1, 0, c.overlap, tiles),
                  GOX_ERROR_IMAGE_STEP);
        EXPECT_NE(error.find(std::string("errorCode:1005 message:") + c.message), std::string::npos)
            << error;
        EXPECT_EQ(fittedWidth, -7);
    }
}

TEST_F(SplitterTest, GridThatDoesNotFitAnswers1005) {
    TileSet tiles(4, dir_);
    // The layout's own grid code does not come through: the splitter answers the general step
    // error and names the layout in the message.
    EXPECT_EQ(split(write("s.png", rgbaPng(3, 3, gradient)), 3, 3, 4, 1, 0, 0, tiles),
              GOX_ERROR_IMAGE_STEP);
    EXPECT_NE(error.find("errorCode:1005 message:gox_calc_sprit error"), std::string::npos);
}

// Every PNG colour type (and depth, and transparency) arrives as 8-bit RGBA.
TEST_F(SplitterTest, PngOfEachColourType) {
    // Samples k * 257 + small offsets in 16 bits reduce to k.
    const uint16_t key[3] = {40, 50, 60};
    const uint16_t greyKey[3] = {7, 7, 7};
    // Three colours but only two alpha values; in a PNG, palette entries beyond the transparency
    // list are opaque.
    ubo_test::PngPalette palette{{10, 20, 30, 200, 100, 0, 1, 2, 3}, {255, 128}};
    using Case = struct {
        const char* what;
        int colorType, bitDepth;
        ubo_test::PixelFunction pixel;
        const ubo_test::PngPalette* palette;
        const uint16_t* trns;
        Rgba (*expected)(int x, int y);
    };
    const Case cases[] = {
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, [](int x, int, uint16_t* s) { s[0] = x * 20; }, nullptr,
         nullptr,
         [](int x, int) {
             return Rgba{uint8_t(x * 20), uint8_t(x * 20), uint8_t(x * 20), 255};
         }},
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1, [](int x, int, uint16_t* s) { s[0] = x & 1; }, nullptr,
         nullptr,
         [](int x, int) {
             // A single bit must spread over the full range, so 1 becomes 255 and not 1.
             const uint8_t v = (x & 1) ? 255 : 0;
             return Rgba{v, v, v, 255};
         }},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16,
         [](int x, int, uint16_t* s) { s[0] = uint16_t(x * 20 * 257 + 100); }, nullptr, nullptr,
         [](int x, int) {
             // At x = 11 the sample is 220 * 257 + 100 = 56640. Its high byte alone would be 221,
             // while proper scaling by 257 gives 220, so this case tells the two apart.
             return Rgba{uint8_t(x * 20), uint8_t(x * 20), uint8_t(x * 20), 255};
         }},
        {"grey with key", PNG_COLOR_TYPE_GRAY, 8, [](int x, int, uint16_t* s) { s[0] = x; },
         nullptr, greyKey,
         [](int x, int) {
             // The key turns only grey 7 transparent and leaves its colour as it is.
             return Rgba{uint8_t(x), uint8_t(x), uint8_t(x), uint8_t(x == 7 ? 0 : 255)};
         }},
        {"grey alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8,
         [](int x, int y, uint16_t* s) {
             s[0] = x * 10;
             s[1] = y * 30;
         },
         nullptr, nullptr,
         [](int x, int y) {
             return Rgba{uint8_t(x * 10), uint8_t(x * 10), uint8_t(x * 10), uint8_t(y * 30)};
         }},
        {"rgb 8 with key", PNG_COLOR_TYPE_RGB, 8,
         [](int x, int y, uint16_t* s) {
             s[0] = 40;
             s[1] = 50;
             // Only pixel (0, 0) matches the key in all three samples; the others differ in blue
             // alone and must stay opaque.
             s[2] = (x + y == 0) ? 60 : 61;
         },
         nullptr, key,
         [](int x, int y) {
             return Rgba{40, 50, uint8_t(x + y == 0 ? 60 : 61), uint8_t(x + y == 0 ? 0 : 255)};
         }},
        {"rgb 16", PNG_COLOR_TYPE_RGB, 16,
         [](int x, int y, uint16_t* s) {
             s[0] = uint16_t(x * 257);
             // 128 is the largest offset that still rounds down when dividing by 257.
             s[1] = uint16_t(y * 257 + 128);
             s[2] = uint16_t(65535);
         },
         nullptr, nullptr,
         [](int x, int y) {
             return Rgba{uint8_t(x), uint8_t(y), 255, 255};
         }},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, [](int x, int, uint16_t* s) { s[0] = x % 3; },
         &palette, nullptr,
         [](int x, int) {
             const Rgba entries[] = {{10, 20, 30, 255}, {200, 100, 0, 128}, {1, 2, 3, 255}};
             return entries[x % 3];
         }},
        {"palette 2 bits", PNG_COLOR_TYPE_PALETTE, 2, [](int x, int, uint16_t* s) { s[0] = x % 3; },
         &palette, nullptr,
         [](int x, int) {
             const Rgba entries[] = {{10, 20, 30, 255}, {200, 100, 0, 128}, {1, 2, 3, 255}};
             return entries[x % 3];
         }},
        {"rgba 16", PNG_COLOR_TYPE_RGBA, 16,
         [](int x, int y, uint16_t* s) {
             s[0] = uint16_t(x * 257);
             s[1] = uint16_t(y * 257);
             s[2] = 0;
             // Starting from x + 1 keeps alpha above zero, from 10 to 120, so the colour of each
             // pixel remains meaningful.
             s[3] = uint16_t((x + 1) * 257 * 10);
         },
         nullptr, nullptr,
         [](int x, int y) {
             return Rgba{uint8_t(x), uint8_t(y), 0, uint8_t((x + 1) * 10)};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source =
            write("c.png",
                  ubo_test::encodePng(12, 5, c.colorType, c.bitDepth, c.pixel, c.palette, c.trns));
        // Asking for the source's own size avoids resampling, so the tile shows the converted
        // samples themselves.
        const auto tile = whole(source, 12, 5);
        ASSERT_EQ(tile.width, 12);
        ASSERT_EQ(tile.height, 5);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 12; ++x) {
                ASSERT_EQ(pixelAt(tile, x, y), c.expected(x, y)) << x << "," << y;
            }
        }
    }
}

// The JPEG road decodes as a plain libjpeg decode does; CMYK (Adobe, inverted) by hand.
TEST_F(SplitterTest, JpegSourcesOfEachColourSpace) {
    for (int components : {1, 3}) {
        SCOPED_TRACE(components);
        const Bytes jpeg = ubo_test::encodeJpeg(30, 20, components, [](int x, int y, uint16_t* s) {
            // The largest values are 29 * 8 = 232 and 19 * 12 = 228, so no sample wraps.
            s[0] = x * 8;
            s[1] = y * 12;
            s[2] = 100;
        });
        // JPEG is lossy, so the expected pixels come from a decode of the same bytes and not from
        // the formula above.
        const auto reference = ubo_test::decodeJpeg(jpeg);
        const auto tile = whole(write("c.jpg", jpeg), 30, 20);
        ASSERT_EQ(tile.width, 30);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 30; ++x) {
                // The reference has one or three samples per pixel, so the step depends on the
                // component count; grey is then repeated in the three colour channels.
                const uint8_t* r = reference.samples.data() + (y * 30 + x) * components;
                const Rgba expected =
                    components == 1 ? Rgba{r[0], r[0], r[0], 255} : Rgba{r[0], r[1], r[2], 255};
                ASSERT_EQ(pixelAt(tile, x, y), expected) << x << "," << y;
            }
        }
    }
    // Flat CMYK survives the codec exactly at quality 100.
    const Bytes cmyk = ubo_test::encodeJpeg(
        16, 16, 4,
        [](int, int, uint16_t* s) {
            s[0] = 200;
            s[1] = 100;
            s[2] = 50;
            s[3] = 128;
        },
        100);
    const auto tile = whole(write("cmyk.jpg", cmyk), 16, 16);
    ASSERT_EQ(tile.width, 16);
    // Each stored ink is multiplied by the stored black and divided by 255, with 127 added to
    // round: (200 * 128 + 127) / 255 = 100, and in the same way 50 and 25.
    const Rgba expected{uint8_t((200 * 128 + 127) / 255), uint8_t((100 * 128 + 127) / 255),
                        uint8_t((50 * 128 + 127) / 255), 255};
    for (int i = 0; i < 16 * 16; ++i) {
        const Rgba p = pixelAt(tile, i % 16, i / 16);
        // One step of tolerance allows for rounding in the codec; alpha is not part of the JPEG
        // and must be exact.
        ASSERT_NEAR(p.r, expected.r, 1);
        ASSERT_NEAR(p.g, expected.g, 1);
        ASSERT_NEAR(p.b, expected.b, 1);
        ASSERT_EQ(p.a, 255);
    }
}

Rgba shrinkSource(int x, int y) {
    // Two 2 x 2 blocks: the left all grey 100 except one transparent red pixel, the right a
    // ramp of blues.
    if (x < 2) {
        return x == 0 && y == 0 ? Rgba{255, 0, 0, 0} : Rgba{100, 100, 100, 255};
    }
    return Rgba{0, 0, uint8_t(x == 2 ? 40 : 80), 255};
}

TEST_F(SplitterTest, ShrinkAveragesAlphaWeightedColour) {
    // Halving both sides makes each target pixel the mean of a 2 x 2 block. Without weighting by
    // alpha the hidden red would leak in and give (255 + 3 * 100) / 4 = 138 instead of 100.
    const auto tile = whole(write("s.png", rgbaPng(4, 2, shrinkSource)), 2, 1);
    ASSERT_EQ(tile.width, 2);
    // Left: colour of the three opaque pixels only, alpha (0 + 3 x 255) / 4.
    EXPECT_EQ(pixelAt(tile, 0, 0), (Rgba{100, 100, 100, 191}));
    // Opaque pixels have equal weight: (40 + 80 + 40 + 80) / 4 = 60.
    EXPECT_EQ(pixelAt(tile, 1, 0), (Rgba{0, 0, 60, 255}));
}

Rgba twoGreys(int x, int) {
    return x == 0 ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
}

TEST_F(SplitterTest, EnlargeInterpolatesBilinearly) {
    // Target pixel x samples the source at (x + 0.5) * 2 / 4 - 0.5. For x = 1 that is 0.25, and
    // 0.25 * 255 = 63.75 rounds to 64.
    const auto tile = whole(write("s.png", rgbaPng(2, 1, twoGreys)), 4, 1);
    ASSERT_EQ(tile.width, 4);
    // Centres aligned: positions -0.25 (clamped), 0.25, 0.75, 1.25 (clamped).
    const uint8_t expected[] = {0, 64, 191, 255};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(pixelAt(tile, x, 0), (Rgba{expected[x], expected[x], expected[x], 255})) << x;
    }
}

Rgba fourColumns(int x, int) {
    return Rgba{uint8_t(x * 50), 0, 0, 255};
}

TEST_F(SplitterTest, CoverModeKeepsTheCentre) {
    // Mode 2 needs no scaling here, as the height already fits. Two of the four columns have to
    // go, one on each side, so the source columns 1 and 2 with red 50 and 100 remain.
    const auto tile = whole(write("s.png", rgbaPng(4, 2, fourColumns)), 2, 2, 2);
    ASSERT_EQ(tile.width, 2);
    ASSERT_EQ(tile.height, 2);
    EXPECT_EQ(pixelAt(tile, 0, 0), (Rgba{50, 0, 0, 255}));
    EXPECT_EQ(pixelAt(tile, 1, 1), (Rgba{100, 0, 0, 255}));
}

// A record of the layer with prepared (zeroed) pixels.
void prepare(DUMA_PNGINFO& record, int32_t width, int32_t height) {
    duma_init_pngInfo(&record, "r");
    // Size and format must be set before duma_init_png_write, which prepares the pixels according
    // to them.
    record.width = width;
    record.height = height;
    record.format = DUMA_FORMAT_RGBA8;
    // A failed ASSERT leaves only this function, and it requires a void return type, hence the
    // record passed by reference.
    ASSERT_EQ(duma_init_png_write(&record), 0);
}

// The largest single allocation while recording is on, seen through the sanitizers' allocation
// hook (the test build runs under one); other builds cannot see it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void*))
    __attribute__((weak));
// The hooks are plain functions without a context argument, so the state has to be static; it is
// atomic because allocations may come from other threads.
struct LargestAllocation {
    static inline std::atomic<bool> recording{false};
    static inline std::atomic<size_t> largest{0};
    static void onMalloc(const volatile void*, size_t size) {
        // Allocations made while recording is off, such as those of the test framework, are
        // ignored. The hook itself must not allocate, or it would call itself again.
        if (recording.load(std::memory_order_relaxed) &&
            size > largest.load(std::memory_order_relaxed)) {
            largest.store(size, std::memory_order_relaxed);
        }
    }
    static void onFree(const volatile void*) {}
    static bool available() {
        // The static variable installs the hooks once per process. The weak symbol is null when no
        // sanitizer is linked, so it must be tested before the call.
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks != nullptr &&
            __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
        return installed;
    }
};

// A 10 x 10 PNG with a tEXt chunk after its header whose length field says claimedLength and
// which holds min(claimedLength, 64 KiB) bytes of text (with its CRC when the length is true).
Bytes pngWithText(uint32_t claimedLength) {
    const Bytes plain = rgbaPng(10, 10, gradient);
    // Signature, then the header chunk's length, type, 13 data bytes and checksum: 33 bytes, after
    // which another chunk may start.
    constexpr size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;
    Bytes chunk = {static_cast<uint8_t>(claimedLength >> 24),
                   static_cast<uint8_t>(claimedLength >> 16),
                   static_cast<uint8_t>(claimedLength >> 8),
                   static_cast<uint8_t>(claimedLength),
                   't',
                   'E',
                   'X',
                   't'};
    // A huge claim is backed by no more than 65536 bytes, so the test itself never needs the
    // claimed memory.
    const size_t held = std::min<size_t>(claimedLength, 64 << 10);
    const char key[] = "Comment";
    // sizeof counts the terminating zero, which a tEXt chunk needs between keyword and text, so 8
    // bytes are added.
    chunk.insert(chunk.end(), key, key + sizeof key);
    // The 8 stands for length and type. The keyword counts towards held, so only the remainder is
    // filled with x, and held must be at least 8.
    chunk.resize(8 + held, 'x');
    // A PNG checksum covers the type and the data but not the length field, so the first 4 bytes
    // are skipped.
    const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8) {
        chunk.push_back(static_cast<uint8_t>(crc >> shift));
    }
    Bytes png(plain.begin(), plain.begin() + kAfterHeader);
    png.insert(png.end(), chunk.begin(), chunk.end());
    // The pixel data and end chunk follow unchanged, so with a true length the file is a complete
    // PNG again.
    png.insert(png.end(), plain.begin() + kAfterHeader, plain.end());
    return png;
}

// A chunk's length field is the file's claim, not a size to allocate: a few hundred bytes
// claiming 1.8 GB of text must not make the reader take that memory, and a true text chunk
// does not keep the image from reading.
TEST(DumaPngRead, ChunkLengthIsNotAllocatedOnTheFilesWord) {
    if (!LargestAllocation::available()) {
        GTEST_SKIP() << "needs a sanitizer's allocation hook";
    }
    const struct {
        uint32_t claimedLength;
        bool reads;
    } cases[] = {{64u << 10, true}, {0x6E510025u, false}, {0x7FFFFFFFu, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claimedLength);
        Bytes png = pngWithText(c.claimedLength);
        // The stream reads straight from the vector's memory, so png must stay alive and unchanged
        // until fclose.
        std::FILE* file = fmemopen(png.data(), png.size(), "rb");
        ASSERT_NE(file, nullptr);
        DUMA_PNGINFO info;
        duma_init_pngInfo(&info, "memory");
        // The peak is cleared for each case, and recording covers the read alone, so building the
        // PNG and opening the stream do not count.
        LargestAllocation::largest = 0;
        LargestAllocation::recording = true;
        const int result = duma_init_png_read(&info, file);
        LargestAllocation::recording = false;
        EXPECT_EQ(result == 0, c.reads);
        if (c.reads) {
            EXPECT_EQ(info.width, 10);
            // Pixel (2, 3) in a row of 10: three rows of 40 bytes, two pixels of 4 bytes, plus 1
            // for green, which is 3 * 8 = 24.
            EXPECT_EQ(info.pixels[4 * 10 * 3 + 4 * 2 + 1], gradient(2, 3).g);
        }
        // Also called when the read failed, so the release must cope with a partly filled record.
        duma_done_png_read(&info);
        std::fclose(file);
        // 1 MiB leaves ample room for the true 64 KiB text and the small image, but not for a
        // buffer of the claimed size.
        EXPECT_LT(LargestAllocation::largest, size_t{1} << 20);
    }
}

TEST(DumaBlock, ReadsOnlyInsideTheSource) {
    DUMA_PNGINFO source;
    prepare(source, 3, 2);
    // The bytes run from 1 to 24, so a zero in the tile can only mean a place outside the source.
    for (int i = 0; i < 3 * 2 * 4; ++i) {
        source.pixels[i] = static_cast<uint8_t>(i + 1);
    }
    DUMA_PNGINFO tile;
    prepare(tile, 4, 4);
    // Filled with a value that is neither zero nor a source byte, so a pixel the copy skipped
    // would be noticed.
    std::fill(tile.pixels.get(), tile.pixels.get() + 64, 0xEE);
    // Reaches past every edge of the source.
    ASSERT_EQ(duma_block_png_rows(&source, &tile, -1, -1), 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // An offset of -1 puts source pixel (0, 0) at tile pixel (1, 1). Tile pixel (3, 2)
            // shows source (2, 1), whose first byte is (3 + 2) * 4 + 1 = 21, and the last tile row
            // lies below the source.
            const int sx = x - 1, sy = y - 1;
            const bool inside = sx >= 0 && sx < 3 && sy >= 0 && sy < 2;
            for (int k = 0; k < 4; ++k) {
                const int expected = inside ? (sy * 3 + sx) * 4 + k + 1 : 0;
                ASSERT_EQ(tile.pixels[(y * 4 + x) * 4 + k], expected) << x << "," << y;
            }
        }
    }
    // Nothing of the source is in reach here; the call still succeeds and must clear the 64 bytes
    // left by the first copy.
    ASSERT_EQ(duma_block_png_rows(&source, &tile, 100, -100), 0);
    EXPECT_EQ(std::count(tile.pixels.get(), tile.pixels.get() + 64, 0), 64);
    duma_done_png_write(&tile);
    duma_done_png_write(&tile);  // released once, a second call is harmless
    EXPECT_EQ(tile.pixels, nullptr);
}

}  // namespace
