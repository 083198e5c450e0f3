// Tone adjustments: contrast and brightness, shade-off, sharpness, ground-colour removal.
#pragma once

#include "Image/CIBImageClasses.h"

template <typename T, int GrowBy>
class CIBArray;

// Tone adjustments: the contrast and brightness curve, shade-off, sharpness and ground-colour
// removal.
class CIBAdjustImage {
public:
    using Progress = bool (*)(int, void*);

    // Levels -100 to 100, else code 3. Rebuilds the curve with 65536 entries (index = an 8.8
    // sample) pivoting the contrast around 128.0.
    static void MakeLookUpTable(int contrast, int brightness, CIBArray<unsigned short, 256>& curve);
    // dst sample = curve[src sample]; a curve of fewer than 65536 entries is code 3.
    static void AdjustImage(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                            const CIBArray<unsigned short, 256>& curve);
    // Level 1 to 10, else code 3. A progress callback, when given, hears the rows done in
    // percent; a false answer cancels (code 16) and the image passes through. Shade-off writes
    // the local mean, sharpness 2 x pixel - local mean.
    static void ShadeOff(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level, Progress progress,
                         void* context);
    static void Sharpness(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level, Progress progress,
                          void* context);
    // Level 1 to 10, else code 3.
    static void RemoveGroundwork(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level);

    // Half the side of the local-mean window for an image of width x height at a level: at
    // least the level, at most 90 unless the level is larger.
    static int WindowRadius(int width, int height, int level);
};
