// The analysis steps of the automatic photo fix.
#pragma once

#include "Image/CIBFaceArray.h"
#include "Image/CIBImageClasses.h"

class CIBParamPrv;

// The analysis steps of the automatic photo fix. Each handles its recoverable errors itself
// (results marked invalid or zeroed) and returns normally.

// Scene analysis of the face image, its blocks and the faces (face-image coordinates) into the
// block's analysis record. A null image or block is code 3.
void IB_SensingMain_SceneAnalysis(CIBImagesRAW8_0* face, CIBImageYCC24* ycc, CIBParamPrv* prv,
                                  CIBFaceArray& faces);
// The face section of the analysis record: the first ten faces (face-image coordinates) and the
// statistics of their regions in the Y,Cb,Cr image. A face region with no pixel, or faces
// without a face-image size, is code 16.
void CIB_SensingMain_FaceAnalysis(CIBImageYCC24* ycc, CIBParamPrv* prv, CIBFaceArray& faces);
// Scene classification from the analysis record. A null block is code 3.
void IB_SensingMain_SceneClassification(CIBParamPrv* prv);
// Exif control, the dynamic-range weight and, unless the white balance was set by hand, the
// light-source estimate on a tone-corrected copy of the Y,Cb,Cr image. A recoverable failure
// resets the Exif record, the weight (0) and the estimate (10000). Null arguments are code 3.
void IB_SensingMain_Sensing(CIBImagesRAW8_0* face, CIBImageYCC24* ycc, CIBParamPrv* prv);
// Brightens the Y,Cb,Cr analysis copy so that a dark face reaches luminance 130 (two straight
// lines through (0, 0), (face, 130) and (255, 255), after a stretch of the highlight to 245),
// and puts the judged face colours and the part highlight colours through the same step into
// lseFaceSamples and blockColors. Code 11 for a colour space other than sRGB and Adobe RGB.
void CIB_LSEToneCorrection(CIBImageYCC24* src, CIBImageYCC24* dst, CIBParamPrv* prv);
// The fix's parameters and its lookup tables.
void IB_SensingMain_MakeParam(CIBImagesRAW8_0* face, CIBImageYCC24* ycc, CIBParamPrv* prv);
// The dynamic-range mask at the luminance image's size. Null arguments are code 3.
void IB_SensingMain_MakeMask(CIBImageY8* luminance, CIBImageY8* mask, CIBParamPrv* prv);
