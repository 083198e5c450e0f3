// The page view's shrinking operations: its image made into a page bitmap at the printer's
// resolution, with or without border.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "util/CLogger.h"
#include "wrapper/print/PLPrintOperation.h"
#include "wrapper/print/PLPrinter.h"
#include "wrapper/print/PLPrinterUtility.h"

namespace pelor::sdk::rendering::OCWrapper {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kMillimetresPerInch = 25.4;
// Sizes beyond this many pixels a side make no page bitmap.
constexpr double kMaxPageSide = 65535.0;

// Rounds to the nearest pixel: 595 points at 600 dpi are 595 * 8.333 = 4958.3, so 4958.
int Pixels(double points, double pixelsPerPoint) {
    return static_cast<int>(std::lround(points * pixelsPerPoint));
}

// Cairo gives a width and height only for image surfaces, and the callers divide by both, so other
// surfaces and empty images are refused here.
bool Drawable(cairo_surface_t* image) {
    return image && cairo_surface_get_type(image) == CAIRO_SURFACE_TYPE_IMAGE &&
           cairo_image_surface_get_width(image) > 0 && cairo_image_surface_get_height(image) > 0;
}

// A white page of the size, or null.
PLSurfacePtr WhitePage(double width, double height) {
    // Written as a negated condition so that NaN fails too. The limit is checked before the casts,
    // as a double too large for int has no defined conversion.
    if (!(width >= 1 && height >= 1 && width <= kMaxPageSide && height <= kMaxPageSide))
        return nullptr;
    PLSurfacePtr page = PLCGImageUtility::createImageWithDepth(
        32, PLPixelSize{static_cast<int>(width), static_cast<int>(height)}, nullptr);
    if (!page) return nullptr;
    PLContextPtr cr(cairo_create(page.get()));
    // Whatever the image leaves uncovered, margins included, stays white.
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    return page;
}

// Draws the image scaled by scale with its top-left corner at (x, y), within the clip
// rectangle.
bool DrawScaled(cairo_surface_t* page, cairo_surface_t* image, double x, double y, double scale,
                double clipX, double clipY, double clipWidth, double clipHeight) {
    PLContextPtr cr(cairo_create(page));
    // The clip is set before the translation and scaling, so its rectangle is in page pixels and
    // not in image pixels.
    cairo_rectangle(cr.get(), clipX, clipY, clipWidth, clipHeight);
    cairo_clip(cr.get());
    cairo_translate(cr.get(), x, y);
    cairo_scale(cr.get(), scale, scale);
    cairo_set_source_surface(cr.get(), image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
    cairo_paint(cr.get());
    // A cairo context keeps its first error, so one check at the end covers all the calls above.
    const bool drawn = cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS;
    // The context is released before the flush, so the page's pixels are complete for whoever
    // reads them next.
    cr.reset();
    cairo_surface_flush(page);
    return drawn;
}

}  // namespace

// The shrinking operations take their resolution from here. 600 stands in when there is no printer
// or it reports no positive value; at 600 dpi a millimetre is 600 / 25.4 = 23.62 pixels.
void PLPrintImageView::setPrintInfo(const PLPrintInfo& info) {
    m_PrintInfo = info;
    m_ResolutionX = 600;
    if (info.printer) {
        const int x = PLPrinterUtility::GetPrinterResolution(*info.printer, info).x;
        if (x > 0) m_ResolutionX = x;
    }
    m_MmPixel = m_ResolutionX / kMillimetresPerInch;
}

void PLPrintImageView::protrudePixel(PLProtrusion& pixel, double leftMM, double rightMM,
                                     double topMM, double bottomMM, bool isWithScaleUsed) const {
    // A scaling factor of zero or less counts as 1, which keeps the division below valid. At 600
    // dpi, 3 mm give 71 pixels, and 142 with a factor of 0.5.
    const double scale =
        isWithScaleUsed && m_PrintInfo.scalingFactor > 0 ? m_PrintInfo.scalingFactor : 1.0;
    const auto convert = [&](double mm) {
        return static_cast<int>(std::lround(mm * m_MmPixel / scale));
    };
    pixel = PLProtrusion{convert(leftMM), convert(rightMM), convert(topMM), convert(bottomMM)};
}

// Makes a bitmap of the whole paper and fits the image between the margins, centred and never
// enlarged. Returns null when the margins leave less than one pixel either way.
PLSurfacePtr PLPrintImageView::shrinkBorderdImage(cairo_surface_t* image, double largeScale,
                                                  bool widthScaleUsed) const {
    if (!Drawable(image) || !(largeScale > 0)) return nullptr;
    const PLPrintInfo& info = m_PrintInfo;
    const double k = m_ResolutionX * largeScale / kPointsPerInch;  // pixels a point
    const int pageWidth = Pixels(info.paper.width, k);
    const int pageHeight = Pixels(info.paper.height, k);
    const int left = Pixels(info.leftMargin, k), top = Pixels(info.topMargin, k);
    const double areaWidth = pageWidth - left - Pixels(info.rightMargin, k);
    const double areaHeight = pageHeight - top - Pixels(info.bottomMargin, k);
    if (!(areaWidth >= 1 && areaHeight >= 1)) return nullptr;
    PLSurfacePtr page = WhitePage(pageWidth, pageHeight);
    if (!page) return nullptr;
    const double width = cairo_image_surface_get_width(image);
    const double height = cairo_image_surface_get_height(image);
    // An image of 8000 x 6000 in an area of 4000 x 6000 gets min(0.5, 1.0) = 0.5 and is drawn 4000
    // x 3000, 1500 pixels below the top margin. With widthScaleUsed the height is not considered:
    // a taller result starts at the top margin and the clip cuts off its lower end.
    double scale = areaWidth / width;
    if (!widthScaleUsed) scale = std::min(scale, areaHeight / height);
    scale = std::min(scale, 1.0);
    const double x = left + (areaWidth - width * scale) / 2;
    const double y = top + std::max(0.0, (areaHeight - height * scale) / 2);
    if (!DrawScaled(page.get(), image, x, y, scale, left, top, areaWidth, areaHeight))
        return nullptr;
    return page;
}

// Unlike the bordered case, the image covers the page completely and may be enlarged. The page
// grows by largeResizePixel on all four sides.
PLSurfacePtr PLPrintImageView::shrinkBorderlessImage(cairo_surface_t* image,
                                                     int largeResizePixel) const {
    if (!Drawable(image) || largeResizePixel < 0) return nullptr;
    const double k = m_ResolutionX / kPointsPerInch;
    const double pageWidth = Pixels(m_PrintInfo.paper.width, k) + 2.0 * largeResizePixel;
    const double pageHeight = Pixels(m_PrintInfo.paper.height, k) + 2.0 * largeResizePixel;
    PLSurfacePtr page = WhitePage(pageWidth, pageHeight);
    if (!page) return nullptr;
    const double width = cairo_image_surface_get_width(image);
    const double height = cairo_image_surface_get_height(image);
    // The larger ratio leaves no white edge: a 1000 x 1000 image on a 2000 x 3000 page is scaled
    // by 3, so x is -500 and 500 pixels are lost on the left and on the right.
    const double scale = std::max(pageWidth / width, pageHeight / height);
    const double x = (pageWidth - width * scale) / 2;
    const double y = (pageHeight - height * scale) / 2;
    if (!DrawScaled(page.get(), image, x, y, scale, 0, 0, pageWidth, pageHeight)) return nullptr;
    return page;
}

// Replaces the view's image with the page bitmap and sets the frame to match, in points. On
// failure it returns before touching the image, path or frame. An image held in memory gets an
// extra reference, so releasing the local pointer leaves the view's own one intact.
bool PLPrintImageView::shrinkImagWithBordered(bool bordered) {
    // A JPEG page carries its file's bytes rather than pixels: the file is decoded for this.
    PLSurfacePtr pixels = m_ImagePath.empty()
                              ? PLSurfacePtr(m_Image ? cairo_surface_reference(m_Image) : nullptr)
                              : PLDecodePageImage(m_ImagePath);
    if (!pixels) {
        TAVO_LOG(LOG_LEVEL_ERROR, "shrinkImagWithBordered : %s", "no image to shrink");
        return false;
    }
    PLSurfacePtr page;
    double pixelsPerPoint = m_ResolutionX / kPointsPerInch;
    double protrusion = 0;
    if (bordered) {
        // Large formats are made at half the resolution, 300 instead of 600 dpi. The same factor
        // goes into pixelsPerPoint, so the frame computed below still has the paper's size.
        const double largeScale =
            PLPrinter::IsLargeFormat(m_PrintInfo.paper.width, m_PrintInfo.paper.height) ? 0.5 : 1.0;
        pixelsPerPoint *= largeScale;
        page = shrinkBorderdImage(pixels.get(), largeScale, false);
    } else {
        PLProtrusion pixel;
        protrudePixel(pixel, kBorderlessProtrudeMM, kBorderlessProtrudeMM, kBorderlessProtrudeMM,
                      kBorderlessProtrudeMM, false);
        // shrinkBorderlessImage takes one amount for all sides, so the largest of the four is
        // used.
        protrusion = std::max({pixel.left, pixel.right, pixel.top, pixel.bottom});
        page = shrinkBorderlessImage(pixels.get(), static_cast<int>(protrusion));
    }
    if (!page) {
        TAVO_LOG(LOG_LEVEL_ERROR, "shrinkImagWithBordered : %s", "the image cannot be shrunk");
        return false;
    }
    const double width = cairo_image_surface_get_width(page.get()) / pixelsPerPoint;
    const double height = cairo_image_surface_get_height(page.get()) / pixelsPerPoint;
    // The frame starts outside the paper by the protrusion: 71 pixels at 600 dpi are 71 / 8.333 =
    // 8.52 points, so the origin is (-8.52, -8.52) and the surplus hangs over every edge equally.
    const double offset = protrusion / pixelsPerPoint;
    if (m_Image) cairo_surface_destroy(m_Image);
    // release hands the page over to the view, which from now on owns that reference.
    m_Image = page.release();
    // With the path empty, a later call starts from this bitmap and does not decode the file
    // again.
    m_ImagePath.clear();
    m_Frame = PLRect{-offset, -offset, width, height};
    return true;
}

}  // namespace pelor::sdk::rendering::OCWrapper
