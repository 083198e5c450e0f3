// Three colour values of the light-source estimation.
#pragma once

#include <cstdint>

// Three colour values of the light-source estimation (per face, per image block, or one of its
// averages).
struct LSEColorRecord {
    int32_t value[3];
};
