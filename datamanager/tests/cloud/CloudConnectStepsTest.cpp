// The cloud-connect wrapper's steps around the client: the system test of a service, the type
// tests, folder pages built from the client's answers and the error forms.
#include "cloud/CloudConnect.h"
#include "cloud/CloudTestMain.h"
#include "platform/OsVersion.h"
#include "support/StoreEnvironment.h"

namespace {

using namespace pelor::ubodatamanager;
using nlohmann::json;

// Holds the tests' one piece of shared state, the system version override, which outlives the test
// that set it. TearDown clears it even after a failed assertion, so the next test starts with no
// override. A test that needs a particular version must call System itself.
class CloudConnectStepsTest : public ::testing::Test {
protected:
    void TearDown() override { platform::SetOsVersionOverride(std::nullopt); }
    // The third number stays fixed at 3. Since 11.6.3 is expected to read as "11.6",
    // SystemVersionText also shows that this part never reaches the text.
    static void System(long major, long minor) {
        platform::SetOsVersionOverride(platform::OperatingSystemVersion{major, minor, 3});
    }
};

TEST_F(CloudConnectStepsTest, SystemVersionText) {
    const std::vector<std::tuple<long, long, std::string>> cases = {
        {11, 6, "11.6"}, {12, 10, "12.10"}, {10, 15, "10.15"},
        {10, 16, "11"},  {10, 17, "11"},    {0, 0, "0.0"}};
    for (const auto& [major, minor, text] : cases) {
        System(major, minor);
        EXPECT_EQ(CloudConnect::getOSVersion(), text) << major << "." << minor;
    }
}

TEST_F(CloudConnectStepsTest, ServicesNeedingANewerSystemAreNotSupported) {
    struct Case {
        long major, minor;
        json customData;  // null: no member
        bool supported;
    };
    // The text is split at commas and each piece starting with "m" gives a lowest version,
    // compared as a decimal number with the system's. For "x1,m13" on 12.0, x1 is passed over and
    // 13 is greater than 12.0, so the service is refused. Comparing as decimals is why minor
    // numbers of two digits behave oddly: 12.10 equals 12.1 and ranks below 12.2.
    const std::vector<Case> cases = {
        {11, 6, "m12.0", false},  {12, 0, "m12.0", true}, {11, 6, "x99", true},
        {1, 0, "x99,y100", true}, {11, 6, nullptr, true}, {11, 6, "", true},
        {12, 0, "x1,m13", false}, {12, 0, ",,m", true},  // "m" reads as 0
        {12, 0, "m12.0.9", true},                        // the leading number 12.0
        {12, 0, "mabc", true},                           // no number: 0
        {12, 2, "m12.10", true},                         // 12.10 reads as 12.1
        {12, 10, "m12.2", false},                        // the system's 12.10 reads as 12.1 too
        {12, 0, " m13", true},                           // a piece not starting with "m" is ignored
        {10, 16, "m11", true},                           // 10.16 counts as 11
        {10, 16, "m11.1", false}, {11, 0, "M12", true},  // only a lower-case "m"
        {11, 0, "m1e3", false},                          // exponent form: 1000
        {11, 0, "m1e-999", true},                        // too small: 0
        {11, 0, "m1e999", false},                        // too large: infinity
        {11, 0, 12, true},                               // not a text: as if absent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.customData.dump() + " on " + std::to_string(c.major) + "." +
                     std::to_string(c.minor));
        System(c.major, c.minor);
        json service = {{"sid", "s"}};
        // The member is left out for null, not stored as a JSON null, so this case covers a
        // service that carries no customData.
        if (!c.customData.is_null()) service["customData"] = c.customData;
        EXPECT_EQ(CloudConnect::isSupportedService(service), c.supported);
    }
}

// MIME types are compared exactly, so an upper-case spelling or a trailing blank fails. Image file
// names are matched without regard to case, and a name without an extension passes; ".profile" is
// accepted in the same way. For "a.jpg.txt" the last extension decides.
TEST_F(CloudConnectStepsTest, TypeTests) {
    for (const char* type : {"image/jpeg", "image/png", "image/heic", "image/heif"})
        EXPECT_TRUE(CloudConnect::isSupportImageType(type)) << type;
    for (const char* type : {"image/gif", "IMAGE/JPEG", "image/jpeg ", ""})
        EXPECT_FALSE(CloudConnect::isSupportImageType(type)) << type;
    for (const char* name : {"photo", "a.jpg", "a.JPEG", "b.Png", "c.heic", "d.HEIF", ".profile"})
        EXPECT_TRUE(CloudConnect::isSupportExtention(name)) << name;
    for (const char* name : {"a.gif", "a.jpg.txt", "a.uboa"})
        EXPECT_FALSE(CloudConnect::isSupportExtention(name)) << name;
    // The work data extension is case-sensitive, unlike the image extensions above. Data types 0
    // and 1 give the same result for "w.uboa".
    EXPECT_TRUE(CloudConnect::isSupportWorkData("w.uboa", 1));
    EXPECT_TRUE(CloudConnect::isSupportWorkData("w.uboa", 0));
    EXPECT_FALSE(CloudConnect::isSupportWorkData("w.UBOA", 1));
    EXPECT_FALSE(CloudConnect::isSupportWorkData("w.jpg", 1));
    // Two types share ".heic", so the mapping can't be reversed to tell image/heif from
    // image/heic. An unknown or empty type gives an empty extension, not an error.
    const std::vector<std::pair<std::string, std::string>> extensions = {
        {"image/jpeg", ".jpg"},
        {"image/png", ".png"},
        {"image/heic", ".heic"},
        {"image/heif", ".heic"},
        {"x-ubo-extension/pa", ".uboa"},
        {"x-ubo-extension/uboeditor", ".uboeditor"},
        {"x-ubo-extension/uboplus", ".uboplus"},
        {"image/gif", ""},
        {"", ""}};
    for (const auto& [type, extension] : extensions)
        EXPECT_EQ(CloudConnect::extensionFromMimeType(type), extension) << type;
}

// Both forms add the short code to 10220000: 30 becomes 10220030 and 1401 becomes 10221401. The
// text form carries the code as a string, the object form as a number. The text is compared
// character by character, so its blanks count too, and quotes inside a message must come out
// escaped.
TEST_F(CloudConnectStepsTest, ErrorForms) {
    EXPECT_EQ(CloudConnect::createErrorJson(30, "create cloud contents download directory failed"),
              R"({ "errorCode" : "10220030", "errorMessage" : )"
              R"("create cloud contents download directory failed" })");
    EXPECT_EQ(CloudConnect::createErrorJson(1, "say \"x\""),
              R"({ "errorCode" : "10220001", "errorMessage" : "say \"x\"" })");
    EXPECT_EQ(CloudConnect::createErrorInfo(1401, "m"),
              (json{{"errorCode", 10221401}, {"errorMessage", "m"}}));
}

// Keeps the order of the children, so comparing the result checks that filtering doesn't reorder a
// page as well as which entries stay.
json Names(const json& page) {
    json names = json::array();
    for (const auto& child : page["children"]) names.push_back(child["name"]);
    return names;
}

// Runs one answer through several services and data types. The store's settings name "photos" as
// the photo service, which is what makes that id behave differently from "drive".
TEST_F(CloudConnectStepsTest, FolderPagesKeepWhatTheApplicationOpens) {
    dm_test::StoreEnvironment store(R"({"serviceIdGooglePhotos":"photos"})");
    // Each entry probes one rule. b.jpg has a good name but a wrong type, c.gif a good type but a
    // wrong name, and "photo" has no extension. "sub" has no mimeType and stays because it has
    // children.
    const json children = {
        {{"name", "a.jpg"}, {"mimeType", "image/jpeg"}},
        {{"name", "b.jpg"}, {"mimeType", "image/gif"}},
        {{"name", "photo"}, {"mimeType", "image/png"}},
        {{"name", "c.gif"}, {"mimeType", "image/png"}},
        {{"name", "w.uboa"}, {"mimeType", "x-ubo-extension/pa"}},
        {{"name", "sub"}, {"hasChildren", true}},
        {{"name", "d.HEIC"}, {"mimeType", "image/heic"}},
    };
    const json answer = {{"entryId", "root"},
                         {"hasChildren", true},
                         {"paging", {{"startIndex", 0}, {"endIndex", 6}, {"nextToken", "t2"}}},
                         {"children", children},
                         {"status", "done"},
                         {"pollInterval", 3}};
    struct Case {
        std::string service;
        std::int64_t dataType;
        json names;
    };
    // For "drive" with data type 0, an image needs both a supported type and a supported name, so
    // b.jpg and c.gif drop out. The photo service with data type 0 filters nothing, not even
    // w.uboa. Data types 1 and 7 both select work data, for either kind of service where tested,
    // and folders stay in each case.
    const std::vector<Case> cases = {
        {"drive", 0, {"a.jpg", "photo", "sub", "d.HEIC"}},
        {"drive", 1, {"w.uboa", "sub"}},
        {"drive", 7, {"w.uboa", "sub"}},
        {"photos", 0, {"a.jpg", "b.jpg", "photo", "c.gif", "w.uboa", "sub", "d.HEIC"}},
        {"photos", 1, {"w.uboa", "sub"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service + " " + std::to_string(c.dataType));
        const json page = CloudConnect::folderPageFromAnswer(c.service, c.dataType, answer);
        EXPECT_EQ(Names(page), c.names);
        EXPECT_EQ(page["entryId"], "root");
        EXPECT_EQ(page["hasChildren"], true);
        // Follows from the "t2" token in the paging member, which is itself passed on unchanged.
        EXPECT_EQ(page["hasNextPage"], true);
        EXPECT_EQ(page["paging"], (json{{"startIndex", 0}, {"endIndex", 6}, {"nextToken", "t2"}}));
        // The polling members reach the caller for the photo service alone; for "drive" they are
        // dropped although the answer holds them.
        EXPECT_EQ(page.contains("status"), c.service == "photos");
        EXPECT_EQ(page.contains("pollInterval"), c.service == "photos");
    }
    // The children are handed on whole.
    EXPECT_EQ(CloudConnect::folderPageFromAnswer("drive", 0, answer)["children"][2], children[5]);
}

TEST_F(CloudConnectStepsTest, FolderPagesWithoutChildrenOrNextToken) {
    dm_test::StoreEnvironment store("{}");
    // A false hasChildren outweighs the rest of the answer: the listed child and entryId are
    // dropped, and hasNextPage is false even though paging still carries a token.
    const json without = {{"hasChildren", false},
                          {"entryId", "e"},
                          {"paging", {{"startIndex", 5}, {"endIndex", 9}, {"nextToken", "t"}}},
                          {"children", {{{"name", "a.jpg"}, {"mimeType", "image/jpeg"}}}}};
    const json page = CloudConnect::folderPageFromAnswer("drive", 0, without);
    EXPECT_EQ(page, (json{{"children", json::array()},
                          {"paging", {{"startIndex", 5}, {"endIndex", 9}, {"nextToken", "t"}}},
                          {"hasChildren", false},
                          {"hasNextPage", false}}));
    // With children but no nextToken this is the last page: entryId and the child are kept and
    // hasNextPage turns false.
    const json last = {{"hasChildren", true},
                       {"entryId", "e"},
                       {"paging", {{"startIndex", 10}, {"endIndex", 10}}},
                       {"children", {{{"name", "a.jpg"}, {"mimeType", "image/jpeg"}}}}};
    EXPECT_EQ(CloudConnect::folderPageFromAnswer("drive", 0, last),
              (json{{"children", {{{"name", "a.jpg"}, {"mimeType", "image/jpeg"}}}},
                    {"paging", {{"startIndex", 10}, {"endIndex", 10}}},
                    {"hasChildren", true},
                    {"hasNextPage", false},
                    {"entryId", "e"}}));
    // An answer that is no dictionary reads as an empty one.
    for (const cloud::SuccessValue& odd :
         {cloud::SuccessValue(std::string("plain text")), cloud::SuccessValue(json::array())}) {
        EXPECT_EQ(CloudConnect::folderPageFromAnswer("drive", 0, odd),
                  (json{{"children", json::array()},
                        {"paging", json::object()},
                        {"hasChildren", false},
                        {"hasNextPage", false}}));
    }
}

// The limit is on the pixel count and includes its end: 10000 x 10000 is 100,000,000 and passes,
// while 10001 x 10000 is 100,010,000 and fails. The largest int pair guards the multiplication: in
// 32 bits the product would wrap round to 1 and pass.
TEST_F(CloudConnectStepsTest, HeicBudget) {
    EXPECT_TRUE(CloudConnect::heicWithinBudget({10000, 10000}));
    EXPECT_FALSE(CloudConnect::heicWithinBudget({10001, 10000}));
    EXPECT_FALSE(CloudConnect::heicWithinBudget({2147483647, 2147483647}));
    EXPECT_TRUE(CloudConnect::heicWithinBudget({4032, 3024}));
}

}  // namespace
