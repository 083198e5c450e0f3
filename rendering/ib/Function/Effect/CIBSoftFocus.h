// The soft-focus effect.
#pragma once

#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

// The soft-focus effect: the picture mixed with a strongly blurred copy of itself (40 % sharp,
// 60 % blur). The blur is made at a small size that depends only on the level, so that its
// strength does not depend on the photo's resolution.
class CIBSoftFocus {
public:
    CIBSoftFocus() = default;
    virtual ~CIBSoftFocus() = default;

    // Level 1 to 10 and both images with pixels, else code 3. dst receives the result at the
    // size of src (re-created only when its size differs); src and dst must not share pixels.
    void softFocus(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level);

    // The small size of the blur for a width x height photo: the long side 1000 / level and the
    // short side 750 / level, rounded; a square photo takes the landscape sizes.
    static void SmallSize(int width, int height, int level, int& smallWidth, int& smallHeight);

    // The weights of the blend: dst = trunc(src x kSharp + blur x kBlur).
    static constexpr double kSharp = 0.4;
    static constexpr double kBlur = 0.6;
};
