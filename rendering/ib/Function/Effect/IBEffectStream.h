// The effect toolkit's two-pass resize of a working image, row by row.
#pragma once

#include <cstdint>
#include <functional>

#include "Image/CIBImageClasses.h"

// The effect toolkit's two-pass resize of a working image, row by row, for effects that finish
// each output row at once instead of keeping a whole enlarged image.

// True when the two-pass resize of a fromWidth x fromHeight image to width x height interpolates
// on both axes (no side smaller, the height larger) and so can be streamed.
bool IB_StreamsEnlargement(int fromWidth, int fromHeight, int width, int height);

// The rows of CIBEffectTool::ResizeFast(src, _, width, height) in order: `row`(y, samples) for y
// = 0 .. height - 1, the samples in a buffer that the next row reuses. Only where
// IB_StreamsEnlargement holds for src's size, else code 3.
void IB_EnlargeRows(CIBImageRAW8_8& src, int width, int height,
                    const std::function<void(int, const uint16_t*)>& row);
