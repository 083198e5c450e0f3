// The bridge to the face-detection framework and its detection modes.
#include "Function/Sensing/CIBFaceDetectFaceAttribute.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Function/Sensing/FaceDetectScoreTh.h"

// The number of an entry is the index into kModeOptions, so a new mode needs a row in both tables.
const ZOM_DetectCommandEntry ZOM_detectCommand[3] = {
    {"normalMode", 0},
    {"speedMode", 1},
    {"fullSpeedMode", 2},
};

namespace {

// The record's 0..1000 score that lands on FID_FaceDetectScoreTh.
constexpr double kRecordScoreAtThreshold = 607.843137254902;
// The descriptor holds the sides in 16 bits; the long-side option divides by the short side.
constexpr int kMaxSide = 65535;

// Rows are filled by position, in the order of these fields.
struct ModeOptions {
    int32_t searchDensity;
    int32_t refineSteps;
    int32_t skipLevels;
};
// By mode number.
constexpr ModeOptions kModeOptions[3] = {{1, 1, 0}, {2, 1, 5}, {0, 2, 10}};

// The height may be negative, so its absolute value is checked. The upper limit keeps the 16-bit
// casts of the descriptor exact, and the lower one keeps the short side from being a zero divisor.
bool UsableSize(const CIBImagesDIB8_0& image) {
    const int w = image.GetWidth();
    const int h = std::abs(image.GetHeight());
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide;
}

// 0..255 to 0..1000, rounded: raw x 1000 / 255. The product wraps 32 bits from 261 on, so the
// raw score is kept to its range first.
int32_t RecordScore(int32_t raw) {
    // Multiplies by a fixed-point factor with 22 fraction bits and adds one half before the shift.
    // Raw 155 gives 608 and raw 255 gives 1000.
    const uint32_t r = static_cast<uint32_t>(std::clamp(raw, 0, 255));
    return static_cast<int32_t>((r * 16448250u + 2097152u) >> 22);
}

// Rescales so that the record score named above lands on the framework's threshold, rounding to
// the nearest integer. A score of 0 stays 0, because the cast cuts -0.5 to 0.
int32_t EngineScore(int32_t score) {
    const double v = score * (FID_FaceDetectScoreTh / kRecordScoreAtThreshold);
    return static_cast<int32_t>(v >= 0.5 ? v + 0.5 : v - 0.5);
}

// Bounds of four points in any order. They are 64-bit so that callers can add two extremes without
// overflow.
void MinMax(const FD_POS group[4], int64_t& minX, int64_t& maxX, int64_t& minY, int64_t& maxY) {
    minX = maxX = group[0].x;
    minY = maxY = group[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min<int64_t>(minX, group[i].x);
        maxX = std::max<int64_t>(maxX, group[i].x);
        minY = std::min<int64_t>(minY, group[i].y);
        maxY = std::max<int64_t>(maxY, group[i].y);
    }
}

// Turns one framework face into an attribute record, with a score still on the 0..1000 scale that
// the sorting uses.
CIBFaceAttribute ConvertFace(const FD_FACEINFO& info) {
    CIBFaceAttribute face;
    // The outline runs top left, bottom left, bottom right, top right, hence the indices 0, 3, 1,
    // 2 here.
    face.topLeft = {info.outline[0].x, info.outline[0].y};
    face.topRight = {info.outline[3].x, info.outline[3].y};
    face.bottomLeft = {info.outline[1].x, info.outline[1].y};
    face.bottomRight = {info.outline[2].x, info.outline[2].y};
    face.firstEye = PALFDCalcCenterPoint(info.firstEye);
    face.secondEye = PALFDCalcCenterPoint(info.secondEye);
    face.mouth = PALFDCalcCenterPoint(info.mouth);
    // Converting before the subtraction keeps far apart coordinates from overflowing 32 bits.
    const double dx = static_cast<double>(face.secondEye.x) - face.firstEye.x;
    const double dy = static_cast<double>(face.secondEye.y) - face.firstEye.y;
    // Stores twice the distance, which keeps half-pixel precision in an integer: a distance of 7.3
    // becomes 15.
    face.eyeDistance2 = static_cast<int32_t>(2.0 * std::sqrt(dx * dx + dy * dy) + 0.5);
    face.score = RecordScore(info.rawScore);
    face.kind = info.kind;
    face.detectorValue = info.value;
    // Detection supplies none of these three, so they hold -1 rather than a value that could pass
    // for a result.
    face.attrFirst = face.attrSecond = face.attrThird = -1;
    face.faceCenter = PALFDCalcFaceCenter(info);
    return face;
}

// Frees a result the framework handed over, on every way out.
class ResultGuard {
public:
    explicit ResultGuard(IBFaceDetector& framework) : m_framework(framework) {}
    // Frees only after Own was called, so a failed detection leaves the pointer alone.
    ~ResultGuard() {
        if (m_owned) m_framework.FdFreeDetectResult(&m_result);
    }
    // A copy would free the same result a second time.
    ResultGuard(const ResultGuard&) = delete;
    ResultGuard& operator=(const ResultGuard&) = delete;

    FD_DETECTRESULT** Address() { return &m_result; }
    const FD_DETECTRESULT* Get() const { return m_result; }
    void Own() { m_owned = true; }

private:
    IBFaceDetector& m_framework;
    FD_DETECTRESULT* m_result = nullptr;
    bool m_owned = false;
};

}  // namespace

// The object is itself the option record handed to the framework. The framework fills in its
// defaults here, and setZOMOption later replaces some of them.
CIBFaceDetectFaceAttribute::CIBFaceDetectFaceAttribute() : FD_OPTION() {
    IB_GetFaceDetector().FdInitOption(this);
}

// Both the mode and the image are checked before any option is written, so a false return leaves
// the earlier options in force. Mode names must match exactly, including case.
bool CIBFaceDetectFaceAttribute::setZOMOption(CIBImagesDIB8_0* image, const char* mode) {
    const ZOM_DetectCommandEntry* entry = nullptr;
    if (mode != nullptr) {
        for (const ZOM_DetectCommandEntry& e : ZOM_detectCommand) {
            if (std::strcmp(mode, e.name) == 0) entry = &e;
        }
    }
    if (entry == nullptr) {
        std::printf("faceMode_error\n");
        return false;
    }
    if (image == nullptr || !UsableSize(*image)) {
        return false;
    }
    const uint32_t w = static_cast<uint32_t>(image->GetWidth());
    const uint32_t h = static_cast<uint32_t>(std::abs(image->GetHeight()));
    const uint32_t longSide = w > h ? w : h;
    const uint32_t shortSide = w > h ? h : w;
    // Scales the long side in proportion to a short side of 416, rounded to the nearest integer:
    // 4000 x 3000 gives 555. With sides up to 65535 the product stays well within 32 bits.
    scaledLongSide = static_cast<int32_t>((416u * longSide * 2u / shortSide + 1u) / 2u);
    scaledShortSide = 416;
    startLevel = 0;
    directions = 31;
    const ModeOptions& m = kModeOptions[entry->mode];
    searchDensity = m.searchDensity;
    refineSteps = m.refineSteps;
    skipLevels = m.skipLevels;
    return true;
}

// Appends the faces found in the image to the array, best first, and leaves earlier entries in
// place. It uses the options currently held by this object, so setZOMOption must run before it if
// a mode is wanted. An image of unusable size adds nothing and raises no error.
void CIBFaceDetectFaceAttribute::ZOM_detectFace(CIBImagesDIB8_0* image,
                                                CIBFaceAttributeArray* faces) {
    if (image == nullptr || faces == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    if (!UsableSize(*image)) {
        return;
    }
    IBFaceDetector& framework = IB_GetFaceDetector();
    // Declared outside the try block, so the result outlives the conversion and is still freed
    // when an exception leaves it.
    ResultGuard result(framework);
    try {
        FD_IMAGE descriptor{};
        descriptor.pixels = image->GetImagePtr();
        descriptor.width = static_cast<uint16_t>(image->GetWidth());
        // The descriptor takes the size without sign; the row order, which the sign carried, goes
        // into bottomUp.
        descriptor.height = static_cast<uint16_t>(std::abs(image->GetHeight()));
        descriptor.stride = image->GetStride();
        descriptor.reserved16 = 0;
        descriptor.bottomUp = image->GetHeight() > 0 ? 1 : 0;
        descriptor.bytesPerPixel = 3;
        // Pixels are stored blue, green, red, so red is the third byte.
        descriptor.redPos = 2;
        descriptor.greenPos = 1;
        descriptor.bluePos = 0;

        const int32_t n = framework.FdFaceDetection(&descriptor, this, result.Address());
        if (n < 0) {
            // Whatever a failed call left behind is not ours to free.
            throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
        }
        // From here on the result must be freed, even if no face was found or the conversion
        // throws.
        result.Own();
        // A positive count without a result would make the loop below read through a null pointer.
        if (n > 0 && result.Get() == nullptr) {
            throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
        }

        std::vector<CIBFaceAttribute> found;
        found.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            found.push_back(ConvertFace(*FD_FaceInfoAt(result.Get(), i)));
        }
        // Sorts before the scores are rescaled, so the order rests on the 0..1000 values. Faces
        // that tie in everything keep the framework's order.
        std::stable_sort(found.begin(), found.end(), PALFaceAttributeComp);
        for (CIBFaceAttribute& face : found) {
            face.score = EngineScore(face.score);
            faces->InsertAt(faces->GetCount(), face);
        }
    } catch (const CIBException& e) {
        // Recoverable errors end here silently: the caller sees fewer faces or none, and faces
        // already appended remain.
        if (!e.canRecoveryException()) throw;
    } catch (...) {
        // Other exceptions, such as a failed allocation, are turned into the library's own type so
        // that callers handle just one.
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}

// Takes the middle of the bounding box, not the mean of the points: x values 10, 20, 20, 40 give
// 25. Halves are rounded up.
CIBPoint PALFDCalcCenterPoint(const FD_POS group[4]) {
    int64_t minX, maxX, minY, maxY;
    MinMax(group, minX, maxX, minY, maxY);
    return {static_cast<int32_t>((maxX + minX + 1) >> 1),
            static_cast<int32_t>((maxY + minY + 1) >> 1)};
}

// Averages the box centres of both eyes and the mouth. Each minimum plus maximum is twice a
// centre, so three of them are divided by 6, and adding 3 rounds. Working from the extremes avoids
// rounding twice: sums of 40, 80 and 61 give 30.
CIBPoint PALFDCalcFaceCenter(FD_FACEINFO face) {
    int64_t sumX = 0, sumY = 0;
    for (const FD_POS* group : {face.firstEye, face.secondEye, face.mouth}) {
        int64_t minX, maxX, minY, maxY;
        MinMax(group, minX, maxX, minY, maxY);
        sumX += maxX + minX;
        sumY += maxY + minY;
    }
    return {static_cast<int32_t>((sumX + 3) / 6), static_cast<int32_t>((sumY + 3) / 6)};
}

// Ranks by higher score, then wider eye distance, then further left, then smaller y. Faces equal
// in all four compare false both ways, as the standard sort requires.
bool PALFaceAttributeComp(const CIBFaceAttribute& a, const CIBFaceAttribute& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.eyeDistance2 != b.eyeDistance2) return a.eyeDistance2 > b.eyeDistance2;
    if (a.faceCenter.x != b.faceCenter.x) return a.faceCenter.x < b.faceCenter.x;
    return a.faceCenter.y < b.faceCenter.y;
}

// Returns the sum undivided, which is twice the middle of the range; the two values in between
// have no effect. For 3, 9, 4, 7 the result is 12.
int32_t PALFDCalcMinAddMax(int32_t a, int32_t b, int32_t c, int32_t d) {
    const int64_t lo = std::min({a, b, c, d});
    const int64_t hi = std::max({a, b, c, d});
    return static_cast<int32_t>(lo + hi);
}

// Coordinates count from 0, so in an image 100 wide x may be at most 99. One point outside rejects
// the face.
bool PALFDCheckFaceDetectResultPerFace(const FD_FACEINFO* face, int width, int height) {
    if (face == nullptr) return false;
    for (const FD_POS& p : face->all) {
        if (p.x < 0 || p.x >= width || p.y < 0 || p.y >= height) return false;
    }
    return true;
}

// A single face outside the image rejects the whole result. A result without faces passes, a null
// one does not.
bool PALFDCheckFaceDetectResult(const FD_DETECTRESULT* result, int width, int height) {
    if (result == nullptr) return false;
    for (int32_t i = 0; i < result->count; ++i) {
        if (!PALFDCheckFaceDetectResultPerFace(FD_FaceInfoAt(result, i), width, height)) {
            return false;
        }
    }
    return true;
}
