// The sizes of an import: the pixel budget, the working size, the thumbnail size, and the
// Adobe RGB test of the photo's Exif JSON.
#include <charconv>
#include <cmath>

#include "config/CConfig.h"
#include "image/CPrintImage.h"
#include "json/CJsonObject.h"
#include "util/CLogger.h"
#include "util/CTavoException.h"

namespace pelor::sdk::rendering::image {

using util::CTavoErrorMessage;

namespace {

constexpr int64_t kDefaultPixelBudget = 8000000;
constexpr double kImageSizeMin = 32;         // the correction engine's smallest side
constexpr double kJpegDimensionMax = 65500;  // the largest side libjpeg writes

// Exif rationals arrive as decimal numbers; they match a constant when, taken as 32-bit
// floats, they lie within one float step of it.
bool Matches(const nlohmann::json& value, double constant) {
    if (!value.is_number()) {
        return false;
    }
    // The detour through a 32-bit float shifts a decimal slightly: 2.2 becomes about 2.20000005.
    // That is 4.8e-8 away from the constant and within the allowed 2^-23, about 1.2e-7, while a
    // test for equality would fail.
    const double widened = static_cast<double>(static_cast<float>(value.get<double>()));
    return std::fabs(widened - constant) <= std::ldexp(1.0, -23);
}

bool ArrayMatches(const nlohmann::json& object, const char* key,
                  std::initializer_list<double> constants) {
    const auto member = object.find(key);
    // A longer array passes with its extra elements unread; a shorter one is refused, which keeps
    // the index below within the array.
    if (member == object.end() || !member->is_array() || member->size() < constants.size()) {
        return false;
    }
    size_t i = 0;
    for (double constant : constants) {
        if (!Matches((*member)[i++], constant)) {
            return false;
        }
    }
    return true;
}

// The Exif version of its digit codes: "0221" gives 2210.
bool ExifVersion(const nlohmann::json& exif, int64_t& version) {
    const auto member = exif.find("ExifVersion");
    if (member == exif.end() || !member->is_object()) {
        return false;
    }
    const auto data = member->find("data");
    if (data == member->end() || !data->is_array()) {
        return false;
    }
    const size_t n = data->size();
    // An empty array leaves the version at 0, which the range test in isExifAdobeRGB turns away.
    // When an element is no integer, version may hold a partial sum and must not be used.
    version = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!(*data)[i].is_number_integer()) {
            return false;
        }
        // 48 is the character code of '0'. The exponent runs from n down to 1, so the result is
        // ten times the number written: the codes 48, 50, 50, 49 give 0 + 2000 + 200 + 10 = 2210.
        const int64_t digit = (*data)[i].get<int64_t>() - 48;
        version += static_cast<int64_t>(static_cast<double>(digit) *
                                        std::pow(10.0, static_cast<double>(n - i)));
    }
    return true;
}

}  // namespace

// The texts "0" and "1" are modes, not pixel counts: the configured default and the photo's own
// size, with which GetWorkingSize leaves the photo unshrunk. Other text must be a whole decimal
// number. On false, budget is left as it was.
bool CPrintImage::GetPixelBudget(const std::string& budgetText, uint64_t width, uint64_t height,
                                 int64_t& budget) {
    if (budgetText == "0") {
        long configured = kDefaultPixelBudget;
        CConfig::GetInstance().GetCreateImageValue("sizeLimitDefault", configured);
        budget = configured;
        return true;
    }
    if (budgetText == "1") {
        budget = static_cast<int64_t>(width * height);
        return true;
    }
    int64_t value = 0;
    const char* first = budgetText.data();
    const char* last = first + budgetText.size();
    // from_chars takes no leading blank or plus sign, and the test of end refuses trailing text
    // such as "8000000px". A minus sign is accepted.
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || budgetText.empty()) {
        return false;
    }
    budget = value;
    return true;
}

int CPrintImage::GetWorkingSize(uint64_t width, uint64_t height, int64_t budget,
                                uint64_t& workingWidth, uint64_t& workingHeight) {
    double w = static_cast<double>(width);
    double h = static_cast<double>(height);
    // Compared as unsigned, so a negative budget never shrinks.
    if (width * height > static_cast<uint64_t>(budget)) {
        // Solves w * h = budget with w / h = r. For 4000 x 3000 and a budget of 8000000, h is
        // sqrt(6000000) = 2449.49 and w is 3265.99, stored as 3265 x 2449. A photo with a zero
        // side has 0 pixels, skips this division and fails the minimum below.
        const double r = w / h;
        h = std::sqrt(static_cast<double>(budget) / r);
        w = r * h;
    }
    // Tested after the scaling, so a long narrow photo can fail because of the budget: 10000 x 100
    // with a budget of 100000 would be 31.6 high and is refused.
    if (w < kImageSizeMin || h < kImageSizeMin) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateImage : out of range(CIB::IMAGESIZE_MIN) error");
        return CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR;
    }
    if (w > kJpegDimensionMax || h > kJpegDimensionMax) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateImage : out of range(JPEG_MAX_DIMENSION) error");
        return CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR;
    }
    // The fractions are cut off, not rounded, so that a shrunk size does not exceed the budget.
    workingWidth = static_cast<uint64_t>(w);
    workingHeight = static_cast<uint64_t>(h);
    return 0;
}

// Brings the shorter side to shortSize and keeps the aspect ratio. An image whose short side is
// already that small keeps its size; nothing is enlarged.
void CPrintImage::GetThumbnailSize(uint64_t width, uint64_t height, int64_t shortSize,
                                   uint64_t& thumbWidth, uint64_t& thumbHeight) {
    const uint64_t shortSide = width < height ? width : height;
    // The sign is tested before the cast, as a negative shortSize would turn into a huge unsigned
    // number.
    if (shortSize <= 0 || shortSide <= static_cast<uint64_t>(shortSize)) {
        thumbWidth = width;
        thumbHeight = height;
        return;
    }
    const double s = static_cast<double>(shortSize);
    const double ratio = static_cast<double>(width) / static_cast<double>(height);
    if (width > height) {
        // 3000 x 2000 with a shortSize of 200 has the ratio 1.5 and gives 300 x 200. In the other
        // branch 1500 x 3000 has the ratio 0.5 and gives 200 x 400; a square image goes there too.
        thumbWidth = static_cast<uint64_t>(ratio * s);
        thumbHeight = static_cast<uint64_t>(s);
    } else {
        thumbWidth = static_cast<uint64_t>(s);
        thumbHeight = static_cast<uint64_t>(s / ratio);
    }
}

// Answers true only if every mark of Adobe RGB is present: white point, primaries, coefficients,
// Exif version, gamma and an uncalibrated color space. A missing or malformed value means false,
// never an error for the import.
bool CPrintImage::isExifAdobeRGB(json::CJsonObject* exif) {
    if (exif == nullptr || !exif->GetJson().is_object() || !exif->GetJson().contains("image") ||
        !exif->GetJson()["image"].is_object()) {
        TAVO_LOG(LOG_LEVEL_ERROR, "isExifAdobeRGB : exifData Read error");
        return false;
    }
    const nlohmann::json& image = exif->GetJson()["image"];
    // The six primaries are the x,y pairs of red, green and blue in that order, so the arrays are
    // compared position by position.
    if (!ArrayMatches(image, "WhitePoint", {0.313, 0.329}) ||
        !ArrayMatches(image, "PrimaryChromaticities", {0.64, 0.33, 0.21, 0.71, 0.15, 0.06}) ||
        !ArrayMatches(image, "YCbCrCoefficients", {0.299, 0.587, 0.114})) {
        return false;
    }
    if (!exif->GetJson().contains("exif") || !exif->GetJson()["exif"].is_object()) {
        TAVO_LOG(LOG_LEVEL_ERROR, "isExifAdobeRGB : exifData error");
        return false;
    }
    const nlohmann::json& data = exif->GetJson()["exif"];
    int64_t version = 0;
    if (!ExifVersion(data, version) || version < 2210 || version > 2999) {
        return false;
    }
    const auto gamma = data.find("Gamma");
    if (gamma == data.end() || !Matches(*gamma, 2.2)) {
        return false;
    }
    const auto colorSpace = data.find("ColorSpace");
    // 65535 is the Exif code for an uncalibrated color space, which leaves the other tags to
    // describe the colors.
    if (colorSpace == data.end() || !colorSpace->is_number_integer() ||
        colorSpace->get<int64_t>() != 65535) {
        return false;
    }
    // 1 is the Exif code for sRGB. It is set last because the test above needs the 65535, and the
    // answer stays true even if no handle is obtained.
    auto handle = exif->GetObjectValue("exif");
    if (handle) {
        if (auto object = handle->GetObject()) {
            object->SetIntValue("ColorSpace", 1);
        }
    }
    return true;
}

}  // namespace pelor::sdk::rendering::image
