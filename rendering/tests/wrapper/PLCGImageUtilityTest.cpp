// The page view's bitmap helpers on cairo images.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "wrapper/print/PLCGImageUtility.h"

using namespace pelor::sdk::rendering::OCWrapper;

namespace {

// An opaque image of one colour (0xRRGGBB), made by cairo.
PLSurfacePtr Solid(int width, int height, uint32_t rgb) {
    // RGB24 has no alpha, so the paint below replaces each pixel outright and nothing is blended
    // in.
    PLSurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    cairo_t* cr = cairo_create(image.get());
    // Cairo takes channels from 0 to 1, so each byte is shifted out and divided by 255.0: 0x20C040
    // gives 32, 192 and 64 over 255.
    cairo_set_source_rgb(cr, (rgb >> 16) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image.get());
    return image;
}

// Answers a pixel as 0xRRGGBB. It fits only formats of four bytes a pixel (RGB24, ARGB32), and x
// and y must lie inside the image, since nothing here checks them.
uint32_t PixelAt(cairo_surface_t* image, int x, int y) {
    cairo_surface_flush(image);
    // The stride counts bytes, so the row is found on the byte pointer before the cast to 32-bit
    // pixels.
    const unsigned char* row =
        cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    // The mask drops the top byte, which is unused in RGB24 and alpha in ARGB32.
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

}  // namespace

TEST(PLCGImageUtilityTest, RowBytesAndColourSpacesByDepth) {
    // Depth 1 packs bits into whole bytes, so 9 pixels take 2. Depths 8 and 40 take a byte a
    // pixel, padded to a multiple of four: 9 become 12. Depth 24 takes four bytes a pixel like 32,
    // so 5 take 20. Other depths answer -1.
    const struct {
        int depth;
        long width;
        long rowBytes;
    } rows[] = {
        {1, 1, 1},   {1, 8, 1},   {1, 9, 2},   {8, 1, 4},    {8, 5, 8},   {40, 8, 8},
        {40, 9, 12}, {24, 5, 20}, {32, 7, 28}, {16, 10, -1}, {0, 10, -1}, {48, 10, -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(PLCGImageUtility::bytesPerRow(r.width, r.depth), r.rowBytes)
            << r.depth << " " << r.width;

    const PLBitmapColorSpace rgb{false, 8, 32};
    // Among these depths the flag changes the answer only at depth 1.
    EXPECT_EQ(PLCGImageUtility::colorSpaceForDepth(1, true), (PLBitmapColorSpace{true, 1, 1}));
    EXPECT_EQ(PLCGImageUtility::colorSpaceForDepth(1, false), rgb);
    EXPECT_EQ(PLCGImageUtility::colorSpaceForDepth(40), (PLBitmapColorSpace{true, 8, 8}));
    EXPECT_EQ(PLCGImageUtility::colorSpaceForDepth(40, true), (PLBitmapColorSpace{true, 8, 8}));
    for (const int depth : {8, 24, 32}) {
        EXPECT_EQ(PLCGImageUtility::colorSpaceForDepth(depth), rgb) << depth;
        EXPECT_EQ(PLCGImageUtility::colorSpaceForDepth(depth, true), rgb) << depth;
    }
}

TEST(PLCGImageUtilityTest, ImagesOverANewBufferOnlyWhereTheRowsHoldTheColourSpace) {
    // At depth 8 a row of 7 pixels has 8 bytes, while its 32-bit colour space needs 28, so no
    // image can be laid over it.
    const struct {
        int depth;
        bool made;
        cairo_format_t format;
    } cases[] = {
        {24, true, CAIRO_FORMAT_RGB24},
        {32, true, CAIRO_FORMAT_RGB24},
        {40, true, CAIRO_FORMAT_A8},
        {8, false, CAIRO_FORMAT_INVALID},  // RGB in a byte a pixel
        {1, false, CAIRO_FORMAT_INVALID},
        {16, false, CAIRO_FORMAT_INVALID},
    };
    for (const auto& c : cases) {
        // A non-null start value shows that a refused depth sets the pointer to null itself.
        unsigned char* bitmap = reinterpret_cast<unsigned char*>(1);
        PLSurfacePtr image = PLCGImageUtility::createImageWithDepth(c.depth, {7, 3}, &bitmap);
        ASSERT_EQ(image != nullptr, c.made) << c.depth;
        if (!c.made) {
            EXPECT_EQ(bitmap, nullptr) << c.depth;
            EXPECT_EQ(PLCGImageUtility::bitmapContextWithDepth(c.depth, {7, 3}), nullptr);
            continue;
        }
        EXPECT_EQ(cairo_image_surface_get_format(image.get()), c.format);
        EXPECT_EQ(cairo_image_surface_get_width(image.get()), 7);
        EXPECT_EQ(cairo_image_surface_get_height(image.get()), 3);
        // Depth 40 gives 8 bytes for 7 pixels, the other two 28; cairo must step by the same
        // length.
        const long rowBytes = PLCGImageUtility::bytesPerRow(7, c.depth);
        EXPECT_EQ(cairo_image_surface_get_stride(image.get()), rowBytes);
        // The image draws into the buffer handed out, which starts cleared.
        EXPECT_EQ(cairo_image_surface_get_data(image.get()), bitmap);
        // The padding at the row ends is checked too.
        for (long i = 0; i < rowBytes * 3; ++i) ASSERT_EQ(bitmap[i], 0) << c.depth;
    }
    // An empty or negative side gives no image, and the null out pointer must not be written
    // through.
    EXPECT_EQ(PLCGImageUtility::createImageWithDepth(32, {0, 3}, nullptr), nullptr);
    EXPECT_EQ(PLCGImageUtility::createImageWithDepth(32, {3, -1}, nullptr), nullptr);
}

TEST(PLCGImageUtilityTest, AContextDrawsIntoItsBitmap) {
    PLContextPtr cr = PLCGImageUtility::bitmapContextWithDepth(32, {6, 4});
    ASSERT_NE(cr, nullptr);
    cairo_set_source_rgb(cr.get(), 0, 0, 1);
    // The edges lie on whole pixels, so nothing is antialiased: columns 2 to 4 and rows 1 to 2 are
    // filled. The probes take two opposite corners inside and two pixels just outside.
    cairo_rectangle(cr.get(), 2, 1, 3, 2);
    cairo_fill(cr.get());
    // The target is borrowed from the context and must not be destroyed here.
    cairo_surface_t* target = cairo_get_target(cr.get());
    EXPECT_EQ(PixelAt(target, 2, 1), 0x0000FFu);
    EXPECT_EQ(PixelAt(target, 4, 2), 0x0000FFu);
    EXPECT_EQ(PixelAt(target, 1, 1), 0u);
    EXPECT_EQ(PixelAt(target, 5, 3), 0u);
}

TEST(PLCGImageUtilityTest, ResizeGivesTheLongerSideAndKeepsTheAspect) {
    // The shorter side is scaled by size over the longer side and rounded: 9 by 6 at 18 gives 6 *
    // 18 / 9 = 12.
    const struct {
        int width, height, size;
        int outWidth, outHeight;
    } cases[] = {
        {40, 20, 10, 10, 5},  // landscape
        {20, 40, 10, 5, 10},  // portrait
        {30, 30, 7, 7, 7},    // square
        {300, 2, 50, 50, 1},  // 0.33 rounds to 0: at least 1
        {9, 6, 18, 18, 12},   // larger
        {10, 3, 4, 4, 1},     // 1.2 rounds to 1
    };
    for (const auto& c : cases) {
        // Three different channel values make a swapped channel order show.
        PLSurfacePtr image = Solid(c.width, c.height, 0x20C040);
        PLSurfacePtr resized = PLCGImageUtility::resizeImage(image.get(), c.size);
        ASSERT_NE(resized, nullptr);
        EXPECT_EQ(cairo_image_surface_get_format(resized.get()), CAIRO_FORMAT_RGB24);
        EXPECT_EQ(cairo_image_surface_get_width(resized.get()), c.outWidth) << c.width;
        EXPECT_EQ(cairo_image_surface_get_height(resized.get()), c.outHeight) << c.width;
        // A solid image stays that colour to its edges.
        EXPECT_EQ(PixelAt(resized.get(), 0, 0), 0x20C040u) << c.width;
        // The far corner would change colour if scaling mixed in anything from beyond the source's
        // edge.
        EXPECT_EQ(PixelAt(resized.get(), c.outWidth - 1, c.outHeight - 1), 0x20C040u) << c.width;
    }
    PLSurfacePtr image = Solid(4, 4, 0);
    EXPECT_EQ(PLCGImageUtility::resizeImage(image.get(), 0), nullptr);
    EXPECT_EQ(PLCGImageUtility::resizeImage(nullptr, 10), nullptr);
}

TEST(PLCGImageUtilityTest, ResizeComposesTransparencyOverWhite) {
    PLSurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8));  // transparent
    PLSurfacePtr resized = PLCGImageUtility::resizeImage(image.get(), 4);
    ASSERT_NE(resized, nullptr);
    // The source pixels are all zero, so without a white ground this would read as black.
    EXPECT_EQ(PixelAt(resized.get(), 1, 1), 0xFFFFFFu);
}
