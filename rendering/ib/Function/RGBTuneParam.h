// The 23 values of the RGB fine tune, in the order of the job's data words.
#pragma once

#include <cstdint>

// The 23 values of the RGB fine tune, in the order of the job's data words. Index 0 to 2 of each
// group of four is R, G, B and index 3 all channels; balance has R, G, B only.
struct RGBTuneParam {
    int32_t brightness[4];
    int32_t contrast[4];
    int32_t white[4];
    int32_t middle[4];
    int32_t black[4];
    int32_t balance[3];
};
static_assert(sizeof(RGBTuneParam) == 23 * sizeof(int32_t));
