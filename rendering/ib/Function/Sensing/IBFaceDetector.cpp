#include "Function/Sensing/IBFaceDetector.h"

namespace {

class IBNoFaceDetector final : public IBFaceDetector {
public:
    void Detect(const CIBImagesDIB8_0& /*image*/, CIBFaceAttributeArray& /*faces*/) override {}
};

IBNoFaceDetector g_noFaceDetector;
IBFaceDetector* g_detector = &g_noFaceDetector;

}  // namespace

IBFaceDetector& IB_GetFaceDetector() {
    return *g_detector;
}

void IB_SetFaceDetector(IBFaceDetector* detector) {
    g_detector = detector != nullptr ? detector : &g_noFaceDetector;
}
