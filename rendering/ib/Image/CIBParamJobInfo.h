// One entry of a correction job.
#pragma once

#include <cstdint>

#include "Image/CIBGeometry.h"

// One entry of a correction job. A blank entry has job id 0, level 0, no position (every
// corner -1), all data words 0 and state flag 0. Copies are whole: all five fields.
struct CIBParamJobInfo {
    static constexpr int kDataWords = 23;

    int32_t jobId = 0;
    int32_t level = 0;
    CIBQuadrangle position;
    // Values whose meaning depends on the job; 0 where the job gives none.
    int32_t data[kDataWords] = {};
    // 0 for entries made by the job calls; non-zero marks a fixed entry.
    int32_t stateFlag = 0;
};
