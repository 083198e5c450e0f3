// The background-blur effect.
#pragma once

#include "Image/CIBClassArray.h"
#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

// The background-blur effect: a shallow depth of field under an 8-bit object mask of any size
// (0 background, any other value object). The background is blurred strongly at a working size
// whose shorter side is 960 without taking colour from the object, its isolated highlights
// become soft discs, and the sharp photo is laid back over the object through a softened mask.
class CIBBackgroundBlur {
public:
    using Points = CIBClassArray<CIBPoint, 256>;

    CIBBackgroundBlur() = default;
    virtual ~CIBBackgroundBlur() = default;

    // Level 1 to 10, a source with pixels and a non-empty mask, else code 3; dst receives the
    // result at the size of src. A recoverable failure leaves dst a copy of src; a failure that
    // is not the engine's own becomes code 11.
    void backgroundBlur(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level, CIBImageY8& mask);

    // Appends the positions of the small very bright background spots of image: a sum of
    // channels of 3 x 245 to 3 x 255 in 8-bit terms that differs by at least 30 x 256 from each
    // of the eight pixels 5 away (clamped to the image). An empty image is code 16.
    void hightLightSensing(CIBImageRAW8_8& image, Points& points, CIBImageY8& mask);

    // The binomial blur of radius 1 to 3 of an 8-bit image, down then across, rows and columns
    // clamped; any other radius leaves dst unwritten.
    void GaussianFiller(CIBImageY8& src, CIBImageY8& dst, int radius);
    void GaussianFiller(CIBImageY8& image, int radius);

    // The box blur of an 8-bit image for level 0 to 30 (else code 3, as for a null image): the
    // mean of a square window clipped to the image, its radius growing with the image's size.
    void ShadeOff(CIBImageY8* src, CIBImageY8* dst, int level);

    // The size whose shorter side is `shorter` and whose longer side keeps the aspect, truncated
    // and capped at `longest`; a square stays square.
    static void FitShorterSide(int width, int height, int shorter, int longest, int& outWidth,
                               int& outHeight);
    // The working size of the blur (shorter side 960, longer at most 5000).
    static void WorkingSize(int width, int height, int& outWidth, int& outHeight);
    // The size at which the mask is softened (shorter side 480, longer at most 2400).
    static void SoftMaskSize(int width, int height, int& outWidth, int& outHeight);
    // The size the working image shrinks to before its masked blur at a level.
    static void BlurSize(int workWidth, int workHeight, int level, int& outWidth, int& outHeight);
    // Paints a disc of the colour of each highlight of the half image, in order, centred on
    // twice its position in the blurred working image, over the background pixels not brighter
    // than the highlight (the mask mapped from the working size).
    static void PaintBokeh(CIBImageRAW8_8& work, CIBImageRAW8_8& half, const Points& points,
                           CIBImageY8& mask, int level);
    // The half-widths of the 4 level + 1 rows of the bokeh disc of a level (radius 2 level).
    static void DiscHalfWidths(int level, int* halfWidths);
    // The weight of the highlight's colour at distance squared d2 from the disc's centre.
    static double DiscWeight(int d2, int radius);
};
