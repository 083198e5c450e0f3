// Operation codes of the correction requests and the correction layer's records.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "CIBExif.h"

namespace pelor::sdk::rendering::imageprocessing {

// Operation codes of the correction requests ("processType").
enum DUMAOperation : int32_t {
    DUMA_OP_ON = 1001,       // switch on with the given values (a new pending entry)
    DUMA_OP_OFF = 1002,      // switch off
    DUMA_OP_BACK = 1003,     // undo one step
    DUMA_OP_FORWARD = 1004,  // redo one step
    DUMA_OP_ACCEPT = 1005,   // accept without change
};

// Four corners x, y in the point order of the engine's quadrangle.
struct duma_rect {
    int32_t x1, y1, x2, y2, x3, y3, x4, y4;
};

// The RGB fine-tune parameter set: four values each (R, G, B, all) of brightness, contrast,
// white, mid and black point, and three of colour balance.
struct DUMAFineTune {
    std::array<int, 4> brightness{0, 0, 0, 0};
    std::array<int, 4> contrast{0, 0, 0, 0};
    std::array<int, 4> white{255, 255, 255, 255};
    std::array<int, 4> mid{128, 128, 128, 128};
    std::array<int, 4> black{0, 0, 0, 0};
    std::array<int, 3> balance{0, 0, 0};

    bool operator==(const DUMAFineTune&) const = default;
};

// The Exif tags the pipeline hands to the engine, each once: its name, tag number, how its
// value reaches the engine, the engine's setter (CIB_SetExif<setter>) and the number of
// rationals it takes.
//   Int       one integer (the low 32 bits of the value)
//   Version   the packed version bytes, as the version's number
//   DateTime  the date and time words
//   Rational  one rational
//   Rationals a list of rationals
#define DUMA_EXIF_TAG_TABLE(X)                                  \
    X(ORIENTATION, 274, Int, Orientation, 0)                    \
    X(WHITE_POINT, 318, Rationals, WhitePoint, 2)               \
    X(PRIMARY_CHROMATICITIES, 319, Rationals, PrimaryChroma, 6) \
    X(YCBCR_COEFFICIENTS, 529, Rationals, YCbCrCoef, 3)         \
    X(EXPOSURE_TIME, 33434, Rational, ExpTime, 1)               \
    X(ISO, 34855, Int, ISOSpeedRatings, 0)                      \
    X(EXIF_VERSION, 36864, Version, Version, 0)                 \
    X(DATE_TIME_ORIGINAL, 36867, DateTime, DateTimeOriginal, 0) \
    X(FLASH, 37385, Int, Flash, 0)                              \
    X(COLOR_SPACE, 40961, Int, ColorSpace, 0)                   \
    X(FILE_SOURCE, 41728, Int, FileSource, 0)                   \
    X(CUSTOM_RENDERED, 41985, Int, CustomRendered, 0)           \
    X(EXPOSURE_MODE, 41986, Int, ExpMode, 0)                    \
    X(WHITE_BALANCE, 41987, Int, WBMode, 0)                     \
    X(SCENE_CAPTURE_TYPE, 41990, Int, SceneCaptureType, 0)      \
    X(GAMMA, 42240, Rational, Gamma, 1)

enum DUMAExifTag : uint16_t {
#define DUMA_EXIF_TAG_ENUMERATOR(name, tag, kind, setter, count) EXIF_TAG_##name = tag,
    DUMA_EXIF_TAG_TABLE(DUMA_EXIF_TAG_ENUMERATOR)
#undef DUMA_EXIF_TAG_ENUMERATOR
};

enum class DUMAExifKind { Int, Version, DateTime, Rational, Rationals };

struct DUMAExifTagDesc {
    uint16_t tag;
    DUMAExifKind kind;
    int count;
};

inline constexpr DUMAExifTagDesc kDUMAExifTags[] = {
#define DUMA_EXIF_TAG_DESC(name, tag, kind, setter, count) {tag, DUMAExifKind::kind, count},
    DUMA_EXIF_TAG_TABLE(DUMA_EXIF_TAG_DESC)
#undef DUMA_EXIF_TAG_DESC
};

// The row of a tag; null for a tag the engine does not take.
constexpr const DUMAExifTagDesc* DUMAFindExifTag(uint16_t tag) {
    for (const DUMAExifTagDesc& desc : kDUMAExifTags) {
        if (desc.tag == tag) return &desc;
    }
    return nullptr;
}

// One Exif tag of an imported photo.
struct EXIF_TAGINFO {
    uint16_t tag = 0;
    int64_t value = 0;                         // integer tags; the packed ExifVersion bytes
    std::array<stCibRational, 6> rationals{};  // rational tags; unused ones stay 0/0
    int32_t date = 0;                          // DateTimeOriginal only
    int32_t time = 0;
};

// The Exif tags of one import, in the order they were read.
struct EXIF_FILEINFO {
    std::vector<EXIF_TAGINFO> tags;
};

}  // namespace pelor::sdk::rendering::imageprocessing
