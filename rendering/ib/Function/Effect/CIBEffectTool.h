// Building blocks of the picture effects.
#pragma once

#include "Image/CIBImageClasses.h"

// Building blocks of the picture effects: a separable binomial blur of 3, 5 or 7 taps, a
// two-pass resize (area average where it shrinks, linear where it enlarges) for working images
// and 8-bit masks, a bilinear resize to any size and a 2x linear enlargement.
//
// Samples stay integers, weights are doubles, every double-to-integer conversion truncates toward
// zero unless it states a rounding, and every sample position is clipped to the image. Nothing is
// caught: a failure leaves the destination partly written for the calling effect to restore.
//
// The one-image forms write the result back into the image; when the size changes the image is
// re-created, which fails with code 3 for an image that wraps foreign memory.
class CIBEffectTool {
public:
    // Binomial kernels: 1 2 1 / 4, 1 4 6 4 1 / 16, 1 6 15 20 15 6 1 / 64.
    static constexpr double GaussianFillter3x3[3] = {0.25, 0.5, 0.25};
    static constexpr double GaussianFillter5x5[5] = {0.0625, 0.25, 0.375, 0.25, 0.0625};
    static constexpr double GaussianFillter7x7[7] = {0.015625, 0.09375, 0.234375, 0.3125,
                                                     0.234375, 0.09375, 0.015625};

    CIBEffectTool() = default;
    virtual ~CIBEffectTool() = default;

    // dst = src blurred with the kernel of 2 radius + 1 taps, horizontally then vertically; a
    // radius other than 1 to 3 leaves dst the plain copy.
    void GaussianFiller(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, int radius);
    void GaussianFiller(CIBImageRAW8_8& image, int radius);
    void GaussianFillerHorizon(CIBImageRAW8_8& image, int radius);
    void GaussianFillerVertical(CIBImageRAW8_8& image, int radius);

    // Two-pass resize to width x height (each at least 1, else code 16): horizontally into an
    // intermediate, then vertically; each pass averages areas when it shrinks its axis and
    // interpolates linearly otherwise, so a resize to the same size is an exact copy.
    void ResizeFast(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, int width, int height);
    void ResizeFast(CIBImageRAW8_8& image, int width, int height);
    void ResizeFast(CIBImageY8& src, CIBImageY8& dst, int width, int height);
    void ResizeFast(CIBImageY8& image, int width, int height);

    // One pass into a destination that already has its size. The area passes of the working
    // image truncate every contribution on its own; those of masks round the exact sum once.
    void ResizeAveHorizon(CIBImageRAW8_8& src, CIBImageRAW8_8& dst);
    void ResizeAveVertical(CIBImageRAW8_8& src, CIBImageRAW8_8& dst);
    void ResizeAveHorizon(CIBImageY8& src, CIBImageY8& dst);
    void ResizeAveVertical(CIBImageY8& src, CIBImageY8& dst);
    void ResizeLinearHorizon(CIBImageRAW8_8& src, CIBImageRAW8_8& dst);
    void ResizeLinearVertical(CIBImageRAW8_8& src, CIBImageRAW8_8& dst);
    void ResizeLinearHorizon(CIBImageY8& src, CIBImageY8& dst);
    void ResizeLinearVertical(CIBImageY8& src, CIBImageY8& dst);

    // Resize by linear interpolation without a half-pixel offset (code 16 below 1 x 1); the same
    // size gives a copy.
    void LinearResize(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, int width, int height);
    void LinearResize(CIBImageRAW8_8& image, int width, int height);

    // 2x enlargement: even positions copy, odd ones average their two neighbours (the last one
    // copies).
    void LinearResizeDouble(CIBImageRAW8_8& src, CIBImageRAW8_8& dst);
    void LinearResizeDouble(CIBImageRAW8_8& image);

    // The masked forms below work under an 8-bit object mask of any size (0 background, any
    // other value object), mapped onto each image by scaling: background pixels take no colour
    // from object pixels. The one-image forms read the image through a view of its own pixels,
    // except ExpandShrinkBlur, which copies it first.

    // dst = copy of src, then the masked 3-tap pass across and the one down. A pixel whose mask
    // cell holds background gives the weight of each neighbour whose cell holds object to
    // itself.
    void GaussianFiller3x3(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, CIBImageY8& mask);
    void GaussianFiller3x3(CIBImageRAW8_8& image, CIBImageY8& mask);
    void GaussianFillerHorizon3x3(CIBImageRAW8_8& image, CIBImageY8& mask);
    void GaussianFillerVertical3x3(CIBImageRAW8_8& image, CIBImageY8& mask);

    // The two-pass resize with the masked passes: an area output that mixes background and
    // object contributors gives the object ones the colour of the heaviest background one; a
    // linear output between background and object takes the neighbour on the background side.
    void ResizeFast(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, int width, int height,
                    CIBImageY8& mask);
    void ResizeFast(CIBImageRAW8_8& image, int width, int height, CIBImageY8& mask);
    void ResizeAveHorizon(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, CIBImageY8& mask);
    void ResizeAveVertical(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, CIBImageY8& mask);
    // The same-size masked linear pass still interpolates at half a pixel.
    void ResizeLinearHorizon(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, CIBImageY8& mask);
    void ResizeLinearVertical(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, CIBImageY8& mask);

    // Nearest neighbour to width x height; a background destination pixel whose nearest source
    // pixel is object steps one pixel right (or down) where that pixel exists.
    void ResizeNN(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, int width, int height,
                  CIBImageY8& mask);
    void ResizeNN(CIBImageRAW8_8& image, int width, int height, CIBImageY8& mask);

    // A strong masked blur: shrink to width x height, one masked 3-tap blur there under the
    // mask shrunk alike, then 2x steps of nearest neighbour and 3-tap blur back and a final
    // resize to the source size. A target of the source size is one masked 3-tap blur; one of
    // zero size or larger than the source on either axis is code 16.
    void ExpandShrinkBlur(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, int width, int height,
                          CIBImageY8& mask);
    void ExpandShrinkBlur(CIBImageRAW8_8& image, int width, int height, CIBImageY8& mask);

    // True when the magnitude is below 1e-5.
    static bool isZero(double value);
};
