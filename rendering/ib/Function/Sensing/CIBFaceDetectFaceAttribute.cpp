#include "Function/Sensing/CIBFaceDetectFaceAttribute.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Function/Sensing/FaceDetectScoreTh.h"
#include "Function/Sensing/IBFaceDetector.h"

namespace {

constexpr double kRawScoreScale = 607.843137254902;

}  // namespace

bool CIBFaceDetectFaceAttribute::setZOMOption(CIBImagesDIB8_0* image, const char* mode) {
    static constexpr const char* kModes[] = {"normalMode", "speedMode", "fullSpeedMode"};
    if (image == nullptr || mode == nullptr) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (std::strcmp(mode, kModes[i]) == 0) {
            this->mode = static_cast<Mode>(i);
            imageWidth = image->GetWidth();
            imageHeight = image->GetHeight();
            return true;
        }
    }
    return false;
}

void CIBFaceDetectFaceAttribute::ZOM_detectFace(CIBImagesDIB8_0* image,
                                                CIBFaceAttributeArray* faces) {
    if (image == nullptr || faces == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    CIBFaceAttributeArray found;
    try {
        IB_GetFaceDetector().Detect(*image, found);
    } catch (const CIBException& e) {
        if (e.getCode() == CIBException::IBEX_NOT_COMPUTABLE) {
            return;
        }
        throw;
    } catch (...) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
    const double scale = FID_FaceDetectScoreTh / kRawScoreScale;
    std::vector<CIBFaceAttribute> sorted;
    sorted.reserve(static_cast<size_t>(found.GetCount()));
    for (int i = 0; i < found.GetCount(); ++i) {
        CIBFaceAttribute face = found.ElementAt(i);
        face.score = static_cast<int32_t>(std::round(face.score * scale));
        face.attrFirst = face.attrSecond = face.attrThird = -1;
        sorted.push_back(face);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CIBFaceAttribute& a, const CIBFaceAttribute& b) {
                         if (a.score != b.score) return a.score > b.score;
                         if (a.eyeDistance2 != b.eyeDistance2) {
                             return a.eyeDistance2 > b.eyeDistance2;
                         }
                         if (a.faceCenter.x != b.faceCenter.x) {
                             return a.faceCenter.x < b.faceCenter.x;
                         }
                         return a.faceCenter.y < b.faceCenter.y;
                     });
    for (const CIBFaceAttribute& face : sorted) {
        faces->InsertAt(faces->GetCount(), face);
    }
}
