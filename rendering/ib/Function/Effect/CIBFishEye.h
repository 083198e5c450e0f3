// The fish-eye effect: the picture bulged around a centre like a wide-angle lens.
#pragma once

#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

// The fish-eye effect: the picture bulged around a centre like a wide-angle lens. Every output
// pixel maps to a source position by two chained radial scalings whose factors grow with the
// square of the distance from the centre; the source is sampled bilinearly there.
class CIBFishEye {
public:
    CIBFishEye() = default;
    virtual ~CIBFishEye() = default;

    // Level 1 to 3, both images with pixels and a centre inside src, else code 3. dst receives
    // the result at the size of src.
    void fishEye(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level, CIBPoint& centre);
    // The mapping with the fields set, for the coefficients A, B (second scaling, constant and
    // quadratic) and C, D (first scaling).
    void allaxisDoble(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, double A, double B, double C,
                      double D);

    // The coefficients of a level (1 to 3) in the order A, B, C, D.
    static const double* Coefficients(int level);
    // Sets the fields for a width x height source and a centre.
    void SetUp(int width, int height, const CIBPoint& centre);
    // The source position that output pixel (x, y) samples, with the fields set.
    void SourcePosition(int x, int y, double A, double B, double C, double D, double& sourceX,
                        double& sourceY) const;

    int width = 0;
    int height = 0;
    CIBPoint centre{0, 0};
    double scaleX = 0;
    double scaleY = 0;

private:
    // The four coefficients divided by their normalisation.
    struct Normalised {
        double a, b, c, d;
    };
    Normalised Normalise(double A, double B, double C, double D) const;
    void Map(const Normalised& k, int x, int y, double& sourceX, double& sourceY) const;
};
