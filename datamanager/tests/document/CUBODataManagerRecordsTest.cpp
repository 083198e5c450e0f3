// Tests of the document core's image, stamp and saved-work records.
#include <gtest/gtest.h>

#include <string>

#include "document/DocumentTestSupport.h"

namespace {

using namespace document_test;

using RecordsTest = DocumentCoreTest;

// The first record is compared as text, because parsing it would hide the member order and the
// compact form. The file size 123456789012 does not fit in 32 bits, so it also shows that the size
// is not cut off.
TEST_F(RecordsTest, ImageRecordMembersInOrder) {
    EXPECT_EQ(
        dm().createImage("IMG-1", 640, 480, "/w/pictures/a.png", 1700000000L, 123456789012L,
                         "file:///a.png", 0, 0),
        R"({"contentType":"image/jpeg","exifDate":0,"exifOrientation":0,)"
        R"("filterThumbImageId":"NOT_USED","height":480,"imageId":"IMG-1",)"
        R"("originalFileSize":123456789012,"originalTimeStamp":1700000000,)"
        R"("originalUri":"file:///a.png","path":"/w/pictures/a.png",)"
        R"("printImageId":"SET_AFTER_TAVO_GET_IMAGE_BY",)"
        R"("properties":{"ORIGINAL_PRINT_IMAGE_HEIGHT":"480","ORIGINAL_PRINT_IMAGE_WIDTH":"640"},)"
        R"("slotId":"SET_AT_FIRST_FILTER","url":"SET_AFTER_TAVO_GET_IMAGE_BY","used":true,"width":640})");
    // Zero sizes and empty texts still give a complete record: width and height appear as the
    // strings "0" in the properties. The last two arguments are the EXIF date and orientation,
    // which are written as plain numbers.
    const Json zero = Json::parse(dm().createImage("I", 0, 0, "", 0, 0, "", 20240101L, 6));
    EXPECT_EQ(
        zero["properties"],
        Json::parse(R"({"ORIGINAL_PRINT_IMAGE_HEIGHT":"0","ORIGINAL_PRINT_IMAGE_WIDTH":"0"})"));
    EXPECT_EQ(zero["exifDate"], 20240101);
    EXPECT_EQ(zero["exifOrientation"], 6);
}

// A frame image is a stamp image record with a position added, and a frame then holds such records
// as nested objects in fixed places.
TEST_F(RecordsTest, StampFrameImageAndFrame) {
    EXPECT_EQ(
        dm().createStampImage("S1", 10, 20, "stamps/s1.png"),
        R"({"contentType":"image/png","height":20,"imageId":"S1","url":"stamps/s1.png","width":10})");
    const std::string image = dm().createFrameImage("F1", 3, 4, "frames/f1.png", "top");
    EXPECT_EQ(
        image,
        R"({"contentType":"image/png","height":4,"imageId":"F1","position":"top","url":"frames/f1.png","width":3})");
    // The eight image arguments fill eight places in order. An empty text, the broken "{" and the
    // array "[]" each become {}, so the second image stays in fourth place and does not move up.
    EXPECT_EQ(dm().createFrame("FR", "thumb.png", image, "", "{", image, "", "", "", "[]"),
              "{\"frameId\":\"FR\",\"frameImages\":[" + image + ",{},{}," + image +
                  ",{},{},{},{}],\"thumbnail\":\"thumb.png\"}");
    // Empty arguments do not shorten the list: the frame still has eight empty objects.
    EXPECT_EQ(dm().createFrame("", "", "", "", "", "", "", "", "", ""),
              R"({"frameId":"","frameImages":[{},{},{},{},{},{},{},{}],"thumbnail":""})");
}

TEST_F(RecordsTest, SavedWorkSummary) {
    // The shared members without the outer braces, so each case can put its own members in front
    // and close the object itself.
    const std::string project =
        R"("workSettings":{"commonSettings":{"projectSettings":{"category":"Card","displayName":"D",)"
        R"("paperSize":"A4","themeId":"T","themeName":"N"}}},"workId":"W-9")";
    struct Case {
        std::string work;
        std::string summary;
    };
    // The update time is read from a number or from digits in a string, so "99" gives 99, and it
    // is 0 when absent. importAppType is left out when null or absent and otherwise becomes a
    // string, 2 giving "2". A work that does not parse still gives a full summary holding the
    // thumbnail.
    const Case cases[] = {
        {"{" + project + "}",
         R"({"categoryId":"Card","displayName":"D","lastAccessDatetime":0,"paperSize":"A4","themeId":"T","themeName":"N","thumbnail":"t.jpg","workId":"W-9"})"},
        {R"({"importAppType":null,"updateDatetime":"99",)" + project + "}",
         R"({"categoryId":"Card","displayName":"D","lastAccessDatetime":99,"paperSize":"A4","themeId":"T","themeName":"N","thumbnail":"t.jpg","workId":"W-9"})"},
        {R"({"importAppType":2,"updateDatetime":1234567890123,)" + project + "}",
         R"({"categoryId":"Card","displayName":"D","importAppType":"2","lastAccessDatetime":1234567890123,"paperSize":"A4","themeId":"T","themeName":"N","thumbnail":"t.jpg","workId":"W-9"})"},
        {"not json",
         R"({"categoryId":"","displayName":"","lastAccessDatetime":0,"paperSize":"","themeId":"","themeName":"","thumbnail":"t.jpg","workId":""})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dm().createSaveWork(c.work, "t.jpg"), c.summary) << c.work;
    }
}

TEST_F(RecordsTest, UpdateSaveWorkStampsTheClock) {
    // A fixed clock makes the stamped time predictable, so whole texts can be compared.
    dm().setClock([] { return static_cast<std::time_t>(1767000000); });
    // The old time 5 is replaced rather than kept, and members are sorted at both levels: "b"
    // comes before "z" inside "a".
    EXPECT_EQ(dm().updateSaveWork(R"({"workId":"W","updateDatetime":5,"a":{"z":1,"b":2}})"),
              R"({"a":{"b":2,"z":1},"updateDatetime":1767000000,"workId":"W"})");
    // Broken text and a valid array are treated alike: the result is a new object that holds
    // nothing but the time.
    EXPECT_EQ(dm().updateSaveWork("{broken"), R"({"updateDatetime":1767000000})");
    EXPECT_EQ(dm().updateSaveWork("[1,2]"), R"({"updateDatetime":1767000000})");
    // An empty function puts the system clock back. The stamp is then checked against a time read
    // before and one read after the call, because the second may change in between and an exact
    // comparison would fail now and then.
    dm().setClock({});
    const std::time_t before = std::time(nullptr);
    const long stamped = Json::parse(dm().updateSaveWork("{}"))["updateDatetime"];
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, std::time(nullptr));
}

}  // namespace
