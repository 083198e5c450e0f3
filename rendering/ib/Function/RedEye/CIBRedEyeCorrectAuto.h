// Automatic red-eye detection and correction, and the feature vector of a candidate.
#pragma once

#include <cstdint>

#include "Image/CIBClassArray.h"
#include "Image/CIBFaceArray.h"
#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

class CIBRedEyeParam;

// The feature vector of one red-eye candidate, compared between the two eyes of a pair.
struct tagFEATUREVALUE {
    int16_t value[24];
};
static_assert(sizeof(tagFEATUREVALUE) == 48);

// The four rings of eight blocks around a candidate (0 top-left, 1 top, 2 top-right, 3 left,
// 4 right, 5 bottom-left, 6 bottom, 7 bottom-right) and the box each ring spans, clamped to
// the image; x2 and y2 exclusive.
struct IBRedEyeRings {
    CIBRect block[4][8];
    CIBRect box[4];
};

// Automatic red-eye detection and correction.
class CIBRedEyeCorrectAuto {
public:
    using RectArray = CIBClassArray<CIBRect, 256>;
    static constexpr int kMaxRects = 5000;

    // Finds red eyes on the red-eye sensing image and appends their rectangles (sensing-image
    // coordinates) to the list, setting count to their number. The parameter record receives
    // the mode's preset first. A null argument is code 3; the face list is otherwise unused.
    static void CIBRedEyeAutoDetect(CIBImagesRAW8_0* image, RectArray* rects, int& count,
                                    const CIBFaceArray* faces, CIBRedEyeParam* param,
                                    bool forAutoFix);
    // Corrects the first count rectangles (destination coordinates) at level 1 to 3; a count
    // outside 0..5000 or another level is code 3.
    static void CIBRedEyeAutoCorrect(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, RectArray* rects,
                                     int count, CIBRedEyeParam* param, int level);
    // Loads the automatic photo fix's preset when forAutoFix, else the default one.
    static void CIBMakeRedEyeParam(CIBRedEyeParam* param, bool forAutoFix);

    // The steps of the detection.

    // Marks 255 where a pixel is redder by more than 0.1 than both the window left of it and the
    // window right of it, 0 elsewhere. The map has the image's size.
    static void RedEyePrv_AdaptBiLevelConv(const CIBImagesRAW8_0* image, CIBImageY8* map);
    // Traces the contours of the map's red regions and keeps those of an eye's shape as
    // candidates (at most 5000), setting count.
    static void RedEyePrv_BorderFollowing(const CIBRedEyeParam* param, CIBImageY8* map,
                                          RectArray* rects, int& count);
    // Keeps the candidates that pass every enabled test, in order, then deletes those near a
    // larger one. The map is scratch space for the edge tests.
    static void RedEyePrv_FeatureJudgement(const CIBImagesRAW8_0* image, CIBImageY8* map,
                                           const CIBRedEyeParam* param, RectArray* rects,
                                           int& count);
    // Deletes every candidate that lies near a larger one.
    static void RedEyePrv_DeleteNearestRedEye(RectArray* rects, int& count);
    // Fills the feature vector of every candidate.
    static void RedEyePrv_SetFeatureValue(const CIBImagesRAW8_0* image, CIBImageY8* map,
                                          const CIBRedEyeParam* param, RectArray* rects, int count,
                                          tagFEATUREVALUE* features);
    // Deletes every candidate that finds no partner eye.
    static void RedEyePrv_EvaluatePair(RectArray* rects, int& count, tagFEATUREVALUE* features,
                                       const CIBRedEyeParam* param);
    // The ring blocks and boxes of a rectangle.
    static void RedEyePrv_CalcAroundBlockPos(const CIBImageBase* image, const CIBRect& rect,
                                             IBRedEyeRings& rings);
    // Sobel magnitude of one channel, min(|gx| + |gy|, 1020) >> 2; 0 on the image border.
    static int RedEyePrv_B10GetOrignalSobelR(const CIBImagesRAW8_0* image, int x, int y);
    static int RedEyePrv_B10GetOrignalSobelG(const CIBImagesRAW8_0* image, int x, int y);
    static int RedEyePrv_B10GetOrignalSobelB(const CIBImagesRAW8_0* image, int x, int y);
};
