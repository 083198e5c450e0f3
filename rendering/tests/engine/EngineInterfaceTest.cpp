// Tests of the engine's exported interface, linked through the shared library as a host links it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "CIB.h"
#include "CIBCorrectionParam.h"
#include "CIBCorrectionParamProducer.h"
#include "CIBJobCalls.h"
#include "CIBParam.h"
#include "FaceDetectScoreTh.h"
#include "RVVFaceDetectScoreTh.h"
#include "ib/IBTestPhoto.h"

// This program links libplsdkrendering.so and nothing of the engine's static library, so every
// engine call below must be exported by the shared library (a missing one fails the link).
namespace {

constexpr int kSepiaJob = 21;
constexpr int kSepiaLevel = 2;
constexpr int kShortSide = 200;

std::vector<uint8_t> Bytes(const CIBImageRAW8_0& image) {
    const auto* p = static_cast<const uint8_t*>(image.GetImagePtr());
    return {p, p + static_cast<size_t>(image.GetImageBufSize())};
}

TEST(EngineInterface, OnePhotoThroughTheExportedCalls) {
    IBTestPhoto photo;
    ASSERT_TRUE(photo.Load("coffee.png"));

    int major = -1, minor = -1, revision = -1;
    CIB_GetVersion(major, minor, revision);
    EXPECT_GE(major, 0);
    EXPECT_EQ(FID_FaceDetectScoreTh, 30);
    EXPECT_EQ(RVV_FaceDetectScoreTh, 30);

    CIBParam param;
    param.handle = CIB_ParamInit(&param);
    ASSERT_NE(param.handle, nullptr);
    ASSERT_EQ(param.result, 0);

    CIBImageRAW8_0 source(CIBImageBase::CS_SRGB);
    source.Create(photo.width, photo.height);
    for (int y = 0; y < photo.height; ++y)
        std::memcpy(source.RowPtr(y), &photo.rgb[static_cast<size_t>(y) * photo.width * 3],
                    static_cast<size_t>(photo.width) * 3);

    CIB cib;
    ASSERT_TRUE(cib.Init());
    cib.SetCIBShortSize(kShortSide);
    ASSERT_TRUE(cib.SetImage(param, source)) << cib.GetErrorCode();
    int width = 0, height = 0;
    cib.GetOutputImageSize(width, height);
    ASSERT_EQ(std::min(width, height), kShortSide);

    // The untouched preview first, then the same with a sepia toning queued.
    CIBImageRAW8_0 plain(CIBImageBase::CS_SRGB);
    plain.Create(width, height);
    ASSERT_TRUE(cib.Exec(param, plain)) << cib.GetErrorCode();

    ASSERT_TRUE(CIB_SepiaTransOn(&param, kSepiaLevel));
    CIBImageRAW8_0 toned(CIBImageBase::CS_SRGB);
    toned.Create(width, height);
    ASSERT_TRUE(cib.Exec(param, toned)) << cib.GetErrorCode();
    EXPECT_EQ(param.result, 0);
    EXPECT_NE(Bytes(plain), Bytes(toned));

    int level = -1;
    stFuncCurrentInfo info{};
    CIB_SepiaTransStatus(&param, level, info);
    EXPECT_EQ(level, kSepiaLevel);
    EXPECT_TRUE(info.enabled);

    // The committed sepia entry appears in the correction record.
    auto record = std::make_unique<CIBCorrectionParam400>();
    CIB_GetCorrectionParam(&param, record.get(), false);
    EXPECT_EQ(param.result, 0);
    const auto& fields = record->param100;
    ASSERT_GT(fields.jobCount, 0);
    ASSERT_LE(fields.jobCount, CIBCorrectionParamFields100::kJobs);
    bool found = false;
    for (int i = 0; i < fields.jobCount; ++i)
        found = found || (fields.jobs[i].jobId == kSepiaJob && fields.jobs[i].level == kSepiaLevel);
    EXPECT_TRUE(found);

    CIB_ParamExit(param.handle);
    param.handle = nullptr;
}

}  // namespace
