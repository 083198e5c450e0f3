// The analysis images of one photo and its three stage images.
#pragma once

#include "Image/CIBImageClasses.h"
#include "Image/CIBTempImage.h"

// The analysis images of one photo and its three stage images. Detection and analysis run on
// the analysis images, whose sizes follow the source and never the working size: the red-eye
// image (short side 1200, never enlarged), the face image (short side 640) with its YCbCr copy,
// and the luminance image (short side 768). The first three are sRGB whatever the source's
// colour space.
class CIBParamPrvImage {
public:
    CIBParamPrvImage() = default;
    CIBParamPrvImage(const CIBParamPrvImage&) = delete;
    CIBParamPrvImage& operator=(const CIBParamPrvImage&) = delete;
    ~CIBParamPrvImage() = default;

    CIBImagesRAW8_0 redEyeImage;
    CIBImagesRAW8_0 faceImage;
    CIBImageYCC24 faceImageYCC;
    CIBImageY8 luminanceImage;
    CIBTempImage tempImage;
};
