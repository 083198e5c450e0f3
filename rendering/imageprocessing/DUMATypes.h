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

// Exif tag numbers the pipeline hands to the engine.
enum DUMAExifTag : uint16_t {
    EXIF_TAG_ORIENTATION = 274,
    EXIF_TAG_WHITE_POINT = 318,
    EXIF_TAG_PRIMARY_CHROMATICITIES = 319,
    EXIF_TAG_YCBCR_COEFFICIENTS = 529,
    EXIF_TAG_EXPOSURE_TIME = 33434,
    EXIF_TAG_ISO = 34855,
    EXIF_TAG_EXIF_VERSION = 36864,
    EXIF_TAG_DATE_TIME_ORIGINAL = 36867,
    EXIF_TAG_FLASH = 37385,
    EXIF_TAG_COLOR_SPACE = 40961,
    EXIF_TAG_FILE_SOURCE = 41728,
    EXIF_TAG_CUSTOM_RENDERED = 41985,
    EXIF_TAG_EXPOSURE_MODE = 41986,
    EXIF_TAG_WHITE_BALANCE = 41987,
    EXIF_TAG_SCENE_CAPTURE_TYPE = 41990,
    EXIF_TAG_GAMMA = 42240,
};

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
