// Tests of CPrintImageImportSize.
#include <gtest/gtest.h>

#include "image/CPrintImage.h"
#include "json/CJsonObject.h"

using pelor::sdk::rendering::image::CPrintImage;
using pelor::sdk::rendering::json::CJsonObject;

namespace {

// Works out the size at which an image is processed and recognises Adobe RGB from its EXIF data.
// GetPixelBudget turns a configured text into a number of pixels, and GetWorkingSize shrinks both
// sides by the square root of budget / pixels, truncated, when the image exceeds it. For 6000 x
// 4000 and 8000000 the factor is 0.577, which gives 3464 x 2309. Sides outside 32 to 65500 give
// 2002 in place of 0.
TEST(PixelBudget, WorkingSizes) {
    struct Case {
        uint64_t w, h;
        int64_t budget;
        int result;
        uint64_t ww, wh;
    } cases[] = {
        {6000, 4000, 8000000, 0, 3464, 2309},
        {4000, 2000, 8000000, 0, 4000, 2000},  // exactly the budget keeps its size
        {4000, 2000, 7999999, 0, 3999, 1999},  // one pixel more than the budget shrinks
        {70000, 100, 7000000, 2002, 0, 0},     // a side above 65500
        {6000, 4000, 900, 2002, 0, 0},         // a side below 32
        {6000, 4000, -5, 0, 6000, 4000},       // a negative budget never shrinks
        {31, 100, 8000000, 2002, 0, 0},
    };
    for (const Case& c : cases) {
        uint64_t ww = 0, wh = 0;
        EXPECT_EQ(CPrintImage::GetWorkingSize(c.w, c.h, c.budget, ww, wh), c.result)
            << c.w << "x" << c.h << " in " << c.budget;
        if (c.result == 0) {
            EXPECT_EQ(ww, c.ww) << c.w << "x" << c.h << " in " << c.budget;
            EXPECT_EQ(wh, c.wh) << c.w << "x" << c.h << " in " << c.budget;
        }
    }
}

TEST(PixelBudget, BudgetTexts) {
    int64_t budget = 0;
    ASSERT_TRUE(CPrintImage::GetPixelBudget("0", 6000, 4000, budget));
    EXPECT_EQ(budget, 8000000);  // the default when nothing is configured
    // The text 1 stands for the image's own pixel count, 70000 x 100, so it never causes
    // shrinking; the limit on the sides still applies.
    ASSERT_TRUE(CPrintImage::GetPixelBudget("1", 70000, 100, budget));
    EXPECT_EQ(budget, 7000000);
    uint64_t ww = 0, wh = 0;
    EXPECT_EQ(CPrintImage::GetWorkingSize(70000, 100, budget, ww, wh), 2002);
    ASSERT_TRUE(CPrintImage::GetPixelBudget("2000000", 1, 1, budget));
    EXPECT_EQ(budget, 2000000);
    // Negative numbers pass through unchanged, and GetWorkingSize takes them as no limit.
    ASSERT_TRUE(CPrintImage::GetPixelBudget("-3", 1, 1, budget));
    EXPECT_EQ(budget, -3);
    // The whole text must be a number: trailing characters and an empty text are refused.
    EXPECT_FALSE(CPrintImage::GetPixelBudget("12x", 1, 1, budget));
    EXPECT_FALSE(CPrintImage::GetPixelBudget("", 1, 1, budget));
}

// Builds EXIF JSON that counts as Adobe RGB unless an argument spoils it. The version is written
// as character codes, so "0230" becomes 48,50,51,48.
std::string AdobeExif(const std::string& versionDigits, double gamma = 2.2,
                      int colorSpace = 65535) {
    std::string data;
    for (char digit : versionDigits) {
        data += (data.empty() ? "" : ",") + std::to_string(static_cast<int>(digit));
    }
    return R"({"image":{"WhitePoint":[0.313,0.329],
               "PrimaryChromaticities":[0.64,0.33,0.21,0.71,0.15,0.06],
               "YCbCrCoefficients":[0.299,0.587,0.114]},
               "exif":{"ExifVersion":{"data":[)" +
           data + R"(]},"Gamma":)" + std::to_string(gamma) + R"(,"ColorSpace":)" +
           std::to_string(colorSpace) + "}}";
}

TEST(ExifAdobeRGB, ByExifVersionGammaAndColourSpace) {
    // Versions 0221 to 0299 pass here, while 0220 and 0300 do not; gamma 2.3, colour space 1 or
    // missing entries also give false.
    struct Case {
        std::string exif;
        bool adobe;
    } cases[] = {
        {AdobeExif("0230"), true},
        {AdobeExif("0221"), true},
        {AdobeExif("0299"), true},
        {AdobeExif("0300"), false},
        {AdobeExif("0220"), false},
        {AdobeExif("0230", 2.3), false},
        {AdobeExif("0230", 2.2, 1), false},
        {R"({"image":{"WhitePoint":[0.313]},"exif":{}})", false},
        {R"({"exif":{}})", false},
        {"{}", false},
    };
    for (const Case& c : cases) {
        CJsonObject exif(c.exif);
        EXPECT_EQ(CPrintImage::isExifAdobeRGB(&exif), c.adobe) << c.exif;
        // Fetched after the check on purpose, because a positive result rewrites ColorSpace in the
        // object from 65535 to 1.
        auto colorSpace = exif.GetObjectValue("exif");
        if (c.adobe) {
            ASSERT_TRUE(colorSpace);
            EXPECT_EQ(colorSpace->GetValue()["ColorSpace"], 1) << c.exif;
        }
    }
    // A null object is accepted and counts as not Adobe RGB.
    EXPECT_FALSE(CPrintImage::isExifAdobeRGB(nullptr));
}

}  // namespace
