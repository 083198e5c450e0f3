// The miniature effect (tilt-shift look).
#pragma once

#include "Image/CIBImageClasses.h"

// The miniature effect (tilt-shift look): a horizontal band around a chosen row stays sharp, the
// picture blurs progressively above and below it, and the contrast is raised, so that the scene
// looks like a model. The blur comes from a small pyramid at a fixed working size: each level is
// blended into the upsampled blur inside a band whose height shrinks from level to level.
class CIBMiniature {
public:
    // One blend of the build-up: its centre row, band fraction of the height and ramp length.
    struct Stage {
        int row = 0;
        double fraction = 0;
        int ramp = 0;
        int height = 0;  // height of the images blended at this stage
        int half = 0;    // half-height of the band, trunc(height x fraction x 0.5)
    };
    // The four blends, from the quarter-size stage to the full size.
    struct Plan {
        int workWidth = 0, workHeight = 0;
        Stage stage[4];
    };

    CIBMiniature() = default;
    virtual ~CIBMiniature() = default;

    // Level 1 to 3, both images with pixels and 0 <= row < the height of src, else code 3; the
    // last argument is not read. src is overwritten with the result before the contrast step;
    // dst receives the final result at the size of src.
    void miniature(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int row, int level, int extra);

    // The miniature's own binomial blur: vertically from src, then horizontally into dst (which
    // must have src's size), each pass clamped at the borders and to 0 .. 65280. A radius other
    // than 1 to 3 writes nothing.
    void GaussianFiller(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, int radius);
    void GaussianFiller(CIBImageRAW8_8& image, int radius);
    // Blends sharp into blur inside the band around `row` (half-height trunc(H x fraction x
    // 0.5), then `ramp` rows fading out on each side; a ramp of 0 counts as 1), then copies blur
    // into out. The last argument is not read.
    void conflation(CIBImageRAW8_8& blur, CIBImageRAW8_8& sharp, CIBImageRAW8_8& out, int row,
                    double fraction, int ramp, int extra);
    // The contrast raise of the level (8 x level) through the RGB fine tune.
    void contrast(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, int level);
    void contrast(CIBImageRAW8_8& image, int level);

    // The width of the sharp band for a level: 44, 29 and 14 for levels 1 to 3, 0 for any other.
    int getMiniatureWidth(int level) const;

    // The blends for a width x height source, a band row and a level (1 to 3, else code 3).
    static Plan MakePlan(int width, int height, int row, int level);

    int width = 0;
    int height = 0;
};
