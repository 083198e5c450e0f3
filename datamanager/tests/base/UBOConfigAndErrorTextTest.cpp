// Tests of the process-wide configuration and of the error result texts.
#include <gtest/gtest.h>

#include <climits>
#include <nlohmann/json.hpp>

#include "UBODataManager.h"
#include "base/config/UBOConfig.h"
#include "base/error/ErrorResultText.h"
#include "store/UboDataManager.h"
#include "support/StoreEnvironment.h"

namespace {

using pelor::ubodatamanager::UBOConfig;

// Checks the shared UBOConfig and the texts of error results. A configuration is handed over as
// JSON text to initialize and then read either by key, through stringForKey and numberForKey, or
// through named properties such as docPath and logLevel. Each initialize starts afresh, and since
// the instance belongs to the process, TearDown resets it. The error test compares the store's
// function with the exported C function, which must give the same bytes.
class ConfigTest : public ::testing::Test {
protected:
    void TearDown() override { dm_test::ResetProcessState(); }
    UBOConfig& Config() { return UBOConfig::sharedInstance(); }
};

TEST_F(ConfigTest, ValuesByKindThroughStringAndNumberForKey) {
    Config().initialize(std::string(R"({"s":"text","n":3,"f":-2.9,"t":"3","ws":"  -12x",
        "x":"abc","b":true,"z":null,"o":{"a":1},"a":[1],"big":1e12,"neg":"-99999999999",
        "u":18446744073709551615,"nativelog":{"level":"4","channels":2.5,"fileName":"dm"}})"));
    struct Row {
        const char* key;
        const char* text;
        int number;
    };
    // Text is read as a number from its start: blanks are skipped and reading stops at the first
    // other character, so "  -12x" gives -12 and "abc" gives 0. Fractions are cut towards zero, so
    // -2.9 gives -2, and values beyond int stop at INT_MAX or INT_MIN. A boolean has a text but
    // counts as 0, while null, objects and arrays give an empty text and 0.
    const Row rows[] = {
        {"s", "text", 0},
        {"n", "3", 3},
        {"f", "-2.9", -2},
        {"t", "3", 3},
        {"ws", "  -12x", -12},
        {"x", "abc", 0},
        {"b", "true", 0},
        {"z", "", 0},
        {"o", "", 0},
        {"a", "", 0},
        {"big", "1000000000000.0", INT_MAX},
        {"neg", "-99999999999", INT_MIN},
        {"u", "18446744073709551615", INT_MAX},
        {"absent", "", 0},
        {"level", "", 0},  // nested keys are not found at the top level
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Config().stringForKey(row.key), row.text) << row.key;
        EXPECT_EQ(Config().numberForKey(row.key), row.number) << row.key;
    }
    // The nested settings follow the same conversions: the string "4" is read as 4, and 2.5
    // channels become 2.
    EXPECT_EQ(Config().logLevel(), 4);
    EXPECT_EQ(Config().logChannels(), 2);
    EXPECT_EQ(Config().logFileName(), "dm");
    // A named property keeps absence apart as nullopt, where stringForKey answers an empty text.
    EXPECT_EQ(Config().appName(), std::nullopt);
}

TEST_F(ConfigTest, LaterInitializeReplacesEveryPropertyAndBrokenTextIsNoConfiguration) {
    Config().initialize(std::string(R"({"docPath":"/d","appBasePath":"/b","appVersion":7,
        "applicationName":"App","nativelog":{"level":2,"channels":3,"fileName":"f"}})"));
    EXPECT_EQ(Config().docPath(), "/d");
    EXPECT_EQ(Config().appBasePath(), "/b");
    EXPECT_EQ(Config().appVersion(), "7");
    EXPECT_EQ(Config().appName(), "App");
    EXPECT_EQ(Config().logChannels(), 3);
    // nativelog is a string here and not an object, so the level and channels fall back to 0 and
    // the file name to nullopt. Nothing of the first configuration shows through.
    Config().initialize(std::string(R"({"nativelog":"off"})"));
    EXPECT_EQ(Config().docPath(), std::nullopt);
    EXPECT_EQ(Config().appName(), std::nullopt);
    EXPECT_EQ(Config().logLevel(), 0);
    EXPECT_EQ(Config().logChannels(), 0);
    EXPECT_EQ(Config().logFileName(), std::nullopt);
    // "[1,2]" is valid JSON but not an object, and it is turned down just like text that cannot be
    // parsed.
    for (const char* text : {"not json", "[1,2]", ""}) {
        Config().initialize(std::string(text));
        EXPECT_EQ(Config().stringForKey("nativelog"), "");
        EXPECT_TRUE(Config().config().is_null());
    }
}

TEST(ErrorResultText, ByteForByte) {
    struct Row {
        int number;
        const char* message;
        const char* expected;
    };
    // The code is "1002" followed by the number padded with zeros to four characters, the sign
    // included: 10 gives 0010 and -5 gives -005. Longer numbers are not cut, so 12345 gives a code
    // of nine digits. Quotes, backslashes and control characters are escaped, and a byte that is
    // not UTF-8 is replaced by U+FFFD, the bytes EF BF BD.
    const Row rows[] = {
        {10, "workId is empty",
         R"({ "errorCode" : "10020010", "errorMessage" : "workId is empty" })"},
        {600, "Failed to register favorite.",
         R"({ "errorCode" : "10020600", "errorMessage" : "Failed to register favorite." })"},
        {7330, "x", R"({ "errorCode" : "10027330", "errorMessage" : "x" })"},
        {12345, "five", R"({ "errorCode" : "100212345", "errorMessage" : "five" })"},
        {-5, "neg", R"({ "errorCode" : "1002-005", "errorMessage" : "neg" })"},
        {-1234, "neg4", R"({ "errorCode" : "1002-1234", "errorMessage" : "neg4" })"},
        {7, "a \"q\" \\ \n\t\x01 z",
         R"({ "errorCode" : "10020007", "errorMessage" : "a \"q\" \\ \n\t\u0001 z" })"},
        {0, "bad \xFF byte",
         "{ \"errorCode\" : \"10020000\", \"errorMessage\" : \"bad \xEF\xBF\xBD byte\" }"},
    };
    for (const Row& row : rows) {
        const std::string store =
            pelor::ubodatamanager::UboDataManager::createErrorJson(row.number, row.message);
        EXPECT_EQ(store, row.expected);
        // The exported function returns a buffer the caller has to release with freeReturnValue,
        // so the text is copied and compared before that call.
        char* exported = createErrorJson(row.number, row.message);
        ASSERT_NE(exported, nullptr);
        EXPECT_EQ(std::string(exported), store);
        freeReturnValue(exported);
        const nlohmann::json parsed = nlohmann::json::parse(store);
        EXPECT_EQ(parsed.size(), 2u);
        // The row with number 0 is left out because its message holds the replaced byte and no
        // longer equals the input.
        if (row.number != 0) {
            EXPECT_EQ(parsed["errorMessage"], row.message);
        }
    }
    // The prefix is a parameter of the underlying function, so another one gives a code of its own
    // range.
    EXPECT_EQ(pelor::ubodatamanager::CreateErrorResultText("1021", 0, "LibCMS Not initialized"),
              R"({ "errorCode" : "10210000", "errorMessage" : "LibCMS Not initialized" })");
    // A null message is accepted and written as an empty one.
    char* nullMessage = createErrorJson(1, nullptr);
    EXPECT_STREQ(nullMessage, R"({ "errorCode" : "10020001", "errorMessage" : "" })");
    freeReturnValue(nullMessage);
}

}  // namespace
