// Tests of CIBExifCalls: the calls that fill a photo's Exif record.
#include <gtest/gtest.h>

#include <cstring>

#include "CIBExifCalls.h"
#include "IBHandleFixture.h"

namespace {

// Fills a photo's Exif record through the setter calls and reads the stored fields back from the
// parameter block. Each test gets a fresh fixture and so a fresh handle, whose record starts
// unset; comparing its bytes with a default-constructed record shows whether anything was written.
// Errors are read from the result field of the parameter, which stays 0 as long as no call fails.
bool AllUnset(const CIBExif& exif) {
    CIBExif unset;
    return std::memcmp(&exif, &unset, sizeof(CIBExif)) == 0;
}

// Writes the complete set of values that the recognition test accepts; that test then changes the
// gamma alone to see the answer turn false.
void SetAdobeRGB(CIBParam* p) {
    stCibRational white[2] = {{313, 1000}, {329, 1000}};
    stCibRational primaries[6] = {{64, 100}, {33, 100}, {21, 100}, {71, 100}, {15, 100}, {6, 100}};
    CIB_SetExifVersion(p, 221);
    CIB_SetExifColorSpace(p, 65535);
    CIB_SetExifWhitePoint(p, white, 2);
    CIB_SetExifPrimaryChroma(p, primaries, 6);
    CIB_SetExifGamma(p, {22, 10});
}

class ExifCallsTest : public ::testing::Test {
protected:
    const CIBExif& exif() { return h.prv()->exifRecord; }
    IBTestHandle h;
};

TEST_F(ExifCallsTest, SettersStoreValuesAsPassed) {
    CIB_SetExifVersion(h.get(), 230);
    CIB_SetExifDateTimeOriginal(h.get(), 20240102, 030405);
    CIB_SetExifExpTime(h.get(), {1, 250});
    CIB_SetExifFlash(h.get(), 1);
    CIB_SetExifOrientation(h.get(), 6);
    CIB_SetExifExpMode(h.get(), 2);
    CIB_SetExifWBMode(h.get(), 1);
    CIB_SetExifSceneCaptureType(h.get(), 3);
    CIB_SetExifCustomRendered(h.get(), -5);
    CIB_SetExifISOSpeedRatings(h.get(), 1600);
    CIB_SetExifFileSource(h.get(), 3);
    CIB_SetExifColorSpace(h.get(), 1);
    stCibRational coef[3] = {{299, 1000}, {587, 1000}, {114, 1000}};
    CIB_SetExifYCbCrCoef(h.get(), coef, 3);

    EXPECT_EQ(exif().version, 230);
    EXPECT_EQ(exif().dateTimeOriginal[0], 20240102);
    EXPECT_EQ(exif().dateTimeOriginal[1], 030405);
    EXPECT_EQ(exif().exposureTime.denominator, 250);
    EXPECT_EQ(exif().flash, 1);
    EXPECT_EQ(exif().orientation, 6);
    EXPECT_EQ(exif().exposureMode, 2);
    EXPECT_EQ(exif().whiteBalance, 1);
    EXPECT_EQ(exif().sceneCaptureType, 3);
    EXPECT_EQ(exif().customRendered, -5);
    EXPECT_EQ(exif().isoSpeedRatings, 1600);
    EXPECT_EQ(exif().fileSource, 3);
    EXPECT_EQ(exif().colorSpace, 1);
    EXPECT_EQ(exif().yCbCrCoefficients[2].numerator, 114);
    EXPECT_EQ(h.param.result, 0);

    CIB_SetExifReset(h.get());
    EXPECT_TRUE(AllUnset(exif()));
}

TEST_F(ExifCallsTest, WrongCountIsIgnoredAndNullWithRightCountIsCode3) {
    stCibRational values[6] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}};
    // The arrays need exactly 2, 6 and 3 values, and each call here is off by one. Such a call is
    // dropped silently: the record stays unset and the result stays 0.
    CIB_SetExifWhitePoint(h.get(), values, 3);
    CIB_SetExifPrimaryChroma(h.get(), values, 5);
    CIB_SetExifYCbCrCoef(h.get(), values, 2);
    CIB_SetExifWhitePoint(h.get(), nullptr, 1);  // the count decides first
    EXPECT_TRUE(AllUnset(exif()));
    EXPECT_EQ(h.param.result, 0);

    CIB_SetExifPrimaryChroma(h.get(), values, 6);
    EXPECT_EQ(exif().primaryChromaticities[5].denominator, 12);
    // A null array with the right count is an error, but the values stored before survive: the
    // sixth denominator is still 12.
    CIB_SetExifPrimaryChroma(h.get(), nullptr, 6);
    EXPECT_EQ(h.param.result, 3);
    EXPECT_EQ(exif().primaryChromaticities[5].denominator, 12);
}

TEST_F(ExifCallsTest, AdobeRGBDescription) {
    EXPECT_FALSE(CIB_IsAdobeRGB(h.get()));
    SetAdobeRGB(h.get());
    EXPECT_TRUE(CIB_IsAdobeRGB(h.get()));
    // 220/100 is the same number as 22/10 but is not recognised, so numerator and denominator
    // count as they were stored, not their quotient.
    CIB_SetExifGamma(h.get(), {220, 100});
    EXPECT_FALSE(CIB_IsAdobeRGB(h.get()));
    EXPECT_EQ(h.param.result, 0);
}

TEST(ExifCallsBareTest, WithoutBlockCode3AndFalse) {
    CIBParam bare;
    stCibRational two[2] = {};
    CIB_SetExifVersion(&bare, 221);
    EXPECT_EQ(bare.result, 3);
    // The result is set back to 0 before each further call, so that the 3 checked next must come
    // from that call and not from an earlier one.
    bare.result = 0;
    CIB_SetExifWhitePoint(&bare, two, 2);
    EXPECT_EQ(bare.result, 3);
    bare.result = 0;
    EXPECT_FALSE(CIB_IsAdobeRGB(&bare));
    EXPECT_EQ(bare.result, 3);
}

}  // namespace
