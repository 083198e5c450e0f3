#include "IBSetImageMain.h"

#include <algorithm>

#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "Image/CIBException.h"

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

// Reduces the red-eye image to short side n by box average when it is larger than n; otherwise
// enlarges it by nearest neighbour to the size that short side n gives the source.
void MakeFromRedEye(CIBImagesRAW8_0& redEye, CIBImagesRAW8_0& dst, int w, int h, int n) {
    if (ShortSide(redEye) > n) {
        redEye.ResizeAveShortFix(&dst, n);
        return;
    }
    const Size target = LimitLongSide(ShortSideTarget(w, h, n));
    redEye.ResizeNN(&dst, target.width, target.height);
}

}  // namespace

void CIB_MakeSencingImage(CIBImageBase& source, CIBParamPrvImage& images, CIBParam& param) {
    CIBParamPrv* prv = param.GetHandle();
    CheckSourceSize(source);
    const int w = source.GetWidth();
    const int h = source.GetHeight();

    // The red-eye image is never enlarged.
    Size redEyeSize{w, h};
    if (std::min(w, h) > kRedEyeShort) redEyeSize = ShortSideTarget(w, h, kRedEyeShort);
    images.redEyeImage.ResizeNNFrom(&source, redEyeSize.width, redEyeSize.height);

    MakeFromRedEye(images.redEyeImage, images.faceImage, w, h, kFaceShort);
    images.faceImage.CopyTo(&images.faceImageYCC);
    prv->faceDetectWidth = images.faceImage.GetWidth();
    prv->faceDetectHeight = images.faceImage.GetHeight();

    CIBImagesRAW8_0 luminance24;
    MakeFromRedEye(images.redEyeImage, luminance24, w, h, kLuminanceShort);
    luminance24.CopyTo(&images.luminanceImage);

    CIBPositionTransducer& sizes = prv->positionTransducer;
    sizes.setFaceDetSize(images.faceImage.GetWidth(), images.faceImage.GetHeight());
    sizes.setRedEyeDetSize(images.redEyeImage.GetWidth(), images.redEyeImage.GetHeight());
    sizes.setSrcImageSize(w, h);
    sizes.setTempImageSize(w, h);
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
