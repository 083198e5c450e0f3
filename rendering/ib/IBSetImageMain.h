// Builds everything a pipeline run needs from an accepted source.
#pragma once

#include "CIBParamPrvImage.h"
#include "Image/CIBImageBase.h"
#include "Image/CIBImageClasses.h"

class CIBParam;

// Builds everything a pipeline run needs from an accepted source: the working image at the short
// size (0: the source's size; never enlarged), the analysis images and the three stage images,
// which start as copies of the working image. Sources with a side below 32 pixels and short
// sizes from 1 to 31 are refused with CIBException(10); other failures of the resizes and
// conversions pass through.
void IB_SetImageMain(CIBImageBase& source, CIBImageRAW8_8& work, CIBParamPrvImage& images,
                     int shortSize, CIBParam& param);

// Builds the analysis images alone and tells the photo's position transducer the sizes of all
// images (the working size equal to the source's until a run sets it). Without images only the
// sizes are told: a run whose sensing and parameter stages have nothing to do reads no analysis
// image.
void CIB_MakeSencingImage(CIBImageBase& source, CIBParamPrvImage& images, CIBParam& param,
                          bool withImages = true);

// Sides of the analysis images of a width x height source, as the builder makes them.
struct IBSensingSizes {
    int redEyeWidth, redEyeHeight;
    int faceWidth, faceHeight;
    int luminanceWidth, luminanceHeight;
};
IBSensingSizes IB_SensingImageSizes(int width, int height);
