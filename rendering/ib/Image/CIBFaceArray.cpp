// Faces, detected or given by the user.
#include "Image/CIBFaceArray.h"

// Stops at the first face that fails, so one bad entry rejects the whole list; the null last
// argument leaves the faces unchanged.
bool IBFaceArray_IsValidFacePositions(const CIBFaceArray* faces, int width, int height) {
    if (faces->GetCount() <= 0) {
        return false;
    }
    for (int i = 0; i < faces->GetCount(); ++i) {
        const CIBFacePosition* face = faces->GetAt(i);
        if (face == nullptr || !IBQuadrangle_IsValid(face, width, height, nullptr)) {
            return false;
        }
    }
    return true;
}
