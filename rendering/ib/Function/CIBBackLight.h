// Backlight correction: its measurement and its luminance curve.
#pragma once

#include <cstdint>

#include "Image/CIBFaceArray.h"
#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

template <typename T, int GrowBy>
class CIBArray;

// Backlight correction: a luminance curve of lines joined by arcs (or, for very dark subjects,
// a blend of a power curve and lines) lifting a subject darker than its surroundings, made from
// the average luminance of the image and of the faces (or of one region). All values 8.8.
class CIBBackLight {
public:
    // The quantities the curve is made from; code 16 when they cannot give a curve.
    struct CurveParams {
        double gain;          // luminance gain f
        double subjectLevel;  // h
        uint16_t target;      // d, the subject's luminance after the correction
    };

    // Whole-image and face averages on the 8.8 scale (each face measured through the
    // quadrangle of its edges' midpoints); both -1 when there is no usable face.
    static void CIBGetAverageLuminance(CIBImageRAW8_8* image, CIBFaceArray* faces, int& average,
                                       int& faceAverage);
    // The same for the middle half of one region; a region spanning one pixel or less in x or
    // y is code 3.
    static void CIBGetAverageLuminance(CIBImageRAW8_8* image, CIBFacePosition* region, int& average,
                                       int& regionAverage);
    // Average of the image and mean of the quadrangles' averages (the image's without any).
    static void CIBAverageLuminanceMain(CIBImageRAW8_8* image, CIBFaceArray* quadrangles,
                                        int& average, int& subjectAverage);
    // Average luminance inside one quadrangle; code 16 when it is not valid or holds no pixel.
    static int GetFaceBrightnessAvg(CIBImageRAW8_8* image, CIBFacePosition* quadrangle);
    // Gain, subject level and target for a level 1 to 10.
    static CurveParams MakeCurveParams(int average, int subjectAverage, int level);
    // Level 1 to 10 and a curve, else code 3. Measurements that give no curve leave the
    // identity (entry i = min(i, 65280)).
    static void CIBMakeBLCGammaCurve(int average, int faceAverage,
                                     CIBArray<unsigned short, 256>* curve, int level);
    // 65,536 entries taking the subject's luminance to the target.
    static void BLC_GenerateCurve(unsigned short subject, unsigned short target,
                                  CIBArray<unsigned short, 256>* curve);
    // The circle tangent to the line of slope k1 ending at (x0, y0) and the line of slope k2
    // starting there, touching each at the distance `half` from the corner.
    static void CalcContactPoint(double k1, double k2, double x0, double y0, double half,
                                 double& cx, double& cy, double& r, double& xa, double& xb);
    // Maps each pixel's luminance through the curve, with a chroma gain following the
    // luminance gain; an identity curve leaves the image as it is. Source and destination may
    // be one image.
    static void CIBCorrectBackLight(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                    CIBArray<unsigned short, 256>* curve);
};
