#pragma once

#include "Image/CIBImageClasses.h"

template <typename T, int GrowBy>
class CIBArray;

// Tone adjustments: the contrast and brightness curve, shade-off, sharpness and ground-colour
// removal.
class CIBAdjustImage {
public:
    using Progress = bool (*)(int, void*);

    // Levels -100 to 100, else code 3.
    static void MakeLookUpTable(int contrast, int brightness, CIBArray<unsigned short, 256>& curve);
    static void AdjustImage(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                            const CIBArray<unsigned short, 256>& curve);
    // Level 1 to 10, else code 3. A progress callback, when given, hears the rows done in
    // percent; a false answer cancels (code 16) and the image passes through.
    static void ShadeOff(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level, Progress progress,
                         void* context);
    static void Sharpness(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level, Progress progress,
                          void* context);
    // Level 1 to 10, else code 3.
    static void RemoveGroundwork(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level);
};
