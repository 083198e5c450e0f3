// Helpers of the pipeline tests: operation tables put in use for one scope.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CIB.h"
#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "CIBStageOperations.h"
#include "Function/Sensing/FaceDetectScoreTh.h"
#include "Function/Sensing/IBFaceDetector.h"

// Puts an operation table in use for one scope.
struct IBScopedOperations {
    explicit IBScopedOperations(const CIBStageOperations& table) {
        CIBStageOperations::Install(&table);
    }
    ~IBScopedOperations() { CIBStageOperations::Install(nullptr); }
};

// A face-detection framework that answers scripted face records and notes its calls.
class IBScriptedDetector : public IBFaceDetector {
public:
    IBScriptedDetector() { IB_SetFaceDetector(this); }
    ~IBScriptedDetector() override { IB_SetFaceDetector(nullptr); }

    void FdInitOption(FD_OPTION* option) override {
        ++initCalls;
        std::memcpy(option, &initOption, sizeof(FD_OPTION));
    }
    int32_t FdFaceDetection(const FD_IMAGE* image, const FD_OPTION* option,
                            FD_DETECTRESULT** result) override {
        ++calls;
        if (onDetect) onDetect();
        lastImage = *image;
        lastOption = *option;
        *result = nullptr;
        if (answer < 0) {
            *result = &failureResult;  // must not be freed
            return answer;
        }
        const int32_t n = static_cast<int32_t>(script.size());
        auto* r = static_cast<FD_DETECTRESULT*>(std::malloc(FD_DetectResultSize(n)));
        r->count = n;
        for (int32_t i = 0; i < n; ++i) *FD_FaceInfoAt(r, i) = script[static_cast<size_t>(i)];
        *result = r;
        ++outstanding;
        return n;
    }
    void FdFreeDetectResult(FD_DETECTRESULT** result) override {
        ++frees;
        if (*result == &failureResult) ADD_FAILURE() << "a failure's result was freed";
        if (*result != nullptr && *result != &failureResult) {
            std::free(*result);
            --outstanding;
        }
        *result = nullptr;
    }

    // The raw score whose face the bridge scores `score` on the engine's scale at the current
    // FID_FaceDetectScoreTh.
    static int32_t RawFor(int score) {
        for (int32_t raw = 0; raw <= 255; ++raw) {
            const uint32_t record = (static_cast<uint32_t>(raw) * 16448250u + 2097152u) >> 22;
            const double v = record * (FID_FaceDetectScoreTh / 607.843137254902);
            if (static_cast<int>(v >= 0.5 ? v + 0.5 : v - 0.5) == score) return raw;
        }
        ADD_FAILURE() << "no raw score gives " << score;
        return 0;
    }

    // A four-point group of one point: its centre is that point.
    static void Point(FD_POS group[4], int x, int y) {
        for (int i = 0; i < 4; ++i) group[i] = {x, y};
    }

    // A face at (x, y) of the face image, size s, with a score on the engine's scale.
    void Add(int x, int y, int s, int score, int kind = 0) {
        FD_FACEINFO f{};
        f.outline[0] = {x, y};
        f.outline[1] = {x, y + s};
        f.outline[2] = {x + s, y + s};
        f.outline[3] = {x + s, y};
        Point(f.all, x + s / 2, y + s / 2);
        Point(f.firstEye, x + s / 4, y + s / 3);
        Point(f.secondEye, x + 3 * s / 4, y + s / 3);
        Point(f.mouth, x + s / 2, y + 3 * s / 4);
        f.kind = kind;
        f.value = 1000;
        f.rawScore = RawFor(score);
        script.push_back(f);
    }

    std::vector<FD_FACEINFO> script;
    // What FdFaceDetection answers: negative for a failure, else the script.
    int32_t answer = 0;
    // Runs first in every detection (a test throws from it).
    std::function<void()> onDetect;
    FD_OPTION initOption{};
    FD_IMAGE lastImage{};
    FD_OPTION lastOption{};
    FD_DETECTRESULT failureResult{-1};
    int calls = 0;
    int initCalls = 0;
    int frees = 0;
    int outstanding = 0;
};

// A 24-bit R,G,B source in which every pixel is different: the pixel's index in R, G, B.
inline void IBMakeUniqueSource(CIBImageRAW8_0& src, int w, int h) {
    src.SetColorSpace(CIBImageBase::CS_SRGB);
    src.Create(w, h);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = src.RowPtr(y);
        for (int x = 0; x < w; ++x) {
            const uint32_t i = static_cast<uint32_t>(y) * static_cast<uint32_t>(w) + x;
            row[3 * x] = static_cast<uint8_t>(i >> 16);
            row[3 * x + 1] = static_cast<uint8_t>(i >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(i);
        }
    }
}

// A job entry with its level, position corners and data words.
inline CIBParamJobInfo IBEntry(int job, int level, std::vector<int> data = {},
                               CIBQuadrangle position = {}) {
    CIBParamJobInfo e;
    e.jobId = job;
    e.level = level;
    e.position = position;
    for (size_t i = 0; i < data.size() && i < CIBParamJobInfo::kDataWords; ++i) {
        e.data[i] = data[i];
    }
    return e;
}

inline CIBQuadrangle IBRectPosition(int x1, int y1, int x2, int y2) {
    CIBQuadrangle q;
    q.topLeft = {x1, y1};
    q.topRight = {x2, y1};
    q.bottomLeft = {x1, y2};
    q.bottomRight = {x2, y2};
    return q;
}

// One loaded photo: a handle with its block, a processing object with the source set, and an
// output buffer of the working size in the source's layout.
struct IBPhoto {
    IBPhoto(int w, int h, int shortSize) {
        param.handle = CIB_ParamInit(&param);
        IBMakeUniqueSource(source, w, h);
        cib.Init();
        cib.SetCIBShortSize(shortSize);
        EXPECT_TRUE(cib.SetImage(param, source)) << cib.GetErrorCode();
        int ow = 0, oh = 0;
        cib.GetOutputImageSize(ow, oh);
        output.SetColorSpace(CIBImageBase::CS_SRGB);
        output.Create(ow, oh);
    }

    CIBParamPrv& prv() { return *param.handle; }
    void Queue(const CIBParamJobInfo& e) { ASSERT_TRUE(prv().JobNewEntry(e)); }
    bool Exec() { return cib.Exec(param, output); }
    std::vector<uint8_t> Pixels() const { return Bytes(output); }

    static std::vector<uint8_t> Bytes(const CIBImageRAW8_0& image) {
        const auto* p = static_cast<const uint8_t*>(image.GetImagePtr());
        return {p, p + static_cast<size_t>(image.GetImageBufSize())};
    }

    CIBParam param;
    CIBImageRAW8_0 source;
    CIB cib;
    CIBImageRAW8_0 output;
};
