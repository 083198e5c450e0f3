// The records exchanged with the outside face-detection framework.
#include "Function/Sensing/IBFaceDetector.h"

#include <cstring>

namespace {

// The engine links no detector of its own: it finds no face.
class IBNoFaceDetector final : public IBFaceDetector {
public:
    void FdInitOption(FD_OPTION* option) override {
        if (option != nullptr) std::memset(option, 0, sizeof(FD_OPTION));
    }
    int32_t FdFaceDetection(const FD_IMAGE* /*image*/, const FD_OPTION* /*option*/,
                            FD_DETECTRESULT** result) override {
        if (result != nullptr) *result = nullptr;
        return 0;
    }
    void FdFreeDetectResult(FD_DETECTRESULT** result) override {
        if (result != nullptr) *result = nullptr;
    }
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
