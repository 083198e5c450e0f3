// The platform's face-detection framework on real photos. Every detector instance builds dlib's
// detector and reads the 100 MB landmark model once, so the cases are few and share work.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "CIBStageMain.h"
#include "Function/Sensing/CIBFaceDetectFaceAttribute.h"
#include "IBSetImageMain.h"
#include "wrapper/codecs/PLImageDecoder.h"
#include "wrapper/face/PLFaceDetector.h"

namespace {

using pelor::sdk::rendering::OCWrapper::PLFaceDetector;
namespace fs = std::filesystem;

// The photo of the test data, decoded to an sRGB R,G,B image.
void LoadPhoto(const std::string& name, CIBImagesRAW8_0& out) {
    auto decoder = pelor::sdk::rendering::OCWrapper::PLOpenImageDecoder(
        std::string(PLSDK_TEST_DATA) + "/photos/" + name);
    ASSERT_NE(decoder, nullptr) << name;
    ASSERT_EQ(decoder->Header().layout, pelor::sdk::rendering::OCWrapper::PLPixelLayout::RGB);
    const int w = static_cast<int>(decoder->Header().width);
    const int h = static_cast<int>(decoder->Header().height);
    out.Create(w, h);
    for (int y = 0; y < h; ++y) ASSERT_TRUE(decoder->ReadRow(out.RowPtr(y)));
}

// A photo's handle with its analysis images made, as the pipeline makes them.
struct SensedPhoto {
    explicit SensedPhoto(const std::string& name) {
        param.handle = CIB_ParamInit(&param);
        LoadPhoto(name, source);
        CIB_MakeSencingImage(source, images, param);
    }
    // The sensing stage's face detection; answers the faces it keeps (source coordinates).
    CIBFaceArray& Detect() {
        CIB_SensingMain(&images, &param, 0x01);
        return param.handle->faces;
    }

    CIBParam param;
    CIBImagesRAW8_0 source;
    CIBParamPrvImage images;
};

// Installs a framework for one scope.
struct ScopedFramework {
    explicit ScopedFramework(IBFaceDetector* f) { IB_SetFaceDetector(f); }
    ~ScopedFramework() { IB_SetFaceDetector(nullptr); }
};

bool Inside(const CIBPoint& p, const CIBFacePosition& f) {
    return p.x >= f.topLeft.x && p.x < f.bottomRight.x && p.y >= f.topLeft.y &&
           p.y < f.bottomRight.y;
}

// The detector's records for a descriptor, copied out; the count is the answer.
int32_t Records(PLFaceDetector& d, const FD_IMAGE& image, std::vector<FD_FACEINFO>& out) {
    FD_OPTION option{};
    d.FdInitOption(&option);
    FD_DETECTRESULT* result = nullptr;
    const int32_t n = d.FdFaceDetection(&image, &option, &result);
    out.clear();
    if (n > 0) {
        EXPECT_EQ(result->count, n);
        for (int32_t i = 0; i < n; ++i) out.push_back(*FD_FaceInfoAt(result, i));
    }
    if (n >= 0) {
        EXPECT_NE(result, nullptr);
        d.FdFreeDetectResult(&result);
    } else {
        EXPECT_EQ(result, nullptr);
    }
    EXPECT_EQ(result, nullptr);
    return n;
}

FD_IMAGE Descriptor(const void* pixels, int w, int h, int stride, bool bottomUp, int r, int g,
                    int b) {
    FD_IMAGE d{};
    d.pixels = pixels;
    d.width = static_cast<uint16_t>(w);
    d.height = static_cast<uint16_t>(h);
    d.stride = stride;
    d.bottomUp = bottomUp ? 1 : 0;
    d.bytesPerPixel = 3;
    d.redPos = static_cast<uint8_t>(r);
    d.greenPos = static_cast<uint8_t>(g);
    d.bluePos = static_cast<uint8_t>(b);
    return d;
}

PLFaceDetector& SharedDetector() {
    static PLFaceDetector detector(PLFaceDetector::kDefaultModelPath,
                                   [](const std::string& line) { ADD_FAILURE() << line; });
    return detector;
}

TEST(PLFaceDetectorTest, ThePortraitHasOneFaceAndTheOtherPhotosNone) {
    ScopedFramework use(&SharedDetector());
    {
        SensedPhoto portrait("astronaut.png");
        ASSERT_EQ(portrait.images.faceImage.GetWidth(), 640);
        CIBFaceArray& faces = portrait.Detect();
        ASSERT_EQ(faces.GetCount(), 1);
        const CIBFacePosition& face = faces.ElementAt(0);
        EXPECT_TRUE(Inside(face.firstEye, face));
        EXPECT_TRUE(Inside(face.secondEye, face));
        EXPECT_TRUE(Inside(face.mouth, face));
        EXPECT_LT(face.firstEye.x, face.secondEye.x);
        EXPECT_GT(face.mouth.y, face.firstEye.y);
        EXPECT_GT(face.mouth.y, face.secondEye.y);
    }
    for (const char* name : {"coffee.png", "rocket.jpg"}) {
        SensedPhoto photo(name);
        EXPECT_EQ(photo.Detect().GetCount(), 0) << name;
    }
}

TEST(PLFaceDetectorTest, TopDownAndBottomUpPicturesGiveTheSameRecords) {
    PLFaceDetector& d = SharedDetector();
    CIBImagesRAW8_0 source;
    LoadPhoto("astronaut.png", source);
    // Top-down R,G,B as it is, and its bottom-up B,G,R copy with padded rows.
    const FD_IMAGE topDown = Descriptor(source.GetImagePtr(), source.GetWidth(), source.GetHeight(),
                                        source.GetStride(), false, 0, 1, 2);
    CIBImagesDIB8_0 dib;
    source.CopyTo(&dib);
    const FD_IMAGE bottomUp = Descriptor(dib.GetImagePtr(), dib.GetWidth(), dib.GetHeight(),
                                         dib.GetStride(), true, 2, 1, 0);
    // The two run at once: each detection works on a detector of its own.
    std::vector<FD_FACEINFO> a, b;
    int32_t na = 0, nb = 0;
    std::thread other([&] { nb = Records(d, bottomUp, b); });
    na = Records(d, topDown, a);
    other.join();
    ASSERT_EQ(na, 1);
    ASSERT_EQ(nb, 1);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), sizeof(FD_FACEINFO)), 0);

    const FD_FACEINFO& f = a[0];
    // The outline is the box one past its last pixel; the groups are boxes inside it.
    EXPECT_EQ(f.outline[0].x, f.outline[1].x);
    EXPECT_EQ(f.outline[1].y, f.outline[2].y);
    EXPECT_EQ(f.outline[2].x, f.outline[3].x);
    EXPECT_EQ(f.outline[3].y, f.outline[0].y);
    EXPECT_EQ(f.kind, 0);
    // A clear face: a confidence above 0.5 scores above 155.
    EXPECT_GT(f.value, 500);
    EXPECT_NEAR(f.rawScore, std::min(255.0, 155 + 100 * (f.value / 1000.0 - 0.5)), 0.6);

    // A descriptor that cannot be read fails without touching the picture.
    FD_IMAGE broken = topDown;
    broken.pixels = nullptr;
    std::vector<FD_FACEINFO> none;
    EXPECT_EQ(Records(d, broken, none), -1);
    broken = topDown;
    broken.stride = 3 * source.GetWidth() - 1;
    EXPECT_EQ(Records(d, broken, none), -1);
    broken = topDown;
    broken.bluePos = 3;
    EXPECT_EQ(Records(d, broken, none), -1);
}

// A model path that cannot be read: the failure is logged once, the photo gets no face, and the
// file is not read again even once a good model stands at the path.
struct UnreadableModel {
    const char* name;
    const char* content;  // null: no file, or the first `keep` bytes of the real model
    size_t keep;
};

class PLFaceDetectorModelTest : public ::testing::TestWithParam<UnreadableModel> {};

TEST_P(PLFaceDetectorModelTest, FailsOnceLoudlyThenQuietly) {
    const fs::path folder =
        fs::temp_directory_path() / ("plfacemodel_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path model = folder / "model.dat";
    if (GetParam().content != nullptr) {
        std::ofstream(model, std::ios::binary) << GetParam().content;
    } else if (GetParam().keep > 0) {
        std::ifstream in(PLFaceDetector::kDefaultModelPath, std::ios::binary);
        std::vector<char> head(GetParam().keep);
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(model, std::ios::binary).write(head.data(), in.gcount());
    }
    std::vector<std::string> lines;
    PLFaceDetector d(model.string(), [&](const std::string& l) { lines.push_back(l); });
    ScopedFramework use(&d);

    SensedPhoto portrait("astronaut.png");
    EXPECT_EQ(portrait.Detect().GetCount(), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "face landmark model not found or unreadable: " + model.string() +
                            " (Debian package libdlib-data)");

    fs::remove(model);
    fs::create_symlink(PLFaceDetector::kDefaultModelPath, model);
    CIBImagesRAW8_0 source;
    LoadPhoto("astronaut.png", source);
    std::vector<FD_FACEINFO> none;
    EXPECT_EQ(Records(d,
                      Descriptor(source.GetImagePtr(), source.GetWidth(), source.GetHeight(),
                                 source.GetStride(), false, 0, 1, 2),
                      none),
              -1);
    EXPECT_EQ(portrait.Detect().GetCount(), 0);
    EXPECT_EQ(lines.size(), 1u);
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Models, PLFaceDetectorModelTest,
                         ::testing::Values(UnreadableModel{"Missing", nullptr, 0},
                                           UnreadableModel{"Corrupt", "not a landmark model\n", 0},
                                           UnreadableModel{"Truncated", nullptr, 1 << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
