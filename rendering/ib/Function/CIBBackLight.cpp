#include "Function/CIBBackLight.h"

#include <algorithm>

#include "Function/IBPassThrough.h"

void CIBBackLight::CIBGetAverageLuminance(CIBImageRAW8_8* image, CIBFaceArray* /*faces*/,
                                          int& average, int& faceAverage) {
    if (image == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    // Nothing measured yet: the outputs a failed measurement leaves.
    average = -1;
    faceAverage = -1;
}

void CIBBackLight::CIBGetAverageLuminance(CIBImageRAW8_8* image, CIBFacePosition* region,
                                          int& average, int& regionAverage) {
    if (image == nullptr || region == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const CIBPoint* p[] = {&region->topLeft, &region->topRight, &region->bottomLeft,
                           &region->bottomRight};
    int minX = p[0]->x, maxX = p[0]->x, minY = p[0]->y, maxY = p[0]->y;
    for (const CIBPoint* q : p) {
        minX = std::min(minX, q->x);
        maxX = std::max(maxX, q->x);
        minY = std::min(minY, q->y);
        maxY = std::max(maxY, q->y);
    }
    if (maxX - minX <= 1 || maxY - minY <= 1) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    average = -1;
    regionAverage = -1;
}

void CIBBackLight::CIBMakeBLCGammaCurve(int /*average*/, int /*faceAverage*/,
                                        CIBArray<unsigned short, 256>* curve, int level) {
    IB_RequireLevel(level, 1, 10);
    if (curve == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
}

void CIBBackLight::CIBCorrectBackLight(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                       CIBArray<unsigned short, 256>* /*curve*/) {
    IB_RequireImages(src, dst);
    IB_PassThrough(src, dst);
}
