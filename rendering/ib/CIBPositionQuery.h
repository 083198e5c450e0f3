// Read-back of what the engine holds for one photo.
#pragma once

#include "IBExport.h"
#include "Image/CIBGeometry.h"

class CIBParam;

// Read-back of what the engine holds for one photo: the positions and levels of the committed
// entries of the manual jobs that carry a position, and the detected faces. Positions are in
// the source-image coordinates in which the job calls received them.
//
// A count call answers how many entries are in effect: the job's history from its current
// entry to the oldest, newest first (fixed entries included; neither pending entries nor the
// redo tail). A copy call writes at most `capacity` of them, newest first, and leaves the
// records beyond untouched. A copy with capacity 0, or with nothing to copy, writes nothing and
// is no failure, whatever pointers it is given; null arrays with something to copy are code 3.
// Failures go to the handle's result word; a count call then answers 0.
//
// The job queries (CIB_<word> stands for the job's call prefix):
//   int  CIB_<word>PosNum(CIBParam*)
//   void CIB_<word>Pos(CIBParam*, int* levels, <record>* records, int capacity)
#define CIB_POSITION_QUERY_TABLE(X)           \
    X(3, ManualRedeyeRemoval, CIBRect)        \
    X(13, ManualFaceSharpness, CIBQuadrangle) \
    X(15, ManualBackLight, CIBQuadrangle)     \
    X(5, ManualSmartSkin, CIBQuadrangle)

#define IB_POSITION_QUERY_DECLARE(id, word, record) \
    CIB_EXPORT int CIB_##word##PosNum(CIBParam* p); \
    CIB_EXPORT void CIB_##word##Pos(CIBParam* p, int* levels, record* records, int capacity);

CIB_POSITION_QUERY_TABLE(IB_POSITION_QUERY_DECLARE)

// Dust removal keeps each circle as its centre and radius; there is no level array.
CIB_EXPORT int CIB_CorrectionRemoveDustPosNum(CIBParam* p);
CIB_EXPORT void CIB_CorrectionRemoveDustPos(CIBParam* p, CIBCircle* circles, int capacity);

// The detected faces whose score is at least the threshold (FID_FaceDetectScoreTh where none is
// given), in the order of the face list.
CIB_EXPORT int CIB_GetFacePosNum(CIBParam* p, int threshold);
CIB_EXPORT int CIB_GetFacePosNum(CIBParam* p);
CIB_EXPORT void CIB_GetFacePos(CIBParam* p, CIBFacePosition* faces, int capacity, int threshold);
CIB_EXPORT void CIB_GetFacePos(CIBParam* p, CIBFacePosition* faces, int capacity);
