// The four sizes at which the engine looks at one photo, and positions mapped between them.
#pragma once

#include <cstdint>

#include "IBExport.h"
#include "Image/CIBClassArray.h"
#include "Image/CIBFaceArray.h"
#include "Image/CIBGeometry.h"

class CIBParamPrv;

// The four sizes at which the engine looks at one photo (face-detection image, red-eye
// detection image, source, working image) and the conversion of positions between them. Every
// stored position is kept at source size and converted where it is used. A size is unset while
// it is 0; a conversion that needs an unset size throws CIBException(3) before it changes
// anything.
//
// Coordinates are scaled by target / present size per axis and truncated toward zero: no
// rounding, no clamping, and the unset value -1 is scaled like any other.
class CIBPositionTransducer {
public:
    using RectArray = CIBClassArray<CIBRect, 256>;

    CIBPositionTransducer() { init(); }
    ~CIBPositionTransducer() {}

    void init();

    // Each stores a pair of positive sizes; 0 or below throws 3 and keeps the old pair.
    void setFaceDetSize(int width, int height);
    void setRedEyeDetSize(int width, int height);
    void setSrcImageSize(int width, int height);
    void setTempImageSize(int width, int height);

    void getSrcImageSize(int& width, int& height) const;
    void getTempImageSize(int& width, int& height) const;

    // Detected faces and red-eye rectangles back to source size, in place.
    void transToSrcImageSize(CIBFaceArray& faces) const;
    void transToSrcImageSize(RectArray& rects) const;

    // Source size to working size; the destination receives a scaled copy.
    void transToTempImageSize(const CIBFaceArray& src, CIBFaceArray& dst) const;
    void transToTempImageSize(const RectArray& src, RectArray& dst) const;
    void transToTempImageSize(const CIBQuadrangle& src, CIBQuadrangle& dst) const;
    void transToTempImageSize(const CIBRect& src, CIBRect& dst) const;
    void transToTempImageSize(const CIBPoint& src, CIBPoint& dst) const;
    // A single length (a radius) scales by the width ratio alone.
    void transToTempImageSize(const int& src, int& dst) const;

    // Source size to the analysis sizes.
    void transToRedEyeSize(const CIBFaceArray& src, CIBFaceArray& dst) const;
    void transToFaceDetectSize(const CIBFaceArray& src, CIBFaceArray& dst) const;

    // Source size to a new size, in place.
    void resizeFacePosi(CIBFaceArray& faces, int width, int height) const;
    void resizeRedEyePosi(RectArray& rects, int width, int height) const;
    void resizeQuadrangle(CIBQuadrangle& quad, int width, int height) const;
    void resizeLevel(int& level, int width) const;

    // The photo's source image is replaced by one of width x height: rescales the faces, the
    // red-eye rectangles of the automatic red-eye removal and every job entry the block keeps,
    // then stores the new source size. Needs the source size and non-zero new sizes, else
    // CIBException(3) with nothing changed.
    CIB_EXPORT void resizeSrcImageSize(CIBParamPrv* prv, int width, int height);

    int32_t faceDetWidth;
    int32_t faceDetHeight;
    int32_t redEyeDetWidth;
    int32_t redEyeDetHeight;
    int32_t srcWidth;
    int32_t srcHeight;
    int32_t tempWidth;
    int32_t tempHeight;
};
