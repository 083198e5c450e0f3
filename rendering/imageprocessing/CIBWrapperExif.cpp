// The Exif record of a photo as JSON, for the correction engine's front.
#include <cmath>
#include <cstdio>
#include <limits>

#include "CReply.h"
#include "imageprocessing/CIBWrapper.h"

namespace pelor::sdk::rendering::imageprocessing {

using json::CJsonObject;
using ImageKeys = json::CJsonKeyConstants::CKeyOfExif_Image;
using ExifKeys = json::CJsonKeyConstants::CKeyOfExif_Exif;

namespace {

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// A number as a rational of decimal digits: the number as a float, times 10^6 (the digits of
// its fixed-point text with six decimals), truncated. Numerators beyond 32 bits are clamped.
stCibRational calcDecimalPointPosition(double number) {
    const float value = static_cast<float>(number);
    const int digits = std::isfinite(value) ? 6 : 0;
    const double scale = std::pow(10.0, digits);
    const double scaled = std::trunc(static_cast<double>(value) * scale);
    int32_t numerator = 0;
    if (std::isnan(scaled)) {
        numerator = 0;
    } else if (scaled >= static_cast<double>(kInt32Max)) {
        numerator = static_cast<int32_t>(kInt32Max);
    } else if (scaled <= static_cast<double>(kInt32Min)) {
        numerator = static_cast<int32_t>(kInt32Min);
    } else {
        numerator = static_cast<int32_t>(scaled);
    }
    return {numerator, static_cast<int32_t>(scale)};
}

void Append(EXIF_FILEINFO& info, const EXIF_TAGINFO& record) {
    try {
        info.tags.push_back(record);
    } catch (const std::bad_alloc&) {
        // The tag is skipped; the records so far stay.
    }
}

void AppendInt(CJsonObject& group, const char* key, uint16_t tag, EXIF_FILEINFO& info) {
    auto value = group.GetIntValue(key);
    if (!value) return;
    const auto json = value->GetValue();
    EXIF_TAGINFO record;
    record.tag = tag;
    if (json.is_number_unsigned() &&
        json.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return;
    record.value = json.get<int64_t>();
    Append(info, record);
}

// As many rationals as the tag table gives the tag.
void AppendRationals(CJsonObject& group, const char* key, uint16_t tag, EXIF_FILEINFO& info) {
    auto value = group.GetFloatArrayValue(key);
    if (!value) return;
    const auto array = value->GetValue();
    EXIF_TAGINFO record;
    record.tag = tag;
    const auto count = static_cast<std::size_t>(DUMAFindExifTag(tag)->count);
    for (std::size_t i = 0; i < count && i < array.size(); ++i)
        record.rationals[i] = calcDecimalPointPosition(array[i].get<double>());
    Append(info, record);
}

void AppendRational(CJsonObject& group, const char* key, uint16_t tag, EXIF_FILEINFO& info) {
    auto value = group.GetFloatValue(key);
    if (!value) return;
    EXIF_TAGINFO record;
    record.tag = tag;
    record.rationals[0] = calcDecimalPointPosition(value->GetValue().get<double>());
    Append(info, record);
}

// The "data" integers of an object member such as ExifVersion; false when absent.
bool DataArray(CJsonObject& group, const char* key, CJsonObject::Json& out) {
    auto member = group.GetObjectValue(key);
    if (!member) return false;
    auto object = member->GetObject();
    if (!object) return false;
    auto data = object->GetIntArrayValue(ExifKeys::m_Data);
    if (!data) return false;
    out = data->GetValue();
    return true;
}

// Element k shifted left by 8k bits. Only bytes fit the packing: a version with an element
// outside 0..255, or more elements than the value holds, is skipped.
bool PackVersion(const CJsonObject::Json& data, int64_t& out) {
    if (data.size() > 8) return false;
    uint64_t packed = 0;
    for (std::size_t k = 0; k < data.size(); ++k) {
        if (!data[k].is_number_integer()) return false;
        if (data[k].is_number_unsigned()
                ? data[k].get<uint64_t>() > 255
                : (data[k].get<int64_t>() < 0 || data[k].get<int64_t>() > 255))
            return false;
        packed |= data[k].get<uint64_t>() << (8 * k);
    }
    out = static_cast<int64_t>(packed);
    return true;
}

// The sum of element k times 100^k; false when it does not fit in 64 bits.
bool FileSourceValue(const CJsonObject::Json& data, int64_t& out) {
    int64_t sum = 0;
    int64_t power = 1;
    for (std::size_t k = 0; k < data.size(); ++k) {
        if (data[k].is_number_unsigned() &&
            data[k].get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return false;
        int64_t element = 0;
        if (data[k].is_number_float()) {
            // A fraction is cut toward zero; one beyond 64 bits has no integer to stand for.
            const double cut = std::trunc(data[k].get<double>());
            if (!(cut >= -0x1p63 && cut < 0x1p63)) return false;
            element = static_cast<int64_t>(cut);
        } else {
            element = data[k].get<int64_t>();
        }
        int64_t term = 0;
        if (__builtin_mul_overflow(element, power, &term) ||
            __builtin_add_overflow(sum, term, &sum))
            return false;
        if (k + 1 < data.size() && __builtin_mul_overflow(power, int64_t{100}, &power))
            return false;
    }
    out = sum;
    return true;
}

// The leading decimal digits of a text; false when they exceed 32 bits.
bool LeadingNumber(const std::string& text, int64_t& out) {
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        out = out * 10 + (c - '0');
        if (out > kInt32Max) return false;
    }
    return true;
}

// Pieces p_k of "a:b:c" weighted by 10^(n + 1 - (n - 1) k); false when the value does not fit in
// 32 bits. A negative power divides, truncating.
bool DateTimeValue(const std::string& text, int32_t& out) {
    const auto pieces = CIBWrapper::splitStrings(text, ':');
    const auto n = static_cast<int64_t>(pieces.size());
    int64_t sum = 0;
    for (int64_t k = 0; k < n; ++k) {
        int64_t piece = 0;
        if (!LeadingNumber(pieces[k], piece)) return false;
        const int64_t exponent = n + 1 - (n - 1) * k;
        int64_t term = piece;
        if (exponent >= 0) {
            if (exponent > 10 && piece != 0) return false;
            for (int64_t e = 0; e < exponent && term != 0; ++e) {
                term *= 10;
                if (term > kInt32Max) return false;
            }
        } else {
            for (int64_t e = 0; e < -exponent && term != 0; ++e) term /= 10;
        }
        sum += term;
        if (sum > kInt32Max) return false;
    }
    out = static_cast<int32_t>(sum);
    return true;
}

void AppendDateTime(CJsonObject& group, EXIF_FILEINFO& info) {
    auto value = group.GetStringValue(ExifKeys::m_DateTimeOriginal);
    if (!value) return;
    const auto parts = CIBWrapper::splitStrings(value->GetValue().get<std::string>(), ' ');
    EXIF_TAGINFO record;
    record.tag = EXIF_TAG_DATE_TIME_ORIGINAL;
    // Without a time piece the time is 0.
    if (!DateTimeValue(parts[0], record.date)) return;
    if (parts.size() > 1 && !DateTimeValue(parts[1], record.time)) return;
    Append(info, record);
}

void ReadImageGroup(CJsonObject& image, EXIF_FILEINFO& info) {
    AppendInt(image, ImageKeys::m_Orientation, EXIF_TAG_ORIENTATION, info);
    AppendRationals(image, ImageKeys::m_WhitePoint, EXIF_TAG_WHITE_POINT, info);
    AppendRationals(image, ImageKeys::m_PrimaryChromaticities, EXIF_TAG_PRIMARY_CHROMATICITIES,
                    info);
    AppendRationals(image, ImageKeys::m_YCbCrCoefficients, EXIF_TAG_YCBCR_COEFFICIENTS, info);
}

void ReadExifGroup(CJsonObject& exif, EXIF_FILEINFO& info) {
    CJsonObject::Json data;
    if (DataArray(exif, ExifKeys::m_ExifVersion, data)) {
        EXIF_TAGINFO record;
        record.tag = EXIF_TAG_EXIF_VERSION;
        if (PackVersion(data, record.value)) Append(info, record);
    }
    AppendDateTime(exif, info);
    AppendRational(exif, ExifKeys::m_ExposureTime, EXIF_TAG_EXPOSURE_TIME, info);
    AppendInt(exif, ExifKeys::m_Flash, EXIF_TAG_FLASH, info);
    AppendInt(exif, ExifKeys::m_ExposureMode, EXIF_TAG_EXPOSURE_MODE, info);
    AppendInt(exif, ExifKeys::m_SceneCaptureType, EXIF_TAG_SCENE_CAPTURE_TYPE, info);
    AppendInt(exif, ExifKeys::m_WhiteBalance, EXIF_TAG_WHITE_BALANCE, info);
    AppendInt(exif, ExifKeys::m_CustomRendered, EXIF_TAG_CUSTOM_RENDERED, info);
    AppendInt(exif, ExifKeys::m_ISO, EXIF_TAG_ISO, info);
    if (DataArray(exif, ExifKeys::m_FileSource, data)) {
        EXIF_TAGINFO record;
        record.tag = EXIF_TAG_FILE_SOURCE;
        if (FileSourceValue(data, record.value)) Append(info, record);
    }
    AppendInt(exif, ExifKeys::m_ColorSpace, EXIF_TAG_COLOR_SPACE, info);
    AppendRational(exif, ExifKeys::m_Gamma, EXIF_TAG_GAMMA, info);
}

// The member as an object; logs the text and answers null when it is absent.
std::unique_ptr<CJsonObject> Group(CJsonObject& exif, const char* key, const char* logText) {
    auto member = exif.GetObjectValue(key);
    std::unique_ptr<CJsonObject> group = member ? member->GetObject() : nullptr;
    if (!group) TAVO_LOG(LOG_LEVEL_ERROR, "%s", logText);
    return group;
}

}  // namespace

std::vector<std::string> CIBWrapper::splitStrings(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

void CIBWrapper::setupExifDataStruct(CJsonObject& exif, EXIF_FILEINFO& info) {
    using K = json::CJsonKeyConstants;
    if (auto image =
            Group(exif, K::CKeyOfExif_Image::m_Image, "setupExifDataStruct : exifDataImage error"))
        ReadImageGroup(*image, info);
    Group(exif, K::CKeyOfExif_Thumbnail::m_Thumbnail,
          "setupExifDataStruct : Exif-Thumnail Read Error");
    if (auto group =
            Group(exif, K::CKeyOfExif_Exif::m_Exif, "setupExifDataStruct : Exif-Exif Read Error"))
        ReadExifGroup(*group, info);
    Group(exif, K::CKeyOfExif_Interoperability::m_Interoperability,
          "setupExifDataStruct : Exif-Interoperability Read Error");
    Group(exif, K::CKeyOfExif_Makernote::m_Makernote,
          "setupExifDataStruct : Exif-Makernote Read Error");
}

}  // namespace pelor::sdk::rendering::imageprocessing
