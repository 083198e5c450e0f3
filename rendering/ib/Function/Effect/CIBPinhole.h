// The pinhole effect of a toy camera.
#pragma once

#include <cstdint>

#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

// The pinhole effect of a toy camera: the photo softened (soft focus at level 3), its contrast
// raised a little, the corners darkened by a quadratic fall-off outside a central circle and the
// colours drained toward grey. The level (1 to 10) sets the contrast, the size of the bright
// centre and the loss of colour.
class CIBPinhole {
public:
    // What the level and the size make of the effect.
    struct Shape {
        int cx = 0, cy = 0;  // centre
        int inner = 0;       // radius of the undarkened circle
        double outer = 0;    // radius at which the darkening reaches full scale
        double falloff = 0;  // 1 / (outer - inner)^2
        double colour = 0;   // colour factor of the drain
        int contrast = 0;    // contrast of the tone tables
    };

    CIBPinhole() = default;
    virtual ~CIBPinhole() = default;

    // Level 1 to 10 and both images with pixels, else code 3. src is read only before the soft
    // focus, which writes (and may re-create) dst, so src may be a view of dst's buffer; work is
    // scratch and is left empty.
    void pinholeFAST(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level, CIBImageRAW8_8& work);
    // The softening: soft focus at level 3 (the level is not used).
    void gradeControl(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, int level);

    static Shape MakeShape(int width, int height, int level);
    // The amount subtracted from every channel of pixel (x, y).
    static double Darkening(const Shape& shape, int x, int y);
    // The colour drain of one pixel toward its median channel, each result truncated and limited
    // to 0 .. 65280.
    static void Drain(int32_t rgb[3], double colour);
};
