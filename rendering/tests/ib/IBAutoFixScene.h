// Scenes and table sets that drive the automatic fix's parameter making in tests.
#pragma once

#include <cstring>

#include "CIBParamPrv.h"
#include "Function/AutoRevivo/IICC_ATC.h"

// Scenes and table sets that the automatic fix's tests and benchmark drive the parameter making
// with.

// A photo analysis that the flow can use: whole-image levels 40..200, portrait parts with
// their bright levels at 200, one face of the given luminance (none when 0).
inline void IBAutoFixAnalysis(CIBParamPrv& prv, int scene, int faceY) {
    std::memset(&prv.analysisInfo, 0, sizeof(prv.analysisInfo));
    std::memset(&prv.outputInfo, 0, sizeof(prv.outputInfo));
    prv.boundColorSpace = 0;
    prv.lutA.SetColorSpace(0);
    prv.lutB.SetColorSpace(0);
    prv.outputInfo.valid = 1;
    prv.outputInfo.sceneId = scene;
    prv.sceneId = scene;
    prv.outputInfo.representativeY = 120;
    _ANALYSIS_INFO& an = prv.analysisInfo;
    an.whole.channel[_ANALYSIS_BLOCK::kY].max = 200;
    an.whole.channel[_ANALYSIS_BLOCK::kY].min = 40;
    an.whole.darkLevel = 40;
    for (auto& row : an.part) {
        for (auto& p : row) p.brightLevel = 200;
    }
    for (int i = 40; i <= 200; ++i) an.level[i].count = 100;
    if (faceY > 0) {
        an.faceCount = 1;
        an.faceSize = 20;
        an.face[0].yMean = faceY;
        an.face[0].cbMean = -10;
        an.face[0].crMean = 15;
        prv.outputInfo.faceCount = 1;
    }
    prv.colorTemperature = 10000;
    prv.exifExposureMode = 0;
    prv.exifWhiteBalance = 0;
    prv.exifFlashFired = 0;
    prv.exifExposureTime = 0;
    prv.lseReliability = 100;
}

// A table set that answers the same table for every scene, flash and variant.
inline IICC_ATCTableSet IBAtcSetOf(const unsigned char* t) {
    IICC_ATCTableSet s{};
    for (auto& v : s.table) {
        for (auto& f : v) {
            for (auto& p : f) p = t;
        }
    }
    return s;
}
