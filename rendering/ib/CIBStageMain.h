// The five stage mains of the correction pipeline.
#pragma once

#include "CIBParamPrvImage.h"
#include "Image/CIBImageClasses.h"

class CIBParam;
class CIBParamPrv;

// The five stage mains of the correction pipeline. Each tests the bits of its word in a fixed
// order and runs one operation per set bit; a word of 0 runs nothing. Stages 2 to 4 change the
// stage image in place; the scratch image is overwritten without being read. Failures leave as
// CIBException; recoverable ones are handled inside the operations.
void CIB_SensingMain(CIBParamPrvImage* images, CIBParam* param, int word);
void CIB_MakeParamMain(CIBImageRAW8_8* image, CIBParamPrvImage* images, CIBParam* param, int word);
void CIB_CorrectionMainCorrect(CIBImageRAW8_8* image, CIBParam* param, int word,
                               CIBImageRAW8_8* scratch);
void CIB_CorrectionMainAdjustLate(CIBImageRAW8_8* image, CIBParam* param, int word,
                                  bool (*progress)(int, void*), void* context,
                                  CIBImageRAW8_8* scratch);
void CIB_CorrectionMainAdjustFast(CIBImageRAW8_8* image, CIBParam* param, int word);

// Whether job 1 (the automatic fix) takes part: it has data, and it is not a photo the camera
// already rendered specially while the job's CR flag asks to leave such photos alone.
bool IB_AutoFixCounts(CIBParamPrv* prv);
// Whether the Exif record says the flash fired; an unset value counts as fired.
bool IB_FlashFired(const CIBParamPrv* prv);
