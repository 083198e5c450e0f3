// The operations that the stage mains dispatch to, one entry per call site.
#pragma once

#include <cstdint>

#include "Image/CIBClassArray.h"
#include "Image/CIBFaceArray.h"
#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

template <typename T, int GrowBy>
class CIBArray;
class CIBParamPrv;
class CIBRedEyeParam;
struct RGBTuneParam;
struct UsmTable;

// The operations that the stage mains dispatch to, one entry per call site. The stage mains reach
// every operation through this table, once per operation and run (never per pixel), so that a
// test can put recording or probing operations in their place; the default table holds the
// engine's own operations.
struct CIBStageOperations {
    using Image = CIBImageRAW8_8;
    using Curve = CIBArray<unsigned short, 256>;
    using RectArray = CIBClassArray<CIBRect, 256>;
    using Progress = bool (*)(int, void*);

    // Sensing.
    void (*sceneAnalysis)(CIBImagesRAW8_0* face, CIBImageYCC24* ycc, CIBParamPrv* prv,
                          CIBFaceArray& faces);
    void (*sceneClassification)(CIBParamPrv* prv);
    void (*sensing)(CIBImagesRAW8_0* face, CIBImageYCC24* ycc, CIBParamPrv* prv);
    void (*redEyeAutoDetect)(CIBImagesRAW8_0* image, RectArray* rects, int& count,
                             const CIBFaceArray* faces, CIBRedEyeParam* param, bool forAutoFix);
    void (*averageLuminance)(Image* image, CIBFaceArray* faces, int& average, int& faceAverage);
    void (*averageLuminanceRegion)(Image* image, CIBFacePosition* region, int& average,
                                   int& regionAverage);
    void (*faceBlurDetection)(CIBImagesRAW8_0* image, CIBFaceArray* faces, CIBParamPrv* prv);

    // Parameter making.
    void (*makeParam)(CIBImagesRAW8_0* face, CIBImageYCC24* ycc, CIBParamPrv* prv);
    void (*makeMask)(CIBImageY8* luminance, CIBImageY8* mask, CIBParamPrv* prv);
    void (*makeUnSharpMask)(Image* image, const CIBFaceArray* faces, int level, UsmTable& table);
    void (*makeUnSharpMaskRegion)(Image* image, const CIBQuadrangle* region, int target, int level,
                                  UsmTable& table);
    void (*makeLookUpTable)(int contrast, int brightness, Curve& curve);
    void (*makeBLCGammaCurve)(int average, int faceAverage, Curve* curve, int level);

    // Correction.
    void (*autoRevivoCorrection)(Image* src, Image* dst, CIBParamPrv* prv);
    void (*redEyeAutoCorrect)(Image* src, Image* dst, RectArray* rects, int count,
                              CIBRedEyeParam* param, int level);
    void (*correctBackLight)(Image* src, Image* dst, Curve* curve);
    void (*manualRedEye)(Image* src, Image* dst, CIBRect* rect, int level);
    void (*smartSkin)(Image* src, Image* dst, const CIBFaceArray* faces, int level);
    void (*smartSkinFace)(Image* src, Image* dst, const CIBFacePosition* face, int level);
    void (*faceSharpnessCorrect)(Image* src, Image* dst, UsmTable* table);
    void (*dustEraser)(Image* src, Image* dst, CIBCircle* circle);

    // Late adjustment and effects.
    void (*shadeOff)(Image* src, Image* dst, int level, Progress progress, void* context);
    void (*sharpness)(Image* src, Image* dst, int level, Progress progress, void* context);
    void (*monotone)(Image* src, Image* dst, int angle);
    void (*miniature)(Image* src, Image* dst, int bandY, int level, int mode);
    void (*softFocus)(Image* src, Image* dst, int level);
    void (*backgroundBlur)(Image* src, Image* dst, int level, CIBImageY8& mask);
    void (*pinhole)(Image* src, Image* dst, int level, Image& work);
    void (*fishEye)(Image* src, Image* dst, int level, CIBPoint& centre);

    // Fast adjustment.
    void (*adjustImage)(Image* src, Image* dst, const Curve& curve);
    void (*makeRGBToneTBL)(double* tableR, double* tableG, double* tableB, RGBTuneParam* param);
    void (*adjustRGBFineTune)(Image* src, Image* dst, double* tableR, double* tableG,
                              double* tableB);
    void (*manualCMYD)(Image* src, Image* dst, int cyan, int magenta, int yellow, int density,
                       int method, bool autoFix);
    void (*removeGroundwork)(Image* src, Image* dst, int level);

    // The engine's own operations.
    static const CIBStageOperations& Default();
    // The table in use.
    static const CIBStageOperations& Current();
    // Puts another table in use (tests only); null restores the default. The table must
    // outlive its use.
    static void Install(const CIBStageOperations* table);
};
