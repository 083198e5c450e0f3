#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CIB.h"
#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "CIBStageOperations.h"
#include "Function/Sensing/IBFaceDetector.h"

// Puts an operation table in use for one scope.
struct IBScopedOperations {
    explicit IBScopedOperations(const CIBStageOperations& table) {
        CIBStageOperations::Install(&table);
    }
    ~IBScopedOperations() { CIBStageOperations::Install(nullptr); }
};

// A detector that answers scripted faces and counts its calls.
class IBScriptedDetector : public IBFaceDetector {
public:
    IBScriptedDetector() { IB_SetFaceDetector(this); }
    ~IBScriptedDetector() override { IB_SetFaceDetector(nullptr); }

    void Detect(const CIBImagesDIB8_0& /*image*/, CIBFaceAttributeArray& faces) override {
        ++calls;
        for (const CIBFaceAttribute& f : script) faces.InsertAt(faces.GetCount(), f);
    }

    // A face at (x, y) of the face image, size s, with a score on the engine's scale.
    void Add(int x, int y, int s, int score, int kind = 0) {
        CIBFaceAttribute f;
        f.topLeft = {x, y};
        f.topRight = {x + s, y};
        f.bottomLeft = {x, y + s};
        f.bottomRight = {x + s, y + s};
        f.firstEye = {x + s / 4, y + s / 3};
        f.secondEye = {x + 3 * s / 4, y + s / 3};
        f.mouth = {x + s / 2, y + 3 * s / 4};
        // The detector's raw scale: the bridge maps 607.84 raw to the threshold 30.
        f.score = static_cast<int32_t>(score * 607.843137254902 / 30.0 + 0.5);
        f.kind = kind;
        f.eyeDistance2 = s;
        f.faceCenter = {x + s / 2, y + s / 2};
        script.push_back(f);
    }

    std::vector<CIBFaceAttribute> script;
    int calls = 0;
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
