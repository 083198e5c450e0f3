// The collage layout engine.
#pragma once

#include <cstdint>

// The collage layout engine: lays out up to 8 or 20 photos on one print as a mosaic of
// rectangles sized to each photo's proportions, fitted to the print, centred, snapped to a grid
// of 8 units and inset by 4 units on every side.
//
// Free functions over file-static state: one collage per process, no allocation, no locks.
// Callers use it from one thread at a time. The order of use is SetCollageType,
// InitializeCollagePrint, optionally GetImageNumOnOnePrint, one AddCollageImage per photo,
// CalculateCollageLayoutWithCheckResult, then one GetCollageLayout per photo. Repeated
// calculations walk through rotating state (start photo, order, sides), so each call gives
// another layout.
namespace pelor::ubodatamanager {

// 0: 8 images per print; 1: 20 images per print.
using COLLAGE_TYPE_N = std::uint32_t;
// 0 left, 1 top, 2 right, 3 bottom: the side of the bounding box where the next strip goes.
using PUT_DIRECTION_N = std::uint32_t;
// 1: a portrait photo first; 2: a landscape photo first; anything else: the first free photo.
using SEARCH_IMAGE_PRIORITY_N = std::uint32_t;

// One photo; width and height already swapped for orientations 6 and 8.
struct IMAGE_INFO_T {
    std::uint32_t id;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t orientation;
};

// One placed photo. The last field is the Exif orientation while laying out and the rotation in
// degrees after the final pass.
struct IMAGE_LAYOUT_T {
    std::uint32_t id;
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
    std::uint32_t orientation;
};

// The bounding box of the photos placed so far.
struct IMAGE_AREA_T {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

struct IMAGE_SIZE_T {
    std::uint32_t width;
    std::uint32_t height;
};

// 0 selects 8 images per print, 1 selects 20; answers 1 for any other value (state unchanged).
int SetCollageType(COLLAGE_TYPE_N type);

// Starts a new print: photos forgotten, best score cleared, acceptance threshold 80. The layout
// frame is the print less 200 units on each axis, turned when its long side does not follow the
// landscape flag. Answers 1, changing nothing, when both sides are below 300 or when either
// side is 200 or less (no frame left to lay out in).
int InitializeCollagePrint(bool landscape, std::uint32_t printWidth, std::uint32_t printHeight);

// Shares count photos among as few prints as the collage type allows, dealt in rotation. Answers
// the table of photos per print (its first *prints entries are meaningful), or null with *prints
// = -1 for a count outside 1..999 or before a collage type is set.
const std::uint8_t* GetImageNumOnOnePrint(int count, int* prints);

// Adds a photo to the print; answers 1 when the print is full, the id is already there, a side
// lies outside 64..10000 or the proportions exceed 3:1.
int AddCollageImage(std::uint32_t id, std::uint32_t width, std::uint32_t height,
                    std::uint32_t orientation);

// Lays out the added photos: up to 25 attempts, the first whose layout passes the checks wins,
// otherwise the best one found. Answers 1 when no photo was added, no print was set up or the
// retry count is above 14. Only the retry count is used; a higher count lowers the coverage the
// layout must reach.
int CalculateCollageLayoutWithCheckResult(std::uint32_t retryCount, std::uint32_t pageIndex,
                                          std::uint32_t twentyLayout, bool landscape);

// The rectangle and rotation (degrees) of one photo of the layout the last calculation ended
// with; answers 1 before a calculation and for an id that layout does not hold (never added,
// added after it, or missing from an earlier call's layout that the calculation kept).
int GetCollageLayout(std::uint32_t id, int* x, int* y, std::uint32_t* width, std::uint32_t* height,
                     std::uint32_t* rotation);

// Has no effect.
void ResetCollageCounter();

namespace collage_detail {

// Puts all of the engine's state back to its state at process start (tests only).
void ResetCollageStateForTesting();

// The order of one attempt: n positions from start, ascending or descending with wrap-around,
// then twice rearranged as the entries at even positions followed by those at odd positions.
// Writes n entries (n at most 20).
void MakeCollageOrder(std::uint32_t n, std::uint32_t start, bool ascending,
                      std::uint32_t* sequence);

}  // namespace collage_detail

}  // namespace pelor::ubodatamanager
