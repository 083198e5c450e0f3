// Arbitrary bytes as a photo with one face quadrangle, run through the face operations:
//   byte 0, 1     width and height, 32 .. 128
//   bytes 2-9     the corners' x and y (top-left, top-right, bottom-left, bottom-right), each
//                 byte - 16, so that corners may lie outside the image
//   byte 10       level, -1 .. 11
//   byte 11       face-sharpness target, 0 .. 2
//   the rest      the pixels' high bytes, repeated over the image
// Smart skin, the one-quadrangle sharpness mask and its application, and the region
// measurement, curve and correction of the backlight must only ever refuse with a CIBException.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Function/CIBBackLight.h"
#include "Function/CIBFaceSharpness.h"
#include "Function/CIBSmartSkin.h"
#include "Function/UsmTable.h"
#include "Image/CIBArray.h"
#include "Image/CIBException.h"
#include "Image/CIBImageClasses.h"
#include "Image/IBMemory.h"

namespace {

constexpr size_t kHeader = 12;

template <class Fn>
void Refusable(Fn&& fn) {
    try {
        fn();
    } catch (const CIBException&) {
    }
}

void CopyImage(CIBImageRAW8_8& from, CIBImageRAW8_8& to) {
    to.Create(from.GetWidth(), from.GetHeight());
    std::memcpy(to.GetImagePtr(), from.GetImagePtr(), static_cast<size_t>(from.GetImageBufSize()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader + 1) return 0;
    const int w = 32 + data[0] % 97;
    const int h = 32 + data[1] % 97;
    CIBFacePosition face;
    CIBPoint* corners[4] = {&face.topLeft, &face.topRight, &face.bottomLeft, &face.bottomRight};
    for (int i = 0; i < 4; ++i) {
        corners[i]->x = data[2 + 2 * i] - 16;
        corners[i]->y = data[3 + 2 * i] - 16;
    }
    const int level = data[10] % 13 - 1;
    const auto target = static_cast<CIBUSMTARGET>(data[11] % 3);
    const uint8_t* px = data + kHeader;
    const size_t npx = size - kHeader;

    CIBImageRAW8_8 image(CIBImageBase::CS_SRGB);
    image.Create(w, h);
    for (int y = 0; y < h; ++y) {
        uint16_t* row = image.RowPtr(y);
        for (int i = 0; i < 3 * w; ++i) {
            const size_t k = (static_cast<size_t>(y) * 3 * w + i) % npx;
            row[i] = static_cast<uint16_t>(px[k] << 8 | px[(k * 7 + 3) % npx]);
        }
    }

    CIBImageRAW8_8 src(CIBImageBase::CS_SRGB), dst(CIBImageBase::CS_SRGB);
    CopyImage(image, src);
    CopyImage(image, dst);
    Refusable([&] { CIBSmartSkin::SmartSkin(&src, &dst, &face, level); });

    UsmTable table{};
    Refusable([&] {
        CIBFaceSharpness::CIBMakeUnSharpMask(&image, &face, target, level, table);
        CopyImage(image, src);
        CIBFaceSharpness::CIBFaceSharpnessCorrect(&src, &dst, &table);
    });
    IBFree(table.mask);

    Refusable([&] {
        int average = 0, subject = 0;
        CIBBackLight::CIBGetAverageLuminance(&image, &face, average, subject);
        CIBArray<unsigned short, 256> curve;
        CIBBackLight::CIBMakeBLCGammaCurve(average, subject, &curve, level);
        CIBBackLight::CIBCorrectBackLight(&image, &image, &curve);
    });
    return 0;
}
