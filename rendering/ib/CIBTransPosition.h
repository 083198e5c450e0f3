// Where the photo is cut out and how it is framed afterwards.
#pragma once

#include <cstdint>

#include "IBExport.h"
#include "Image/CIBGeometry.h"

class CIBParam;

// Where the photo is cut out and how it is framed afterwards: the quadrangle of the present
// image that becomes the new photo (TL the new origin, TL -> TR the new x axis), the scale and
// the size of the new frame. The image size is checked but does not enter the mapping.
struct CIBTransInfo {
    int32_t imageWidth;
    int32_t imageHeight;
    CIBQuadrangle srcQuadrangle;
    double scale;
    int32_t outWidth;
    int32_t outHeight;
};

// The similarity that moves stored positions into the new frame. The mapping operations do not
// check the parameters; the caller runs checkTransParam once before mapping.
class CIBTransPosition {
public:
    // Unset: every corner -1 and every number 0, which fails the check.
    CIBTransPosition();
    explicit CIBTransPosition(CIBTransInfo& info);
    virtual ~CIBTransPosition() {}

    void setTransParam(CIBTransInfo& info);
    // Returns when the parameters can be used, else throws CIBException(8).
    void checkTransParam() const;

    // Each maps in place and answers whether the mapped points lie before the frame's right and
    // bottom edges (there is no lower bound). An unset point (-1, -1) stays unset and counts as
    // inside.
    bool transPosition(CIBPoint& point) const;
    bool transPosition(CIBRect& rect) const;
    bool transPosition(CIBQuadrangle& quad) const;
    bool transPosition(CIBFacePosition& face) const;
    // The centre as a point, the radius times the scale.
    bool transPosition(CIBCircle& circle) const;

    // Keeping mapped positions usable in the new frame: each set point is pulled into
    // 0 .. outWidth - 1, 0 .. outHeight - 1. Each answers false, changing nothing, when the
    // record has nothing inside the frame (its set points' bounding box misses the frame, or it
    // has no set point); such a record is to be dropped.
    bool clipToFrame(CIBRect& rect) const;
    bool clipToFrame(CIBQuadrangle& quad) const;
    bool clipToFrame(CIBFacePosition& face) const;
    // A circle keeps its centre; a centre outside the frame drops it, and the radius shrinks so
    // that the disc stays inside (a radius of 0 drops it).
    bool clipToFrame(CIBCircle& circle) const;

    CIBTransInfo transInfo;
};

// Moves every position the photo's block keeps (faces, both red-eye lists, the positions of the
// manual jobs, pending and committed) into the new frame. Runs only while the result word is 0
// or 8 and then sets it to 0 on success; a failure is stored in it and answers false.
CIB_EXPORT bool CIB_TransPosition(CIBParam* param, CIBTransInfo& info);
