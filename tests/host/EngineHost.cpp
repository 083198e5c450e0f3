// An outside program built against an installed copy of libplsdkrendering: only the installed
// headers and the flags pkg-config gives for the package. It starts the library, puts a
// portrait through the correction engine's exported calls and checks that a manual skin
// smoothing of the detected face changes the face and leaves the rest of the photo alone.
//   EngineHost <photo.png> <folder>   exit status 0 when every check holds; the library's base
//                                     folder is made inside <folder>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CIB.h"
#include "CIBGeometry.h"
#include "CIBJobCalls.h"
#include "CIBParam.h"
#include "CIBPositionQuery.h"
#include "PLSDKRendering.h"

namespace {

int g_failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++g_failures;
}

// A plain libpng decode into 8-bit R, G, B rows.
bool LoadPng(const char* path, int& width, int& height, std::vector<unsigned char>& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

// The largest difference of one sample between the two previews over the pixels that `inside`
// accepts, and how many of those pixels differ at all.
template <class Inside>
void Compare(const CIBImageRAW8_0& a, const CIBImageRAW8_0& b, Inside inside, int& largest,
             long& changed) {
    largest = 0;
    changed = 0;
    for (int y = 0; y < a.GetHeight(); ++y) {
        const unsigned char* p = a.RowPtr(y);
        const unsigned char* q = b.RowPtr(y);
        for (int x = 0; x < a.GetWidth(); ++x) {
            if (!inside(x, y)) continue;
            int here = 0;
            for (int c = 0; c < 3; ++c)
                here = std::max(here, std::abs(p[3 * x + c] - q[3 * x + c]));
            largest = std::max(largest, here);
            if (here != 0) ++changed;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <photo.png> <folder>\n", argv[0]);
        return 2;
    }
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    if (!LoadPng(argv[1], width, height, rgb)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }

    // The library's start installs the face detector that the engine's sensing uses.
    const std::string config = std::string("{\"basePath\":\"") + argv[2] + "/base\"}";
    Check(initSdk(config.c_str()) == 1, "initSdk");

    CIBParam param;
    param.handle = CIB_ParamInit(&param);
    Check(param.handle != nullptr && param.result == 0, "CIB_ParamInit");

    CIBImageRAW8_0 source(CIBImageBase::CS_SRGB);
    source.Create(width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(source.RowPtr(y), &rgb[static_cast<size_t>(y) * width * 3],
                    static_cast<size_t>(width) * 3);

    // The working image at the photo's own size, so face positions need no scaling.
    CIB cib;
    cib.Init();
    const bool set = cib.SetImage(param, source);
    Check(set, "CIB::SetImage");
    int w = 0, h = 0;
    cib.GetOutputImageSize(w, h);
    Check(w == width && h == height, "working image at the photo's size");

    // Face detection is a job of its own, run by the sensing pass.
    Check(CIB_FaceDetectOn(&param), "CIB_FaceDetectOn");
    Check(cib.Exec(param), "sensing");
    const int count = CIB_GetFacePosNum(&param);
    Check(count >= 1, "a face is found");
    if (count < 1 || !set) return 1;
    std::vector<CIBFacePosition> faces(static_cast<size_t>(count));
    CIB_GetFacePos(&param, faces.data(), count);
    Check(param.result == 0, "CIB_GetFacePos");
    // Copied and assigned as a host keeps it.
    CIBFacePosition face = faces[0];
    CIBFacePosition kept;
    kept = face;
    const int x0 =
        std::min({kept.topLeft.x, kept.topRight.x, kept.bottomLeft.x, kept.bottomRight.x});
    const int x1 =
        std::max({kept.topLeft.x, kept.topRight.x, kept.bottomLeft.x, kept.bottomRight.x});
    const int y0 =
        std::min({kept.topLeft.y, kept.topRight.y, kept.bottomLeft.y, kept.bottomRight.y});
    const int y1 =
        std::max({kept.topLeft.y, kept.topRight.y, kept.bottomLeft.y, kept.bottomRight.y});
    std::printf("face %d..%d x %d..%d, score %d\n", x0, x1, y0, y1, kept.score);
    Check(x0 >= 0 && x1 <= width && y0 >= 0 && y1 <= height && x1 - x0 > 10 && y1 - y0 > 10,
          "the face lies inside the photo");

    CIBImageRAW8_0 before(CIBImageBase::CS_SRGB);
    before.Create(w, h);
    Check(cib.Exec(param, before), "preview without corrections");

    Check(CIB_ManualSmartSkinOn(&param, &kept, 10), "CIB_ManualSmartSkinOn");
    CIBImageRAW8_0 after(CIBImageBase::CS_SRGB);
    after.Create(w, h);
    Check(cib.Exec(param, after), "preview with the skin smoothing");

    // The smoothing works inside a square about the face's centre that reaches the face's
    // longer side each way; everything beyond it keeps its samples up to one level.
    const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const int reach = std::max(x1 - x0, y1 - y0) + 2;
    int largest = 0;
    long changed = 0;
    Compare(
        before, after, [&](int x, int y) { return x >= x0 && x < x1 && y >= y0 && y < y1; },
        largest, changed);
    const long area = static_cast<long>(x1 - x0) * (y1 - y0);
    std::printf("face: %ld of %ld pixels changed, by up to %d\n", changed, area, largest);
    Check(changed * 10 >= area && largest > 1, "the face changed");
    Compare(
        before, after,
        [&](int x, int y) { return std::abs(x - cx) > reach || std::abs(y - cy) > reach; }, largest,
        changed);
    std::printf("rest: %ld pixels changed, by up to %d\n", changed, largest);
    Check(largest <= 1, "the rest stayed within one level");

    // The same preview in 16-bit samples (0..65535) agrees with the 8-bit one.
    CIBImageRAW8_8 deep(CIBImageBase::CS_SRGB);
    deep.Create(w, h);
    Check(cib.ExecNoEntry(param, deep), "16-bit preview");
    int apart = 0;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 3 * w; ++i)
            apart = std::max(apart, std::abs(deep.RowPtr(y)[i] / 257 - after.RowPtr(y)[i]));
    Check(apart <= 1, "16-bit and 8-bit previews agree");

    CIB_ParamExit(param.handle);
    param.handle = nullptr;
    termSDK();
    std::printf("%d failures\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
