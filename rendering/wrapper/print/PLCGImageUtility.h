// Owned cairo images and contexts, and the bitmap helpers of the page view's shrinking.
#pragma once

#include <memory>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace pelor::sdk::rendering::OCWrapper {

struct PLSurfaceFree {
    void operator()(cairo_surface_t* surface) const;
};
struct PLContextFree {
    void operator()(cairo_t* context) const;
};
// An owned cairo image and an owned cairo drawing context.
using PLSurfacePtr = std::unique_ptr<cairo_surface_t, PLSurfaceFree>;
using PLContextPtr = std::unique_ptr<cairo_t, PLContextFree>;

struct PLPixelSize {
    int width = 0;
    int height = 0;
};

// The colour space and sample layout of a bitmap of some depth.
struct PLBitmapColorSpace {
    bool grey = false;
    int bitsPerComponent = 8;
    int bitsPerPixel = 32;

    bool operator==(const PLBitmapColorSpace&) const = default;
};

// Bitmap helpers of the page view's shrinking operations, on cairo images: grey bitmaps are
// cairo's 8-bit (A8) images, RGB bitmaps its 32-bit RGB ones (RGB24).
class PLCGImageUtility {
public:
    // An RGB copy of the image whose longer side is size pixels, the aspect ratio kept (the
    // shorter side rounded, at least 1), the image composed over white. Null for a size below
    // 1 or an image without pixels.
    static PLSurfacePtr resizeImage(cairo_surface_t* image, int size);
    // An image over a new pixel buffer of bytesPerRow x height bytes, cleared, which is freed
    // with the image; bitmap (when given) receives the buffer. Null for an empty size, a depth
    // without a row size, or rows too short for the depth's colour space (cairo draws neither
    // 1-bit rows nor 32-bit pixels in rows of one byte a pixel).
    static PLSurfacePtr createImageWithDepth(int depth, PLPixelSize size, unsigned char** bitmap);
    // A drawing context over such an image; null where createImageWithDepth gives none.
    static PLContextPtr bitmapContextWithDepth(int depth, PLPixelSize size);
    // The bytes of a row: depth 1 (width + 7) / 8; depth 8 and 40 the width rounded up to a
    // multiple of 4; depth 24 and 32 4 x width; other depths -1.
    static long bytesPerRow(long width, int depth);
    // Grey for depth 1 when grey is asked for and for depth 40 (1 and 8 bits a pixel), else
    // RGB with 8 bits a component and 32 a pixel.
    static PLBitmapColorSpace colorSpaceForDepth(int depth, bool grey = false);
};

}  // namespace pelor::sdk::rendering::OCWrapper
