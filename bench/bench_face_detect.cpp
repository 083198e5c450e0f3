// Face detection through the engine's bridge and the platform's dlib framework (descriptor read
// into dlib's image, detection, 68 landmarks per face, records, conversion and sort) beside
// dlib's frontal face detector alone on the same pixels already in dlib's image type. Both run
// on the 640-pixel face images the sensing stage makes: astronaut.png (640 x 640) and
// coffee.png (960 x 640).
#include <benchmark/benchmark.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchRatio.h"
#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "Function/Sensing/CIBFaceDetectFaceAttribute.h"
#include "IBSetImageMain.h"
#include "wrapper/codecs/PLImageDecoder.h"
#include "wrapper/face/PLFaceDetector.h"

namespace {

using pelor::sdk::rendering::OCWrapper::PLFaceDetector;

// The sensing stage's face image of a test photo, as the bottom-up B,G,R image it hands to the
// bridge.
struct FaceImage {
    explicit FaceImage(const char* name) {
        const std::string path = std::string(PLSDK_BENCH_PHOTOS) + "/" + name;
        auto decoder = pelor::sdk::rendering::OCWrapper::PLOpenImageDecoder(path);
        if (!decoder) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            std::exit(1);
        }
        CIBImagesRAW8_0 source;
        source.Create(static_cast<int>(decoder->Header().width),
                      static_cast<int>(decoder->Header().height));
        for (int y = 0; y < source.GetHeight(); ++y) decoder->ReadRow(source.RowPtr(y));
        CIBParam param;
        param.handle = CIB_ParamInit(&param);
        CIBParamPrvImage images;
        CIB_MakeSencingImage(source, images, param);
        images.faceImage.CopyTo(&dib);
        picture.set_size(images.faceImage.GetHeight(), images.faceImage.GetWidth());
        for (long y = 0; y < picture.nr(); ++y) {
            const uint8_t* p = images.faceImage.RowPtr(static_cast<int>(y));
            for (long x = 0; x < picture.nc(); ++x, p += 3) {
                picture[y][x] = dlib::rgb_pixel(p[0], p[1], p[2]);
            }
        }
    }
    CIBImagesDIB8_0 dib;
    dlib::array2d<dlib::rgb_pixel> picture;
};

const FaceImage& Astronaut() {
    static const FaceImage image("astronaut.png");
    return image;
}
const FaceImage& Coffee() {
    static const FaceImage image("coffee.png");
    return image;
}

void Bridge(benchmark::State& state, const FaceImage& image) {
    static PLFaceDetector framework(PLFaceDetector::kDefaultModelPath);
    IB_SetFaceDetector(&framework);
    CIBImagesDIB8_0& dib = const_cast<CIBImagesDIB8_0&>(image.dib);
    // The first detection builds the detector and reads the model.
    {
        CIBFaceDetectFaceAttribute bridge;
        bridge.setZOMOption(&dib, "normalMode");
        CIBFaceAttributeArray faces;
        bridge.ZOM_detectFace(&dib, &faces);
    }
    for (auto _ : state) {
        CIBFaceDetectFaceAttribute bridge;
        bridge.setZOMOption(&dib, "normalMode");
        CIBFaceAttributeArray faces;
        bridge.ZOM_detectFace(&dib, &faces);
        benchmark::DoNotOptimize(faces.GetCount());
    }
    IB_SetFaceDetector(nullptr);
}

void DlibAlone(benchmark::State& state, const FaceImage& image) {
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    for (auto _ : state) {
        std::vector<dlib::rectangle> faces = detector(image.picture);
        benchmark::DoNotOptimize(faces.data());
    }
}

void BM_FaceDetectAstronaut_Ours(benchmark::State& s) {
    Bridge(s, Astronaut());
}
void BM_FaceDetectAstronaut_Dlib(benchmark::State& s) {
    DlibAlone(s, Astronaut());
}
void BM_FaceDetectCoffee_Ours(benchmark::State& s) {
    Bridge(s, Coffee());
}
void BM_FaceDetectCoffee_Dlib(benchmark::State& s) {
    DlibAlone(s, Coffee());
}

BENCHMARK(BM_FaceDetectAstronaut_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaceDetectAstronaut_Dlib)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaceDetectCoffee_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaceDetectCoffee_Dlib)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(
        argc, argv,
        {{"face_detect_astronaut_640", "BM_FaceDetectAstronaut_Ours",
          "BM_FaceDetectAstronaut_Dlib"},
         {"face_detect_coffee_960x640", "BM_FaceDetectCoffee_Ours", "BM_FaceDetectCoffee_Dlib"}});
}
