// The resize, rotation and summed-area members of the image classes: each hands the image to
// the one routine for its pair of classes.
#include "Image/CIBImageClasses.h"
#include "Image/IntegralImage.h"
#include "Image/ResizeAve.h"
#include "Image/ResizeNN.h"
#include "Image/RotateImage.h"

void CIBImageDIB8_0::ResizeNN(CIBImagesRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageDIB8_0, CIBImagesRAW8_0>(this, dst, width, height);
}

void CIBImageDIB8_0::ResizeNN(CIBImageRAW8_8* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageDIB8_0, CIBImageRAW8_8>(this, dst, width, height);
}

void CIBImageDIB8_0::ResizeNN(CIBImageRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageDIB8_0, CIBImageRAW8_0>(this, dst, width, height);
}

void CIBImageDIB8_0::ResizeNN(CIBImageDIB8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageDIB8_0, CIBImageDIB8_0>(this, dst, width, height);
}

void CIBImageDIB8_0::ResizeNN(CIBImageRGBA8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageDIB8_0, CIBImageRGBA8_0>(this, dst, width, height);
}

void CIBImageDIB8_0::ResizeNN(CIBImageBGRA8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageDIB8_0, CIBImageBGRA8_0>(this, dst, width, height);
}

void CIBImageDIB8_0::ResizeAve(CIBImageDIB8_0* dst, int width, int height) {
    CIB_ResizeAveBitmap<CIBImageDIB8_0, CIBImageDIB8_0>(this, dst, width, height);
}

void CIBImageDIB8_0::ResizeNNShortFix(CIBImageDIB8_0* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeNNBitmapMainFast<CIBImageDIB8_0, CIBImageDIB8_0>(this, dst, w, h);
}

void CIBImageDIB8_0::ResizeAveShortFix(CIBImageDIB8_0* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeAveBitmap<CIBImageDIB8_0, CIBImageDIB8_0>(this, dst, w, h);
}

void CIBImageDIB8_0::ResizeNNFrom(CIBImageBase* src, int width, int height) {
    CIB_ResizeNNBitmapMainFastFromBase<CIBImageDIB8_0>(src, this, width, height);
}

void CIBImageDIB8_0::Rotation(CIBImageDIB8_0* dst, double angle) {
    CIB_RotateImageMain<CIBImageDIB8_0>(this, dst, angle);
}

void CIBImagesDIB8_0::ResizeNN(CIBImagesDIB8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImagesDIB8_0, CIBImagesDIB8_0>(this, dst, width, height);
}

void CIBImagesDIB8_0::ResizeNN(CIBImagesRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImagesDIB8_0, CIBImagesRAW8_0>(this, dst, width, height);
}

void CIBImagesDIB8_0::ResizeNN(CIBImagesRAW8_8* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImagesDIB8_0, CIBImagesRAW8_8>(this, dst, width, height);
}

void CIBImagesDIB8_0::ResizeAve(CIBImagesRAW8_8* dst, int width, int height) {
    CIB_ResizeAveBitmap<CIBImagesDIB8_0, CIBImagesRAW8_8>(this, dst, width, height);
}

void CIBImagesDIB8_0::ResizeNNShortFix(CIBImageEXSRGB48* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeNNBitmapMainFast<CIBImagesDIB8_0, CIBImageEXSRGB48>(this, dst, w, h);
}

void CIBImagesDIB8_0::ResizeNNShortFix(CIBImagesRAW8_0* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeNNBitmapMainFast<CIBImagesDIB8_0, CIBImagesRAW8_0>(this, dst, w, h);
}

void CIBImagesDIB8_0::ResizeAveShortFix(CIBImagesRAW8_0* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeAveBitmap<CIBImagesDIB8_0, CIBImagesRAW8_0>(this, dst, w, h);
}

void CIBImagesDIB8_0::Rotation(CIBImagesDIB8_0* dst, double angle) {
    CIB_RotateImageMain<CIBImagesDIB8_0>(this, dst, angle);
}

void CIBImageRGBA8_0::ResizeNN(CIBImagesRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageRGBA8_0, CIBImagesRAW8_0>(this, dst, width, height);
}

void CIBImageRGBA8_0::ResizeNN(CIBImageRAW8_8* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageRGBA8_0, CIBImageRAW8_8>(this, dst, width, height);
}

void CIBImageRGBA8_0::ResizeNN(CIBImageRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageRGBA8_0, CIBImageRAW8_0>(this, dst, width, height);
}

void CIBImageRGBA8_0::ResizeNN(CIBImageDIB8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageRGBA8_0, CIBImageDIB8_0>(this, dst, width, height);
}

void CIBImageRGBA8_0::ResizeNN(CIBImageRGBA8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageRGBA8_0, CIBImageRGBA8_0>(this, dst, width, height);
}

void CIBImageRGBA8_0::ResizeNN(CIBImageBGRA8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageRGBA8_0, CIBImageBGRA8_0>(this, dst, width, height);
}

void CIBImageRGBA8_0::ResizeNNFrom(CIBImageBase* src, int width, int height) {
    CIB_ResizeNNBitmapMainFastFromBase<CIBImageRGBA8_0>(src, this, width, height);
}

void CIBImageRGBA8_0::Rotation(CIBImageRGBA8_0* dst, double angle) {
    CIB_RotateImageMain<CIBImageRGBA8_0>(this, dst, angle);
}

void CIBImagesRGBA8_0::ResizeNN(CIBImagesRGBA8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImagesRGBA8_0, CIBImagesRGBA8_0>(this, dst, width, height);
}

void CIBImagesRGBA8_0::ResizeNN(CIBImagesRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImagesRGBA8_0, CIBImagesRAW8_0>(this, dst, width, height);
}

void CIBImagesRGBA8_0::ResizeNN(CIBImagesRAW8_8* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImagesRGBA8_0, CIBImagesRAW8_8>(this, dst, width, height);
}

void CIBImagesRGBA8_0::ResizeAve(CIBImagesRAW8_8* dst, int width, int height) {
    CIB_ResizeAveBitmap<CIBImagesRGBA8_0, CIBImagesRAW8_8>(this, dst, width, height);
}

void CIBImagesRGBA8_0::ResizeNNShortFix(CIBImageEXSRGB48* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeNNBitmapMainFast<CIBImagesRGBA8_0, CIBImageEXSRGB48>(this, dst, w, h);
}

void CIBImagesRGBA8_0::ResizeNNShortFix(CIBImagesRAW8_0* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeNNBitmapMainFast<CIBImagesRGBA8_0, CIBImagesRAW8_0>(this, dst, w, h);
}

void CIBImagesRGBA8_0::ResizeAveShortFix(CIBImagesRAW8_0* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeAveBitmap<CIBImagesRGBA8_0, CIBImagesRAW8_0>(this, dst, w, h);
}

void CIBImagesRGBA8_0::Rotation(CIBImagesRGBA8_0* dst, double angle) {
    CIB_RotateImageMain<CIBImagesRGBA8_0>(this, dst, angle);
}

void CIBImageRAW8_8::ResizeNN(CIBImagesRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageRAW8_8, CIBImagesRAW8_0>(this, dst, width, height);
}

void CIBImageRAW8_8::ResizeNN(CIBImageRAW8_8* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageRAW8_8, CIBImageRAW8_8>(this, dst, width, height);
}

void CIBImageRAW8_8::ResizeNN(CIBImageRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageRAW8_8, CIBImageRAW8_0>(this, dst, width, height);
}

void CIBImageRAW8_8::ResizeNN(CIBImageDIB8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageRAW8_8, CIBImageDIB8_0>(this, dst, width, height);
}

void CIBImageRAW8_8::ResizeNN(CIBImageRGBA8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageRAW8_8, CIBImageRGBA8_0>(this, dst, width, height);
}

void CIBImageRAW8_8::ResizeNN(CIBImageBGRA8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageRAW8_8, CIBImageBGRA8_0>(this, dst, width, height);
}

void CIBImageRAW8_8::ResizeAve(CIBImageRAW8_8* dst, int width, int height) {
    CIB_ResizeAveBitmap<CIBImageRAW8_8, CIBImageRAW8_8>(this, dst, width, height);
}

void CIBImageRAW8_8::ResizeNNShortFix(CIBImageRAW8_8* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeNNBitmapMainFast<CIBImageRAW8_8, CIBImageRAW8_8>(this, dst, w, h);
}

void CIBImageRAW8_8::ResizeAveShortFix(CIBImageRAW8_8* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeAveBitmap<CIBImageRAW8_8, CIBImageRAW8_8>(this, dst, w, h);
}

void CIBImageRAW8_8::ResizeNNFrom(CIBImageBase* src, int width, int height) {
    CIB_ResizeNNBitmapMainFastFromBase<CIBImageRAW8_8>(src, this, width, height);
}

void CIBImageRAW8_8::Rotation(CIBImageRAW8_8* dst, double angle) {
    CIB_RotateImageMain<CIBImageRAW8_8>(this, dst, angle);
}

void CIBImagesRAW8_8::ResizeNN(CIBImagesRAW8_8* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImagesRAW8_8, CIBImagesRAW8_8>(this, dst, width, height);
}

void CIBImagesRAW8_8::ResizeNN(CIBImagesRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImagesRAW8_8, CIBImagesRAW8_0>(this, dst, width, height);
}

void CIBImagesRAW8_8::ResizeAve(CIBImagesRAW8_8* dst, int width, int height) {
    CIB_ResizeAveBitmap<CIBImagesRAW8_8, CIBImagesRAW8_8>(this, dst, width, height);
}

void CIBImagesRAW8_8::ResizeNNShortFix(CIBImagesRAW8_8* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeNNBitmapMainFast<CIBImagesRAW8_8, CIBImagesRAW8_8>(this, dst, w, h);
}

void CIBImagesRAW8_8::ResizeNNShortFix(CIBImagesRAW8_0* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeNNBitmapMainFast<CIBImagesRAW8_8, CIBImagesRAW8_0>(this, dst, w, h);
}

void CIBImagesRAW8_8::ResizeAveShortFix(CIBImagesRAW8_0* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeAveBitmap<CIBImagesRAW8_8, CIBImagesRAW8_0>(this, dst, w, h);
}

void CIBImagesRAW8_8::Rotation(CIBImagesRAW8_8* dst, double angle) {
    CIB_RotateImageMain<CIBImagesRAW8_8>(this, dst, angle);
}

void CIBImageaRAW8_8::ResizeNN(CIBImageaRAW8_8* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageaRAW8_8, CIBImageaRAW8_8>(this, dst, width, height);
}

void CIBImageaRAW8_8::ResizeNN(CIBImagesRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageaRAW8_8, CIBImagesRAW8_0>(this, dst, width, height);
}

void CIBImageaRAW8_8::ResizeNN(CIBImagesRAW8_8* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageaRAW8_8, CIBImagesRAW8_8>(this, dst, width, height);
}

void CIBImageaRAW8_8::ResizeAve(CIBImagesRAW8_8* dst, int width, int height) {
    CIB_ResizeAveBitmap<CIBImageaRAW8_8, CIBImagesRAW8_8>(this, dst, width, height);
}

void CIBImageaRAW8_8::ResizeNNShortFix(CIBImageEXSRGB48* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeNNBitmapMainFast<CIBImageaRAW8_8, CIBImageEXSRGB48>(this, dst, w, h);
}

void CIBImageaRAW8_8::ResizeNNShortFix(CIBImagesRAW8_0* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeNNBitmapMainFast<CIBImageaRAW8_8, CIBImagesRAW8_0>(this, dst, w, h);
}

void CIBImageaRAW8_8::ResizeAveShortFix(CIBImagesRAW8_0* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeAveBitmap<CIBImageaRAW8_8, CIBImagesRAW8_0>(this, dst, w, h);
}

void CIBImageaRAW8_8::Rotation(CIBImageaRAW8_8* dst, double angle) {
    CIB_RotateImageMain<CIBImageaRAW8_8>(this, dst, angle);
}

void CIBImageRAW8_0::ResizeNN(CIBImagesRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageRAW8_0, CIBImagesRAW8_0>(this, dst, width, height);
}

void CIBImageRAW8_0::ResizeNN(CIBImageRAW8_8* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageRAW8_0, CIBImageRAW8_8>(this, dst, width, height);
}

void CIBImageRAW8_0::ResizeNN(CIBImageRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageRAW8_0, CIBImageRAW8_0>(this, dst, width, height);
}

void CIBImageRAW8_0::ResizeNN(CIBImageDIB8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageRAW8_0, CIBImageDIB8_0>(this, dst, width, height);
}

void CIBImageRAW8_0::ResizeNN(CIBImageRGBA8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageRAW8_0, CIBImageRGBA8_0>(this, dst, width, height);
}

void CIBImageRAW8_0::ResizeNN(CIBImageBGRA8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageRAW8_0, CIBImageBGRA8_0>(this, dst, width, height);
}

void CIBImageRAW8_0::ResizeNNFrom(CIBImageBase* src, int width, int height) {
    CIB_ResizeNNBitmapMainFastFromBase<CIBImageRAW8_0>(src, this, width, height);
}

void CIBImageRAW8_0::Rotation(CIBImageRAW8_0* dst, double angle) {
    CIB_RotateImageMain<CIBImageRAW8_0>(this, dst, angle);
}

void CIBImagesRAW8_0::ResizeNN(CIBImagesRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImagesRAW8_0, CIBImagesRAW8_0>(this, dst, width, height);
}

void CIBImagesRAW8_0::ResizeNN(CIBImagesRAW8_8* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImagesRAW8_0, CIBImagesRAW8_8>(this, dst, width, height);
}

void CIBImagesRAW8_0::ResizeAve(CIBImagesRAW8_8* dst, int width, int height) {
    CIB_ResizeAveBitmap<CIBImagesRAW8_0, CIBImagesRAW8_8>(this, dst, width, height);
}

void CIBImagesRAW8_0::ResizeNNShortFix(CIBImageEXSRGB48* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeNNBitmapMainFast<CIBImagesRAW8_0, CIBImageEXSRGB48>(this, dst, w, h);
}

void CIBImagesRAW8_0::ResizeNNShortFix(CIBImagesRAW8_0* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeNNBitmapMainFast<CIBImagesRAW8_0, CIBImagesRAW8_0>(this, dst, w, h);
}

void CIBImagesRAW8_0::ResizeAveShortFix(CIBImagesRAW8_0* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeAveBitmap<CIBImagesRAW8_0, CIBImagesRAW8_0>(this, dst, w, h);
}

void CIBImagesRAW8_0::ResizeNNFrom(CIBImageBase* src, int width, int height) {
    CIB_ResizeNNBitmapMainFastFromBase<CIBImagesRAW8_0>(src, this, width, height);
}

void CIBImagesRAW8_0::Rotation(CIBImagesRAW8_0* dst, double angle) {
    CIB_RotateImageMain<CIBImagesRAW8_0>(this, dst, angle);
}

void CIBImageYCC24::ResizeNN(CIBImageYCC24* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageYCC24, CIBImageYCC24>(this, dst, width, height);
}

void CIBImageYCC24::Rotation(CIBImageYCC24* dst, double angle) {
    CIB_RotateImageMain<CIBImageYCC24>(this, dst, angle);
}

void CIBImageBGRA8_0::ResizeNN(CIBImagesRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageBGRA8_0, CIBImagesRAW8_0>(this, dst, width, height);
}

void CIBImageBGRA8_0::ResizeNN(CIBImageRAW8_8* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageBGRA8_0, CIBImageRAW8_8>(this, dst, width, height);
}

void CIBImageBGRA8_0::ResizeNN(CIBImageRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageBGRA8_0, CIBImageRAW8_0>(this, dst, width, height);
}

void CIBImageBGRA8_0::ResizeNN(CIBImageDIB8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageBGRA8_0, CIBImageDIB8_0>(this, dst, width, height);
}

void CIBImageBGRA8_0::ResizeNN(CIBImageRGBA8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageBGRA8_0, CIBImageRGBA8_0>(this, dst, width, height);
}

void CIBImageBGRA8_0::ResizeNN(CIBImageBGRA8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageBGRA8_0, CIBImageBGRA8_0>(this, dst, width, height);
}

void CIBImageBGRA8_0::ResizeAve(CIBImageBGRA8_0* dst, int width, int height) {
    CIB_ResizeAveBitmap<CIBImageBGRA8_0, CIBImageBGRA8_0>(this, dst, width, height);
}

void CIBImageBGRA8_0::ResizeNNShortFix(CIBImageBGRA8_0* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeNNBitmapMainFast<CIBImageBGRA8_0, CIBImageBGRA8_0>(this, dst, w, h);
}

void CIBImageBGRA8_0::ResizeAveShortFix(CIBImageBGRA8_0* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeAveBitmap<CIBImageBGRA8_0, CIBImageBGRA8_0>(this, dst, w, h);
}

void CIBImageBGRA8_0::ResizeNNFrom(CIBImageBase* src, int width, int height) {
    CIB_ResizeNNBitmapMainFastFromBase<CIBImageBGRA8_0>(src, this, width, height);
}

void CIBImageBGRA8_0::Rotation(CIBImageBGRA8_0* dst, double angle) {
    CIB_RotateImageMain<CIBImageBGRA8_0>(this, dst, angle);
}

void CIBImagesBGRA8_0::ResizeNN(CIBImagesBGRA8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImagesBGRA8_0, CIBImagesBGRA8_0>(this, dst, width, height);
}

void CIBImagesBGRA8_0::ResizeNN(CIBImagesRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImagesBGRA8_0, CIBImagesRAW8_0>(this, dst, width, height);
}

void CIBImagesBGRA8_0::ResizeNN(CIBImagesRAW8_8* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImagesBGRA8_0, CIBImagesRAW8_8>(this, dst, width, height);
}

void CIBImagesBGRA8_0::ResizeAve(CIBImagesRAW8_8* dst, int width, int height) {
    CIB_ResizeAveBitmap<CIBImagesBGRA8_0, CIBImagesRAW8_8>(this, dst, width, height);
}

void CIBImagesBGRA8_0::ResizeNNShortFix(CIBImageEXSRGB48* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeNNBitmapMainFast<CIBImagesBGRA8_0, CIBImageEXSRGB48>(this, dst, w, h);
}

void CIBImagesBGRA8_0::ResizeNNShortFix(CIBImagesRAW8_0* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeNNBitmapMainFast<CIBImagesBGRA8_0, CIBImagesRAW8_0>(this, dst, w, h);
}

void CIBImagesBGRA8_0::ResizeAveShortFix(CIBImagesRAW8_0* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeAveBitmap<CIBImagesBGRA8_0, CIBImagesRAW8_0>(this, dst, w, h);
}

void CIBImagesBGRA8_0::Rotation(CIBImagesBGRA8_0* dst, double angle) {
    CIB_RotateImageMain<CIBImagesBGRA8_0>(this, dst, angle);
}

void CIBImageBGR8_0::ResizeNN(CIBImagesRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageBGR8_0, CIBImagesRAW8_0>(this, dst, width, height);
}

void CIBImageBGR8_0::ResizeNN(CIBImageRAW8_8* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageBGR8_0, CIBImageRAW8_8>(this, dst, width, height);
}

void CIBImageBGR8_0::ResizeNN(CIBImageBGR8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageBGR8_0, CIBImageBGR8_0>(this, dst, width, height);
}

void CIBImageBGR8_0::ResizeNNFrom(CIBImageBase* src, int width, int height) {
    CIB_ResizeNNBitmapMainFastFromBase<CIBImageBGR8_0>(src, this, width, height);
}

void CIBImageXRGB8_0::ResizeNN(CIBImagesRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageXRGB8_0, CIBImagesRAW8_0>(this, dst, width, height);
}

void CIBImageXRGB8_0::ResizeNN(CIBImageRAW8_8* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageXRGB8_0, CIBImageRAW8_8>(this, dst, width, height);
}

void CIBImageXRGB8_0::ResizeNN(CIBImageXRGB8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageXRGB8_0, CIBImageXRGB8_0>(this, dst, width, height);
}

void CIBImageXRGB8_0::ResizeNNFrom(CIBImageBase* src, int width, int height) {
    CIB_ResizeNNBitmapMainFastFromBase<CIBImageXRGB8_0>(src, this, width, height);
}

void CIBImageY8::ResizeNN(CIBImageY8* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFastMono<CIBImageY8, CIBImageY8>(this, dst, width, height);
}

void CIBImageY8::MakeIntegralImage(CIBMatrixY32* sums) {
    CreateIntegralImage<CIBImageY8, CIBMatrixY32>(this, sums);
}

void CIBImageY8::MakeIntegralImage(CIBMatrixY32* sums, CIBMatrixY64* squares) {
    CreateIntegralImage<CIBImageY8, CIBMatrixY32, CIBMatrixY64>(this, sums, squares);
}

void CIBImageSRGB48::ResizeNN(CIBImageSRGB48* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageSRGB48, CIBImageSRGB48>(this, dst, width, height);
}

void CIBImageSRGB48::ResizeNN(CIBImagesRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageSRGB48, CIBImagesRAW8_0>(this, dst, width, height);
}

void CIBImageSRGB48::ResizeAve(CIBImagesRAW8_8* dst, int width, int height) {
    CIB_ResizeAveBitmap<CIBImageSRGB48, CIBImagesRAW8_8>(this, dst, width, height);
}

void CIBImageSRGB48::Rotation(CIBImageSRGB48* dst, double angle) {
    CIB_RotateImageMain<CIBImageSRGB48>(this, dst, angle);
}

void CIBImageEXSRGB48::ResizeNN(CIBImageEXSRGB48* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageEXSRGB48, CIBImageEXSRGB48>(this, dst, width, height);
}

void CIBImageEXSRGB48::ResizeNN(CIBImagesRAW8_0* dst, int width, int height) {
    CIB_ResizeNNBitmapMainFast<CIBImageEXSRGB48, CIBImagesRAW8_0>(this, dst, width, height);
}

void CIBImageEXSRGB48::ResizeNNShortFix(CIBImageEXSRGB48* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeNNBitmapMainFast<CIBImageEXSRGB48, CIBImageEXSRGB48>(this, dst, w, h);
}

void CIBImageEXSRGB48::ResizeNNShortFix(CIBImagesRAW8_0* dst, int n) {
    int w, h;
    CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h);
    CIB_ResizeNNBitmapMainFast<CIBImageEXSRGB48, CIBImagesRAW8_0>(this, dst, w, h);
}

void CIBImageEXSRGB48::Rotation(CIBImageEXSRGB48* dst, double angle) {
    CIB_RotateImageMain<CIBImageEXSRGB48>(this, dst, angle);
}

void CIBImageFloat::MakeIntegralImage(CIBMatrixFloat* sums) {
    CreateIntegralImage<CIBImageFloat, CIBMatrixFloat>(this, sums);
}
void CIBImageFloat::MakeIntegralImage(CIBMatrixFloat* sums, CIBMatrixFloat* squares) {
    CreateIntegralImage<CIBImageFloat, CIBMatrixFloat, CIBMatrixFloat>(this, sums, squares);
}
void CIBImageDouble::MakeIntegralImage(CIBMatrixDouble* sums) {
    CreateIntegralImage<CIBImageDouble, CIBMatrixDouble>(this, sums);
}
void CIBImageDouble::MakeIntegralImage(CIBMatrixDouble* sums, CIBMatrixDouble* squares) {
    CreateIntegralImage<CIBImageDouble, CIBMatrixDouble, CIBMatrixDouble>(this, sums, squares);
}
