// The records exchanged with the outside face-detection framework.
#pragma once

#include <cstddef>
#include <cstdint>

// The records exchanged with the outside face-detection framework. The engine fills the image
// descriptor and a few option fields and reads the face records back; every other field belongs
// to the framework.

struct FD_POS {
    int32_t x;
    int32_t y;
};

// One detected face. The point groups are four points each; the engine reads the centre of the
// box they span.
struct FD_FACEINFO {
    FD_POS all[4];        // the whole face's features
    FD_POS firstEye[4];   // the eye further left in the picture
    FD_POS secondEye[4];  // the other eye
    FD_POS mouth[4];
    FD_POS outline[4];  // p0 top-left, p1 bottom-left, p2 bottom-right, p3 top-right
    uint8_t reserved[4];
    int32_t kind;      // 8 and 16 are faces the engine sets aside
    int32_t value;     // the detector's own measure of the face
    int32_t rawScore;  // 0..255
};
static_assert(sizeof(FD_FACEINFO) == 176);
static_assert(offsetof(FD_FACEINFO, all) == 0);
static_assert(offsetof(FD_FACEINFO, firstEye) == 32);
static_assert(offsetof(FD_FACEINFO, secondEye) == 64);
static_assert(offsetof(FD_FACEINFO, mouth) == 96);
static_assert(offsetof(FD_FACEINFO, outline) == 128);
static_assert(offsetof(FD_FACEINFO, reserved) == 160);
static_assert(offsetof(FD_FACEINFO, kind) == 164);
static_assert(offsetof(FD_FACEINFO, value) == 168);
static_assert(offsetof(FD_FACEINFO, rawScore) == 172);

// A detection result: the face count, then one record per face from byte 4. The framework
// allocates it with room for every face and frees it again.
struct FD_DETECTRESULT {
    int32_t count;
};
static_assert(sizeof(FD_DETECTRESULT) == 4);

// The bytes a result of n faces takes.
constexpr size_t FD_DetectResultSize(int32_t n) {
    return sizeof(FD_DETECTRESULT) + sizeof(FD_FACEINFO) * static_cast<size_t>(n < 0 ? 0 : n);
}
inline FD_FACEINFO* FD_FaceInfoAt(FD_DETECTRESULT* result, int32_t i) {
    return reinterpret_cast<FD_FACEINFO*>(reinterpret_cast<unsigned char*>(result) +
                                          sizeof(FD_DETECTRESULT)) +
           i;
}
inline const FD_FACEINFO* FD_FaceInfoAt(const FD_DETECTRESULT* result, int32_t i) {
    return FD_FaceInfoAt(const_cast<FD_DETECTRESULT*>(result), i);
}

// The picture to search: rows of `stride` bytes, `bytesPerPixel` bytes a pixel with red, green
// and blue at the given byte positions; rows are stored bottom-up when `bottomUp` is 1.
#pragma pack(push, 4)
struct FD_IMAGE {
    const void* pixels;
    uint16_t width;
    uint16_t height;
    int32_t stride;
    int32_t reserved16;
    uint8_t reserved20[2];
    uint8_t bottomUp;
    uint8_t reserved23;
    uint8_t bytesPerPixel;
    uint8_t redPos;
    uint8_t greenPos;
    uint8_t bluePos;
};
#pragma pack(pop)
static_assert(sizeof(FD_IMAGE) == 28);
static_assert(offsetof(FD_IMAGE, pixels) == 0);
static_assert(offsetof(FD_IMAGE, width) == 8);
static_assert(offsetof(FD_IMAGE, height) == 10);
static_assert(offsetof(FD_IMAGE, stride) == 12);
static_assert(offsetof(FD_IMAGE, reserved16) == 16);
static_assert(offsetof(FD_IMAGE, reserved20) == 20);
static_assert(offsetof(FD_IMAGE, bottomUp) == 22);
static_assert(offsetof(FD_IMAGE, reserved23) == 23);
static_assert(offsetof(FD_IMAGE, bytesPerPixel) == 24);
static_assert(offsetof(FD_IMAGE, redPos) == 25);
static_assert(offsetof(FD_IMAGE, greenPos) == 26);
static_assert(offsetof(FD_IMAGE, bluePos) == 27);

// The framework's option record. The engine writes the named fields; the rest keeps what
// FdInitOption put there.
struct FD_OPTION {
    int32_t reserved0;
    int32_t scaledLongSide;  // the long side at a short side of `scaledShortSide`
    int32_t scaledShortSide;
    int32_t startLevel;
    int32_t reserved16[8];
    int32_t directions;
    int32_t searchDensity;
    int32_t reserved56[3];
    int32_t refineSteps;
    int32_t skipLevels;
    int32_t reserved76[23];
};
static_assert(sizeof(FD_OPTION) == 168);
static_assert(offsetof(FD_OPTION, scaledLongSide) == 4);
static_assert(offsetof(FD_OPTION, scaledShortSide) == 8);
static_assert(offsetof(FD_OPTION, startLevel) == 12);
static_assert(offsetof(FD_OPTION, directions) == 48);
static_assert(offsetof(FD_OPTION, searchDensity) == 52);
static_assert(offsetof(FD_OPTION, refineSteps) == 68);
static_assert(offsetof(FD_OPTION, skipLevels) == 72);

// The face-detection framework, behind its three calls.
class IBFaceDetector {
public:
    virtual ~IBFaceDetector() = default;
    // Puts the framework's defaults into the option record.
    virtual void FdInitOption(FD_OPTION* option) = 0;
    // Searches the picture; answers the face count and stores a result the caller frees with
    // FdFreeDetectResult, or answers a negative number on failure.
    virtual int32_t FdFaceDetection(const FD_IMAGE* image, const FD_OPTION* option,
                                    FD_DETECTRESULT** result) = 0;
    // Frees a result and sets the pointer to null.
    virtual void FdFreeDetectResult(FD_DETECTRESULT** result) = 0;
};

// The framework in use: the one installed, else one that finds no face.
IBFaceDetector& IB_GetFaceDetector();
// Installs a framework (which must outlive its use); null restores the default.
void IB_SetFaceDetector(IBFaceDetector* detector);
