// Tests of CIBExifControl.
#include <gtest/gtest.h>

#include "Function/Sensing/CIBExifControl.h"
#include "IBHandleFixture.h"

namespace {

// Runs a table of cases through CIB_ExifControl and checks the scene, its confidence and four
// facts taken from the Exif record. One parameter block serves all cases, so each pass clears it,
// loads the inputs and then makes the call. The Exif record counts only with the flag on and a
// version from 220 to 299; otherwise the classification supplies the scene and the four facts are
// 0. Rows are filled by position, so the order of the fields must match the table.
struct ExifCase {
    const char* what;
    int useExif, version, captureType, manualScene;
    int classifiedScene, classifiedConfidence;
    int whiteBalance, exposureMode, flash, numerator, denominator;
    // Expected.
    int scene, confidence, wbManual, exposure, flashFired, seconds;
};

// Use-Exif flag, Exif version, capture type, manual scene; classification; Exif white balance,
// exposure mode, flash, exposure time; expected scene, confidence and Exif facts.
const ExifCase kCases[] = {
    {"Exif trusted, capture type night", 1, 220, 3, -1, 5, 90, 1, 2, 25, 2, 1, 4, 100, 1, 2, 1, 2},
    {"Exif 2.99 is still trusted", 1, 299, 1, -1, 4, 90, 0, 1, 16, 1, 60, 5, 100, 0, 1, 0, 0},
    {"Exif 2.19 is not", 1, 219, 3, -1, 5, 90, 1, 2, 25, 2, 1, 5, 90, 0, 0, 0, 0},
    {"Exif 3.00 is not", 1, 300, 3, -1, 5, 90, 1, 2, 25, 2, 1, 5, 90, 0, 0, 0, 0},
    {"flag off", 0, 230, 3, -1, 5, 90, 1, 2, 25, 2, 1, 5, 90, 0, 0, 0, 0},
    {"capture type outside 0..3 takes the classification", 1, 230, 4, -1, 6, 12, 0, 0, 1, 3, 1, 6,
     12, 0, 0, 1, 3},
    {"unset capture type, no threshold", 1, 230, -1, -1, 1, 5, -1, -1, -1, -1, -1, 1, 5, 0, 0, 0,
     0},
    {"capture type standard", 1, 230, 0, -1, 5, 90, 2, 3, 0, 0, 5, 0, 100, 0, 0, 0, 0},
    {"capture type portrait", 1, 230, 2, -1, 5, 90, 0, 0, 95, 7, 2, 1, 100, 0, 0, 1, 3},
    {"confidence 30 is standard", 0, -1, -1, -1, 5, 30, 0, 0, 0, 0, 0, 0, 30, 0, 0, 0, 0},
    {"confidence 31 is the classified scene", 0, -1, -1, -1, 5, 31, 0, 0, 0, 0, 0, 5, 31, 0, 0, 0,
     0},
    {"manual scene 2 over Exif", 1, 230, 3, 2, 5, 90, 0, 0, 0, 0, 0, 1, 100, 0, 0, 0, 0},
    {"manual scene 2 over the classification", 0, -1, -1, 2, 4, 90, 0, 0, 0, 0, 0, 1, 90, 0, 0, 0,
     0},
    {"manual scene 7 is standard", 0, -1, -1, 7, 4, 90, 0, 0, 0, 0, 0, 0, 90, 0, 0, 0, 0},
    {"manual scene 0", 1, 230, 3, 0, 4, 90, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0},
    {"manual scene 1", 0, -1, -1, 1, 4, 10, 0, 0, 0, 0, 0, 5, 10, 0, 0, 0, 0},
    {"manual scene 3", 0, -1, -1, 3, 5, 90, 0, 0, 0, 0, 0, 4, 90, 0, 0, 0, 0},
    {"flash 16 did not fire", 1, 230, 0, -1, 0, 0, 0, 0, 16, 0, 0, 0, 100, 0, 0, 0, 0},
    {"flash 89 fired", 1, 230, 0, -1, 0, 0, 0, 0, 89, 0, 0, 0, 100, 0, 0, 1, 0},
    {"flash 3 has bit 0 set but is not listed", 1, 230, 0, -1, 0, 0, 0, 0, 3, 0, 0, 0, 100, 0, 0, 0,
     0},
    {"white balance 2, exposure mode 3 read as 0", 1, 230, 0, -1, 0, 0, 2, 3, 0, 1, 0, 0, 100, 0, 0,
     0, 0},
    {"exposure 2/1", 1, 230, 0, -1, 0, 0, 0, 0, 0, 2, 1, 0, 100, 0, 0, 0, 2},
    {"exposure 30/4", 1, 230, 0, -1, 0, 0, 0, 0, 0, 30, 4, 0, 100, 0, 0, 0, 7},
    {"exposure 1/60", 1, 230, 0, -1, 0, 0, 0, 0, 0, 1, 60, 0, 100, 0, 0, 0, 0},
    {"exposure unset", 1, 230, 0, -1, 0, 0, 0, 0, 0, -1, -1, 0, 100, 0, 0, 0, 0},
    {"exposure 5/0", 1, 230, 0, -1, 0, 0, 0, 0, 0, 5, 0, 0, 100, 0, 0, 0, 0},
};

TEST(CIBExifControl, Cases) {
    IBTestHandle handle;
    ASSERT_NE(handle.prv(), nullptr);
    CIBParamPrv& prv = *handle.prv();
    for (const ExifCase& c : kCases) {
        prv.ParamClear();
        prv.exifRecord.init();
        // Outputs of an earlier run must not survive.
        prv.exifWhiteBalance = prv.exifExposureMode = prv.exifFlashFired = 77;
        // No row expects 77, so an output that the call fails to write shows up as a mismatch.
        prv.exifExposureTime = prv.sceneId = prv.sceneConfidence = 77;
        prv.classifiedExifOption = c.useExif;
        // A manual scene of -1 leaves the choice to the other inputs. Otherwise 1, 2 and 3 give
        // scenes 5, 1 and 4, while 0 and 7 give 0. The confidence is not affected: it stays 100
        // when the capture type was used, or the classified value when it was not.
        prv.classifiedSceneSetting = c.manualScene;
        prv.exifRecord.version = c.version;
        prv.exifRecord.sceneCaptureType = c.captureType;
        prv.exifRecord.whiteBalance = c.whiteBalance;
        prv.exifRecord.exposureMode = c.exposureMode;
        // The flash value is matched against a list, not tested by bit: 1, 25, 89 and 95 count as
        // fired, while 3 does not although its lowest bit is set.
        prv.exifRecord.flash = c.flash;
        // The time is cut to whole seconds, so 30/4 gives 7 and 1/60 gives 0. A zero denominator
        // gives 0, and so does the unset pair -1/-1, which plain division would turn into 1.
        prv.exifRecord.exposureTime = {c.numerator, c.denominator};
        prv.outputInfo.sceneId = c.classifiedScene;
        // Without Exif, a confidence of 30 falls back to scene 0 and 31 keeps the classified
        // scene. With trusted Exif and an unusable capture type this limit does not apply:
        // confidence 5 still keeps scene 1.
        prv.outputInfo.confidence = c.classifiedConfidence;
        CIB_ExifControl(&prv);
        EXPECT_EQ(prv.sceneId, c.scene) << c.what;
        EXPECT_EQ(prv.sceneConfidence, c.confidence) << c.what;
        EXPECT_EQ(prv.exifWhiteBalance, c.wbManual) << c.what;
        EXPECT_EQ(prv.exifExposureMode, c.exposure) << c.what;
        EXPECT_EQ(prv.exifFlashFired, c.flashFired) << c.what;
        EXPECT_EQ(prv.exifExposureTime, c.seconds) << c.what;
    }
    CIB_FinalSCT(&prv);
}

}  // namespace
