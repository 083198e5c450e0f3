// Builds everything a pipeline run needs from an accepted source.
#include "IBSetImageMain.h"

#include <algorithm>

#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "Image/CIBException.h"
#include "Image/ResizeNN.h"

namespace {

constexpr int kMinSide = 32;
constexpr int kRedEyeShort = 1200;
constexpr int kFaceShort = 640;
constexpr int kLuminanceShort = 768;
constexpr int kLongSideLimit = 10000;

struct Size {
    int width;
    int height;
};

// The size with short side n and the long side in proportion, rounded half up.
Size ShortSideTarget(int w, int h, int n) {
    if (w < h) return {n, static_cast<int>(static_cast<double>(n) / w * h + 0.5)};
    return {static_cast<int>(static_cast<double>(n) / h * w + 0.5), n};
}

// An enlargement of a very narrow source is held to a long side of 10000 pixels.
Size LimitLongSide(Size s) {
    const int longSide = std::max(s.width, s.height);
    if (longSide <= kLongSideLimit) return s;
    const double factor = static_cast<double>(longSide) / kLongSideLimit;
    return {static_cast<int>(s.width / factor), static_cast<int>(s.height / factor)};
}

int ShortSide(const CIBImageBase& image) {
    return std::min(image.GetWidth(), image.GetHeight());
}

// Every computed side is at least 1 only for sources of at least 32 x 32 pixels.
void CheckSourceSize(const CIBImageBase& source) {
    if (source.GetWidth() < kMinSide || source.GetHeight() < kMinSide)
        throw CIBException(CIBException::IBEX_IMAGE_TOO_SMALL);
}

// The size the face or luminance image gets from the red-eye image for short side n: a box
// average down to short side n when the red-eye image is larger, otherwise the size that short
// side n gives the source (nearest neighbour).
Size FromRedEyeSize(Size redEye, int w, int h, int n) {
    if (std::min(redEye.width, redEye.height) > n) {
        Size s{};
        CIB_ShortFixSize(redEye.width, redEye.height, n, &s.width, &s.height);
        return s;
    }
    return LimitLongSide(ShortSideTarget(w, h, n));
}

// Reduces the red-eye image to short side n by box average when it is larger than n; otherwise
// enlarges it by nearest neighbour to the size that short side n gives the source.
void MakeFromRedEye(CIBImagesRAW8_0& redEye, CIBImagesRAW8_0& dst, Size size, int n) {
    if (ShortSide(redEye) > n) {
        redEye.ResizeAveShortFix(&dst, n);
        return;
    }
    redEye.ResizeNN(&dst, size.width, size.height);
}

}  // namespace

IBSensingSizes IB_SensingImageSizes(int width, int height) {
    // The red-eye image is never enlarged.
    Size redEye{width, height};
    if (std::min(width, height) > kRedEyeShort) {
        redEye = ShortSideTarget(width, height, kRedEyeShort);
    }
    const Size face = FromRedEyeSize(redEye, width, height, kFaceShort);
    const Size luminance = FromRedEyeSize(redEye, width, height, kLuminanceShort);
    return {redEye.width, redEye.height,   face.width,
            face.height,  luminance.width, luminance.height};
}

void CIB_MakeSencingImage(CIBImageBase& source, CIBParamPrvImage& images, CIBParam& param,
                          bool withImages) {
    CIBParamPrv* prv = param.GetHandle();
    CheckSourceSize(source);
    const int w = source.GetWidth();
    const int h = source.GetHeight();
    const IBSensingSizes sizes = IB_SensingImageSizes(w, h);

    if (withImages) {
        images.redEyeImage.ResizeNNFrom(&source, sizes.redEyeWidth, sizes.redEyeHeight);
        MakeFromRedEye(images.redEyeImage, images.faceImage, {sizes.faceWidth, sizes.faceHeight},
                       kFaceShort);
        images.faceImage.CopyTo(&images.faceImageYCC);
        CIBImagesRAW8_0 luminance24;
        MakeFromRedEye(images.redEyeImage, luminance24,
                       {sizes.luminanceWidth, sizes.luminanceHeight}, kLuminanceShort);
        luminance24.CopyTo(&images.luminanceImage);
    }
    prv->faceDetectWidth = sizes.faceWidth;
    prv->faceDetectHeight = sizes.faceHeight;

    CIBPositionTransducer& transducer = prv->positionTransducer;
    transducer.setFaceDetSize(sizes.faceWidth, sizes.faceHeight);
    transducer.setRedEyeDetSize(sizes.redEyeWidth, sizes.redEyeHeight);
    transducer.setSrcImageSize(w, h);
    transducer.setTempImageSize(w, h);
}

void IB_SetImageMain(CIBImageBase& source, CIBImageRAW8_8& work, CIBParamPrvImage& images,
                     int shortSize, CIBParam& param) {
    CIBParamPrv* prv = param.GetHandle();
    CheckSourceSize(source);
    if (shortSize != 0 && shortSize < kMinSide)
        throw CIBException(CIBException::IBEX_IMAGE_TOO_SMALL);
    prv->ChangeSizeClear();

    const int w = source.GetWidth();
    const int h = source.GetHeight();
    if (shortSize == 0) {
        work.CopyFrom(&source);
    } else if (std::min(w, h) <= shortSize) {
        work.ResizeNNFrom(&source, w, h);  // never enlarged
    } else {
        const Size target =
            w < h
                ? Size{shortSize, static_cast<int>(h * (static_cast<double>(shortSize) / w) + 0.5)}
                : Size{static_cast<int>(w * (static_cast<double>(shortSize) / h) + 0.5), shortSize};
        work.ResizeNNFrom(&source, target.width, target.height);
    }

    CIB_MakeSencingImage(source, images, param);
    images.tempImage.setTempImage(work);
}
