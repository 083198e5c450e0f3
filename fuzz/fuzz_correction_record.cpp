// Arbitrary bytes as a stored correction record, restored into a photo's block. A stored record
// is far longer than the inputs a fuzzer grows, so an input describes one as changes to a
// valid record:
//   byte 0        bits 0-1: the layout (100, 200, 300, 400); bit 2: cut the last byte off;
//                 bit 3: add a byte
//   bytes 1-12    the version words the record reports
//   then patches  32-bit little-endian offset (taken modulo the record's length), 16-bit
//                 length, that many bytes written over the record there
// A refused record must leave the block exactly as it was; a restored one must stand being
// written, moved and rescaled again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "CIBCorrectionParamProducer.h"
#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "CIBTransPosition.h"
#include "Image/CIBException.h"

namespace {

constexpr int64_t kVersionBytes = 12;

struct Handle {
    Handle() { param.handle = CIB_ParamInit(&param); }
    CIBParam param;
};

// A block with job histories, detections and a table, so that the patches land on real data.
void Populate(CIBParamPrv& prv) {
    for (int job : {2, 3, 4, 11, 13, 21}) {
        for (int level = 1; level <= 2; ++level) {
            CIBQuadrangle q;
            q.topLeft = {10 * job, 20};
            q.topRight = {10 * job + 50, 20};
            q.bottomLeft = {10 * job, 70};
            q.bottomRight = {10 * job + 50, 70};
            prv.JobNewEntry(job, level, q);
            prv.jobManager.reflectNewJobInfo();
        }
    }
    prv.jobManager.setJobFlag(CIBProcessFlag::JobFlgSensing, 0x49);
    CIBFacePosition face;
    face.topLeft = {5, 5};
    face.bottomRight = {40, 40};
    prv.faces.InsertAt(0, face);
    prv.faceKinds.Add(1);
    prv.setAsideFaces.InsertAt(0, face);
    prv.setAsideKinds.Add(8);
    prv.redEyeRects.InsertAt(0, CIBRect{1, 2, 3, 4});
    prv.redEyeCount = 1;
    prv.lutA.SetStraightTable();
    prv.lutA.SetFilled(true);
}

// The stored bytes of the baseline record in each layout.
const std::vector<uint8_t>& Baseline(int layout) {
    static std::vector<uint8_t> images[4];
    if (images[0].empty()) {
        Handle h;
        Populate(*h.param.handle);
        auto r400 = std::make_unique<CIBCorrectionParam400>();
        CIB_GetCorrectionParam(&h.param, r400.get(), false);
        if (h.param.result != 0) std::abort();
        images[3] = IB_CorrectionParamToBytes(*r400);
        auto r300 = std::make_unique<CIBCorrectionParam300>();
        static_cast<CIBCorrectionParam300&>(*r300) = *r400;
        images[2] = IB_CorrectionParamToBytes(*r300);
        auto r200 = std::make_unique<CIBCorrectionParam200>();
        static_cast<CIBCorrectionParam200&>(*r200) = *r400;
        images[1] = IB_CorrectionParamToBytes(*r200);
        auto r100 = std::make_unique<CIBCorrectionParam100>();
        static_cast<CIBCorrectionParam100&>(*r100) = *r400;
        images[0] = IB_CorrectionParamToBytes(*r100);
    }
    return images[layout];
}

std::vector<uint8_t> Snapshot(Handle& h) {
    auto record = std::make_unique<CIBCorrectionParam400>();
    CIB_GetCorrectionParam(&h.param, record.get(), false);
    if (h.param.result != 0) std::abort();
    return IB_CorrectionParamToBytes(*record);
}

std::vector<uint8_t> Build(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image = Baseline(data[0] & 3);
    std::memcpy(image.data(), data + 1, kVersionBytes);
    size_t at = 1 + kVersionBytes;
    while (at + 6 <= size) {
        uint32_t offset = 0;
        uint16_t length = 0;
        std::memcpy(&offset, data + at, 4);
        std::memcpy(&length, data + at + 4, 2);
        at += 6;
        const size_t n = std::min<size_t>(length, size - at);
        const size_t start = offset % image.size();
        const size_t fit = std::min(n, image.size() - start);
        std::memcpy(image.data() + start, data + at, fit);
        at += n;
    }
    if ((data[0] & 4) != 0) image.pop_back();
    if ((data[0] & 8) != 0) image.push_back(0);
    return image;
}

void Exercise(Handle& h) {
    CIBParamPrv* prv = h.param.handle;
    CIBTransInfo info{4000, 3000, CIBQuadrangle(), 0.5, 300, 200};
    info.srcQuadrangle.topLeft = {20, 10};
    info.srcQuadrangle.topRight = {620, 10};
    info.srcQuadrangle.bottomLeft = {20, 410};
    info.srcQuadrangle.bottomRight = {620, 410};
    if (!CIB_TransPosition(&h.param, info)) std::abort();
    prv->positionTransducer.setSrcImageSize(4000, 3000);
    prv->positionTransducer.resizeSrcImageSize(prv, 2000, 1500);
    Snapshot(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + kVersionBytes) return 0;
    const std::vector<uint8_t> image = Build(data, size);
    Handle h;
    if (h.param.handle == nullptr) std::abort();
    // Every input starts from a new block, so what it holds is written once.
    static const std::vector<uint8_t> before = Snapshot(h);
    try {
        IB_SetCorrectionParamFromBytes(h.param.handle, image.data(),
                                       static_cast<int64_t>(image.size()));
    } catch (const CIBException& e) {
        const int code = e.getIBResult();
        // Only a refusal is expected, and it changes nothing.
        if ((code != 3 && code != 7) || Snapshot(h) != before) std::abort();
        return 0;
    }
    Exercise(h);
    return 0;
}
