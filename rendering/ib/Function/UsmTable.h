// The unsharp mask of the face sharpness.
#pragma once

#include <cstdint>

// The unsharp mask of the face sharpness: an 8-bit weight mask (engine allocator memory, owned
// by whoever holds the table), where it sits in the image, and how strongly it sharpens.
struct UsmTable {
    uint8_t* mask;
    int32_t size;      // mask bytes in use
    int32_t capacity;  // mask bytes allocated
    int32_t width;
    int32_t height;
    double amount;
    int32_t x;  // image column of mask column 0
    int32_t y;  // image row of mask row 0
    bool usable;
    int32_t radius;
};
