// Owned cairo images and contexts, and the bitmap helpers of the page view's shrinking.
#include "wrapper/print/PLCGImageUtility.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace pelor::sdk::rendering::OCWrapper {

namespace {

// Only the address of this key matters: cairo finds the attached pixel buffer by it, so its empty
// value is never read.
const cairo_user_data_key_t kBufferKey{};

}  // namespace

void PLSurfaceFree::operator()(cairo_surface_t* surface) const {
    cairo_surface_destroy(surface);
}

void PLContextFree::operator()(cairo_t* context) const {
    cairo_destroy(context);
}

// An image must use exactly these row sizes, since createImageWithDepth compares them with cairo's
// own stride. At width 10, depth 1 gives 2 bytes, depths 8 and 40 give 12, and depths 24 and 32
// give 40.
long PLCGImageUtility::bytesPerRow(long width, int depth) {
    switch (depth) {
        case 1:
            return (width + 7) / 8;
        case 8:
        case 40:
            return (width + 3) / 4 * 4;
        case 24:
        case 32:
            return 4 * width;
        default:
            return -1;
    }
}

PLBitmapColorSpace PLCGImageUtility::colorSpaceForDepth(int depth, bool grey) {
    if (depth == 1 && grey) return PLBitmapColorSpace{true, 1, 1};
    if (depth == 40) return PLBitmapColorSpace{true, 8, 8};
    return PLBitmapColorSpace{false, 8, 32};
}

PLSurfacePtr PLCGImageUtility::createImageWithDepth(int depth, PLPixelSize size,
                                                    unsigned char** bitmap) {
    // Cleared first, so that a caller sees null in bitmap after each early return.
    if (bitmap) *bitmap = nullptr;
    if (size.width <= 0 || size.height <= 0) return nullptr;
    const long rowBytes = bytesPerRow(size.width, depth);
    if (rowBytes < 0) return nullptr;
    // The grey argument stays false here, so depth 1 counts as 32-bit RGB and fails the row check
    // below. At width 10 its 2-byte row holds 16 bits where 320 are needed. Depth 8 fails the same
    // way with 96 bits, while depth 40 needs 80 bits and passes with 96.
    const PLBitmapColorSpace space = colorSpaceForDepth(depth);
    const cairo_format_t format = space.grey ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_RGB24;
    // The rows must hold the colour space's pixels in the layout cairo draws.
    if (static_cast<int64_t>(rowBytes) * 8 <
            static_cast<int64_t>(size.width) * space.bitsPerPixel ||
        rowBytes > INT32_MAX || cairo_format_stride_for_width(format, size.width) != rowBytes) {
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(size.height);
    auto* buffer = static_cast<unsigned char*>(std::calloc(bytes, 1));
    if (!buffer) return nullptr;
    PLSurfacePtr image(cairo_image_surface_create_for_data(buffer, format, size.width, size.height,
                                                           static_cast<int>(rowBytes)));
    // Cairo reports a failed creation by an error surface and not by null, so the status has to be
    // asked. Attaching the buffer with std::free hands its ownership to the surface.
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(image.get(), &kBufferKey, buffer, std::free) !=
            CAIRO_STATUS_SUCCESS) {
        std::free(buffer);
        return nullptr;
    }
    // The caller only borrows this pointer; it is valid as long as something still references the
    // image.
    if (bitmap) *bitmap = buffer;
    return image;
}

// The caller gets no pointer to the pixels here; they are reached through the context's target
// surface.
PLContextPtr PLCGImageUtility::bitmapContextWithDepth(int depth, PLPixelSize size) {
    PLSurfacePtr image = createImageWithDepth(depth, size, nullptr);
    if (!image) return nullptr;
    // The context holds its own reference to the image, and with it the buffer.
    PLContextPtr context(cairo_create(image.get()));
    if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return context;
}

PLSurfacePtr PLCGImageUtility::resizeImage(cairo_surface_t* image, int size) {
    if (!image || size < 1 || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) {
        return nullptr;
    }
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    if (width <= 0 || height <= 0) return nullptr;
    // The longer side sets the factor, so a smaller image is enlarged as well. For size 100, 400 x
    // 300 gives 0.25 and a target of 100 x 75, while 1000 x 3 gives 0.1 and a height of 0.3, which
    // rounds to 0 and is raised to 1.
    const double scale = static_cast<double>(size) / std::max(width, height);
    const PLPixelSize target{std::max(1, static_cast<int>(std::lround(width * scale))),
                             std::max(1, static_cast<int>(std::lround(height * scale)))};
    PLSurfacePtr copy = createImageWithDepth(32, target, nullptr);
    if (!copy) return nullptr;
    PLContextPtr cr(cairo_create(copy.get()));
    // White goes down first because the target has no alpha: transparent parts of the source would
    // otherwise show the cleared buffer's black.
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    // Each axis gets its own factor from the rounded target, so that the image fills it exactly.
    // For 1000 x 3 to 100 x 1 these are 0.1 and 1/3.
    cairo_scale(cr.get(), static_cast<double>(target.width) / width,
                static_cast<double>(target.height) / height);
    cairo_set_source_surface(cr.get(), image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
    // The edges take the image's own edge pixels, not a fade into transparency.
    cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
    cairo_paint(cr.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    // The context goes before the flush, so that no drawing is pending when a reader takes the
    // pixels from memory.
    cr.reset();
    cairo_surface_flush(copy.get());
    return copy;
}

}  // namespace pelor::sdk::rendering::OCWrapper
