// The page view's shrinking operations on small images, every position worked out in
// millimetres on the paper.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "support/TempFolder.h"
#include "wrapper/codecs/PLJpegEncoder.h"
#include "wrapper/print/PLPrintOperation.h"

using namespace pelor::sdk::rendering::OCWrapper;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;

double Points(double mm) {
    return mm * 72.0 / 25.4;
}

// A paper of the size in mm with margins in mm, no printer (600 dpi).
PLPrintInfo Paper(double widthMM, double heightMM, double leftMM = 0, double rightMM = 0,
                  double topMM = 0, double bottomMM = 0) {
    PLPrintInfo info;
    info.paper = PLPaper{"custom", Points(widthMM), Points(heightMM)};
    info.leftMargin = Points(leftMM);
    info.rightMargin = Points(rightMM);
    info.topMargin = Points(topMM);
    info.bottomMargin = Points(bottomMM);
    return info;
}

// An opaque image, its left part red and the rest blue from column split on.
PLSurfacePtr Image(int width, int height, int split) {
    PLSurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    cairo_t* cr = cairo_create(image.get());
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, split, height);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image.get());
    return image;
}

// The page pixel at a point given in mm from the page's top-left corner, at dpi.
uint32_t At(cairo_surface_t* page, double dpi, double xMM, double yMM) {
    const int x = static_cast<int>(xMM * dpi / 25.4);
    const int y = static_cast<int>(yMM * dpi / 25.4);
    EXPECT_LT(x, cairo_image_surface_get_width(page));
    EXPECT_LT(y, cairo_image_surface_get_height(page));
    const unsigned char* row =
        cairo_image_surface_get_data(page) + y * cairo_image_surface_get_stride(page);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

struct Probe {
    double xMM, yMM;
    uint32_t rgb;
};

void ExpectPage(cairo_surface_t* page, double dpi, std::initializer_list<Probe> probes) {
    for (const Probe& p : probes)
        EXPECT_EQ(At(page, dpi, p.xMM, p.yMM), p.rgb) << p.xMM << " mm, " << p.yMM << " mm";
}

}  // namespace

TEST(PLPrintImageViewShrinkTest, WithoutAPrinterTheResolutionIs600) {
    PLPrintImageView view(PLRect{0, 0, 100, 100});
    view.setPrintInfo(Paper(100, 150));
    EXPECT_EQ(view.resolutionX(), 600);
    EXPECT_DOUBLE_EQ(view.mmPixel(), 600 / 25.4);
}

TEST(PLPrintImageViewShrinkTest, ProtrusionsInMillimetresBecomePrinterPixels) {
    PLPrintImageView view(PLRect{0, 0, 100, 100});
    PLPrintInfo info = Paper(100, 150);
    info.scalingFactor = 0.5;
    view.setPrintInfo(info);
    // At 600 dpi a millimetre is 23.622 pixels: 1 mm 23.6, 2.5 mm 59.06, 0.3 mm 7.09; at the
    // view's half scale each takes twice as many view pixels.
    PLProtrusion pixel;
    view.protrudePixel(pixel, 1, 2.5, 0, 0.3, false);
    EXPECT_EQ(pixel, (PLProtrusion{24, 59, 0, 7}));
    view.protrudePixel(pixel, 1, 2.5, 0, 0.3, true);
    EXPECT_EQ(pixel, (PLProtrusion{47, 118, 0, 14}));
}

TEST(PLPrintImageViewShrinkTest, BorderedImagesFitThePrintableAreaCentred) {
    // 100 x 150 mm with margins of 5 mm left, right and top and 10 mm at the bottom: the
    // printable area is 90 x 135 mm from (5, 5). At 600 dpi x 0.1 the page has 60 dpi.
    PLPrintImageView view(PLRect{0, 0, 100, 100});
    view.setPrintInfo(Paper(100, 150, 5, 5, 5, 10));
    const double dpi = 60;

    // 4:3 landscape: the width decides, 90 mm wide and 67.5 mm high, from 38.75 to 106.25 mm.
    PLSurfacePtr wide = Image(400, 300, 400);
    PLSurfacePtr page = view.shrinkBorderdImage(wide.get(), 0.1, false);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(page.get()), 236);   // 100 mm at 60 dpi: 236.2
    EXPECT_EQ(cairo_image_surface_get_height(page.get()), 354);  // 150 mm: 354.3
    ExpectPage(page.get(), dpi,
               {{50, 75, kRed},
                {6, 40, kRed},
                {94, 105, kRed},
                {2.5, 75, kWhite},  // left margin
                {97.5, 75, kWhite},
                {50, 37, kWhite},  // above the image
                {50, 108, kWhite},
                {50, 145, kWhite}});

    // 1:2 portrait: the height decides, 67.5 mm wide from 16.25 to 83.75 mm, 135 mm high.
    PLSurfacePtr tall = Image(300, 600, 150);
    page = view.shrinkBorderdImage(tall.get(), 0.1, false);
    ASSERT_NE(page, nullptr);
    ExpectPage(page.get(), dpi,
               {{20, 75, kRed},
                {80, 75, kBlue},
                {14.5, 75, kWhite},
                {85.5, 75, kWhite},
                {30, 6, kRed},
                {30, 139, kRed},
                {30, 142, kWhite}});

    // The width alone sets the scale: 90 mm wide, 180 mm high from the top margin, cut at the
    // printable area's bottom (140 mm).
    page = view.shrinkBorderdImage(tall.get(), 0.1, true);
    ASSERT_NE(page, nullptr);
    ExpectPage(page.get(), dpi,
               {{6, 6, kRed},
                {94, 6, kBlue},
                {6, 139, kRed},
                {6, 142, kWhite},
                {2.5, 75, kWhite},
                {97.5, 75, kWhite}});
}

TEST(PLPrintImageViewShrinkTest, ASmallImageIsNotEnlarged) {
    // 20 x 10 pixels at 60 dpi: 8.47 x 4.23 mm around the area's centre (50, 72.5 mm).
    PLPrintImageView view(PLRect{0, 0, 100, 100});
    view.setPrintInfo(Paper(100, 150, 5, 5, 5, 10));
    PLSurfacePtr small = Image(20, 10, 20);
    PLSurfacePtr page = view.shrinkBorderdImage(small.get(), 0.1, false);
    ASSERT_NE(page, nullptr);
    ExpectPage(page.get(), 60,
               {{50, 72.5, kRed}, {45, 72.5, kWhite}, {55, 72.5, kWhite}, {50, 69, kWhite}});
}

TEST(PLPrintImageViewShrinkTest, BorderlessImagesCoverThePaperAndTheProtrusion) {
    // 20 x 30 mm at 600 dpi: 472 x 709 pixels; 1.5 mm beyond each edge is 35 pixels.
    PLPrintImageView view(PLRect{0, 0, 100, 100});
    view.setPrintInfo(Paper(20, 30));
    PLProtrusion pixel;
    view.protrudePixel(pixel, 1.5, 1.5, 1.5, 1.5, false);
    ASSERT_EQ(pixel.left, 35);
    // 2:1, red left of the middle: the height decides (30 + 3 mm), the middle lands at the
    // page's middle (11.5 mm from its left edge, 10 mm into the paper).
    PLSurfacePtr image = Image(200, 100, 100);
    PLSurfacePtr page = view.shrinkBorderlessImage(image.get(), pixel.left);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(page.get()), 472 + 70);
    EXPECT_EQ(cairo_image_surface_get_height(page.get()), 709 + 70);
    // Positions on the page, which starts 1.5 mm before the paper's edges.
    ExpectPage(page.get(), 600,
               {{0.2, 0.2, kRed},     // in the protrusion, beyond the paper's corner
                {22.8, 32.8, kBlue},  // beyond the opposite corner
                {1.5 + 9, 16.5, kRed},
                {1.5 + 11, 16.5, kBlue},
                {0.2, 32.8, kRed},
                {22.8, 0.2, kBlue}});
    EXPECT_EQ(view.shrinkBorderlessImage(image.get(), -1), nullptr);
}

TEST(PLPrintImageViewShrinkTest, ShrinkingTheViewsJpegPageMakesItsImageAndFrame) {
    TempFolder folder;
    const std::string path = folder / "page.jpg";
    // 600 x 900 pixels of pure red, then blue from row 450: larger than the 16 x 26 mm of the
    // printable area (378 x 614 pixels), so the bordered page shrinks it to 378 x 567.
    ASSERT_TRUE(PLWriteJpeg(path, 600, 900, 95, [](uint64_t row, uint8_t* bytes) {
        for (int x = 0; x < 600; ++x) {
            bytes[3 * x] = row < 450 ? 255 : 0;
            bytes[3 * x + 1] = 0;
            bytes[3 * x + 2] = row < 450 ? 0 : 255;
        }
        return true;
    }));
    const double pointsPerPixel = 72.0 / 600;
    const struct {
        bool bordered;
        double frameX;  // the page's edge against the paper's, in points
        double width, height;
    } cases[] = {
        {true, 0, Points(20), Points(30)},
        // 3 mm beyond each edge: 70.9 pixels, 71.
        {false, -71 * pointsPerPixel, Points(26), Points(36)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bordered ? "bordered" : "borderless");
        PLPrintImageView view(PLRect{0, 0, 1, 1});
        view.setPrintInfo(Paper(20, 30, 2, 2, 2, 2));
        ASSERT_TRUE(view.loadImage(path));
        ASSERT_TRUE(view.shrinkImagWithBordered(c.bordered));
        cairo_surface_t* page = view.image();
        ASSERT_NE(page, nullptr);
        EXPECT_NEAR(view.frame().x, c.frameX, pointsPerPixel);
        EXPECT_NEAR(view.frame().y, c.frameX, pointsPerPixel);
        EXPECT_NEAR(view.frame().width, c.width, pointsPerPixel);
        EXPECT_NEAR(view.frame().height, c.height, pointsPerPixel);
        // The decoded photo, not the empty pixels of the embedded JPEG: red above the middle,
        // blue below (the colours within the codec's error).
        const double height = cairo_image_surface_get_height(page) / 600.0 * 25.4;
        const double width = cairo_image_surface_get_width(page) / 600.0 * 25.4;
        const uint32_t top = At(page, 600, width / 2, height / 4);
        const uint32_t bottom = At(page, 600, width / 2, height * 3 / 4);
        EXPECT_GT(top >> 16, 230u);
        EXPECT_LT(top & 0xFF, 25u);
        EXPECT_GT(bottom & 0xFF, 230u);
        EXPECT_LT(bottom >> 16, 25u);
    }
    // Without an image nothing happens.
    PLPrintImageView empty(PLRect{0, 0, 1, 1});
    empty.setPrintInfo(Paper(20, 30));
    EXPECT_FALSE(empty.shrinkImagWithBordered(true));
    EXPECT_EQ(empty.image(), nullptr);
    EXPECT_EQ(empty.frame().width, 1);
}
