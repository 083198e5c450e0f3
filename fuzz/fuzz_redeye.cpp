// Arbitrary bytes as a small photo for red-eye detection and correction:
//   byte 0, 1   width and height, 1 to 96 pixels each
//   byte 2      correction level (1 to 3)
//   then        R, G, B bytes of the pixels, row by row (repeated when the input is short,
//               0 when it is empty)
// Detection runs in both modes; every rectangle found must lie inside the image, and their
// correction on the 8.8 copy of the photo must go through.
#include <cstdint>
#include <cstdlib>

#include "Function/RedEye/CIBRedEyeCorrectAuto.h"
#include "Function/RedEye/CIBRedEyeParam.h"
#include "Image/CIBException.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int w = 1 + data[0] % 96;
    const int h = 1 + data[1] % 96;
    const int level = 1 + data[2] % 3;
    const uint8_t* pixels = data + 3;
    const size_t n = size - 3;

    CIBImagesRAW8_0 image;
    image.Create(w, h);
    size_t at = 0;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = image.RowPtr(y);
        for (int i = 0; i < 3 * w; ++i) row[i] = n > 0 ? pixels[at++ % n] : 0;
    }
    CIBImageRAW8_8 work(CIBImageBase::CS_SRGB);
    work.Create(w, h);
    for (int y = 0; y < h; ++y) {
        for (int i = 0; i < 3 * w; ++i) {
            work.RowPtr(y)[i] = static_cast<uint16_t>(image.RowPtr(y)[i] << 8);
        }
    }

    const CIBFaceArray faces;
    for (bool autoFix : {false, true}) {
        CIBClassArray<CIBRect, 256> rects;
        CIBRedEyeParam param;
        int count = -1;
        CIBRedEyeCorrectAuto::CIBRedEyeAutoDetect(&image, &rects, count, &faces, &param, autoFix);
        if (count < 0 || count != rects.GetCount()) abort();
        for (int i = 0; i < count; ++i) {
            const CIBRect r = rects.ElementAt(i);
            if (r.x1 < 0 || r.y1 < 0 || r.x2 > w || r.y2 > h || r.x1 >= r.x2 || r.y1 >= r.y2) {
                abort();
            }
        }
        CIBRedEyeCorrectAuto::CIBRedEyeAutoCorrect(&work, &work, &rects, count, &param, level);
    }
    return 0;
}
