// The C interface and command dispatcher, through the built library in fresh child processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "capi/ChildLibrary.h"
#include "support/DmTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using capi_test::Api;
using capi_test::RunInChild;
using Json = nlohmann::json;

// Exercises the library's text commands by running a list of calls in a child process and checking
// the replies afterwards. Each test owns a temporary root folder; RunInChild runs the lambda
// against the library and brings the replies back as one JSON array in call order. Replies are
// then checked by index, so adding or moving a call shifts the numbers in the assertions below it.
// Tests that need a configured library call initialize first, with Config pointing it at the root.
// Many checks compare whole reply texts, where spacing counts as much as values.
const char kNoSuchMethod[] =
    R"({ "result" : "false", "code" : "10019001", "message" : "no such method" })";

// Keys in extra replace the base keys of the same name, since update overwrites at the top level;
// a nested object is replaced whole, not merged.
std::string Config(const std::string& root, Json extra = Json::object()) {
    Json config = {{"appBasePath", root + "/app"}, {"applicationName", "DmTest"}};
    config.update(extra);
    return config.dump();
}

// The twelve replies fall into groups: 0 to 2 are the life cycle, 3 to 7 are names that must be
// refused, 8 and 9 show that commands still work after term, and 10 and 11 pass null pointers.
TEST(UBODesktop, LifeCycleCommandsAndExactNames) {
    dm_test::TempFolder root;
    const Json out = RunInChild(root.Path(), [&](const Api& api, Json& out) {
        out.push_back(api.Initialize(Config(root.Path())));
        // The argument is not valid JSON and the reply must still be {}, so startApplication may
        // not come to depend on parsing it.
        out.push_back(api.Execute("startApplication", "not json {"));
        out.push_back(api.Execute("terminateApplication", "x"));
        // Names must match exactly: this one differs from getStampList in letter case, and the
        // next two differ from real names by one trailing or leading space, so neither case
        // folding nor trimming may be added to the lookup.
        out.push_back(api.Execute("getstamplist"));
        out.push_back(api.Execute("getStampList "));
        out.push_back(api.Execute(" startApplication"));
        out.push_back(api.Execute("noSuchCommand"));
        out.push_back(api.Execute(""));
        out.push_back(api.Take(api.term("bye")));
        out.push_back(api.Execute("startApplication", "{}"));
        // A null command name must give the same reply as an unknown one, while a null argument to
        // a known command, in the next call, must still run it.
        out.push_back(api.Take(api.execute(nullptr, nullptr)));
        out.push_back(api.Take(api.execute("startApplication", nullptr)));
        // This adds no reply to the list; the call has to accept null and return.
        api.freeReturnValue(nullptr);
    });
    // Indexing a const JSON array past its end is undefined, so the count is asserted before the
    // first element is read.
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[0], R"({"needsLoadPreset":true})");
    EXPECT_EQ(out[1], "{}");
    EXPECT_EQ(out[2], "");  // a block holding only the NUL
    for (int i : {3, 4, 5, 6, 7}) EXPECT_EQ(out[i], kNoSuchMethod) << i;
    EXPECT_EQ(out[8], "{}");
    EXPECT_EQ(out[9], "{}");
    EXPECT_EQ(out[10], kNoSuchMethod);
    EXPECT_EQ(out[11], "{}");
}

// The calls build on each other: the preference stored by the first is read back by the second and
// third, so their order matters.
TEST(UBODesktop, PreferenceAndCollageCommandsReachTheirHandlers) {
    dm_test::TempFolder root;
    const Json out = RunInChild(root.Path(), [&](const Api& api, Json& out) {
        api.Take(api.initialize(Config(root.Path()).c_str()));
        out.push_back(api.Execute("setPreferences", R"({"key":"color","value":"blue"})"));
        out.push_back(api.Execute("getPreferences", R"({"key":"color"})"));
        out.push_back(api.Execute("getMultPreferences", R"({"keys":["color","none"]})"));
        out.push_back(api.Execute("setCollageType", R"({"collageType":8})"));
        out.push_back(api.Execute("resetCollageCounter", ""));
    });
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], "");
    EXPECT_EQ(out[1], "blue");
    // Both sides are parsed so that key order and spacing do not matter. The key none was not set,
    // and it must come back as an empty string and not be left out.
    EXPECT_EQ(Json::parse(out[2].get<std::string>()), Json::parse(R"({"color":"blue","none":""})"));
    EXPECT_EQ(Json::parse(out[3].get<std::string>())["result"], "true");
    // This shows only that the name is dispatched; the content of the reply is left open.
    EXPECT_NE(out[4], kNoSuchMethod);
}

// Every command name of execute, written out here apart from the library's table.
const char* const kCommandNames[] = {"startApplication",
                                     "terminateApplication",
                                     "contestsInitalize",
                                     "networkInitialize",
                                     "getStampList",
                                     "getFontList",
                                     "getLocale",
                                     "getOSVersion",
                                     "setPreferences",
                                     "getPreferences",
                                     "getMultPreferences",
                                     "registImages",
                                     "newWork",
                                     "createImageId",
                                     "createWork",
                                     "loadWork",
                                     "copyWork",
                                     "saveWork",
                                     "getSaveWorkList",
                                     "deleteWork",
                                     "checkSVG",
                                     "finishConvertWork",
                                     "getTemplateSelectionList",
                                     "setFavorite",
                                     "getFrameList",
                                     "getCalendarDetailInfo",
                                     "updateCalendarDetail",
                                     "updateUserCalendar",
                                     "updateDisclabelDetail",
                                     "getTemplateImages",
                                     "decodeTemplateImage",
                                     "decodeTemplateImages",
                                     "sendGA",
                                     "removeCollectedGAData",
                                     "splitPNG",
                                     "getCMSTemplateList",
                                     "downloadTemplateThumbnails",
                                     "getNoticeFeed",
                                     "getCMSPickupContents",
                                     "downloadTemplate",
                                     "prepareDownloadedTemplate",
                                     "cancelDownloadTemplate",
                                     "getAllTypeContentDownload",
                                     "getHttpContent",
                                     "getCloudServiceList",
                                     "authorizeCloudService",
                                     "getCloudDataList",
                                     "getCloudContent",
                                     "logoutCloudService",
                                     "getUserId",
                                     "cancelGetCloudContent",
                                     "getFilePickerUrl",
                                     "setCollageType",
                                     "initializeCollagePrint",
                                     "getImageNumOnOnePrint",
                                     "addCollageImage",
                                     "getHttpJsonContent",
                                     "calculateCollageLayoutWithCheckResult",
                                     "getCollageLayout",
                                     "resetCollageCounter"};

// A name passes when its reply differs from the no such method text. A command that fails for some
// other reason, such as the empty argument object, still counts as dispatched.
TEST(UBODesktop, EveryCommandNameDispatches) {
    const std::set<std::string> names(std::begin(kCommandNames), std::end(kCommandNames));
    // The set drops duplicates, so a name listed twice gives fewer than 60 and stops the test.
    // When a command is added, both the table and this number change.
    ASSERT_EQ(names.size(), 60u);
    dm_test::TempFolder root;
    const Json out = RunInChild(root.Path(), [&](const Api& api, Json& out) {
        api.Take(api.initialize(Config(root.Path()).c_str()));
        // All names run in one process in table order, so terminateApplication comes second and
        // the later names must still be found after it.
        for (const char* name : kCommandNames) out.push_back(api.Execute(name, "{}"));
    });
    ASSERT_EQ(out.size(), std::size(kCommandNames));
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_NE(out[i], kNoSuchMethod) << kCommandNames[i] << " does not dispatch";
    }
}

TEST(UBODesktop, NetworkInitializeAnswersTheStubClients) {
    dm_test::TempFolder root;
    const Json out = RunInChild(root.Path(), [&](const Api& api, Json& out) {
        api.Take(api.initialize(Config(root.Path()).c_str()));
        out.push_back(api.Execute("networkInitialize", "{}"));
    });
    ASSERT_EQ(out.size(), 1u);
    // The reply is compared as text, not parsed, so the spaces inside the braces and the order of
    // the four keys are part of what is checked.
    EXPECT_EQ(out[0], R"({ "needsProxyAuth" : false, "cms" : false, "zcs" : false, )"
                      R"("zcsInitializingErrorCode" : 99991099 })");
}

// The configuration carries a known value under apiSecret and switches the log on through
// nativelog. After the child has finished, the test reads the files under the root and looks for
// that value.
TEST(UBODesktop, StartUpLogsTheConfigurationWithoutTheSecret) {
    dm_test::TempFolder root;
    const std::string secret = "S3cr3t-Value-77";
    const Json nativelog = {{"level", 1}, {"channels", 2}, {"fileName", "dmlog"}};
    const std::string config =
        Config(root.Path(), {{"apiSecret", secret}, {"nativelog", nativelog}});
    RunInChild(root.Path(), [&](const Api& api, Json&) {
        api.Take(api.initialize(config.c_str()));
        api.Take(api.term("end"));
    });
    bool sawLine = false;
    for (const auto& entry : fs::recursive_directory_iterator(root.Path())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // This applies to whichever file is found, not just the log, so a copy of the value in
        // some other file under the root fails too.
        EXPECT_EQ(text.find(secret), std::string::npos) << entry.path();
        // The start-up line and the key name must appear in the same file: the key may be logged,
        // its value may not.
        if (text.find("UBODesktop::initialize  : arg : ") != std::string::npos &&
            text.find("apiSecret") != std::string::npos) {
            sawLine = true;
        }
    }
    // Without this, a run that wrote no log would pass, because the value would be absent from
    // files that do not exist.
    EXPECT_TRUE(sawLine);
}

TEST(UBODesktop, UnparsableConfigurationStartsWithNoneSet) {
    dm_test::TempFolder root;
    // Without a configuration the logger is off; the text is only checked not to crash start-up.
    const Json out = RunInChild(root.Path(), [&](const Api& api, Json& out) {
        // The text is not JSON, yet initialize must give its normal reply, and the command after
        // it must work.
        out.push_back(api.Initialize("apiSecret: x"));
        out.push_back(api.Execute("startApplication"));
    });
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], R"({"needsLoadPreset":true})");
    EXPECT_EQ(out[1], "{}");
}

// No initialize comes first, so these functions have to work on an unconfigured library. Indexes
// start at zero: 0 is Sunday, 6 is Saturday and 11 is December.
TEST(UBODesktop, DateNamesInTheCLocaleAndEmptyOutsideTheirRange) {
    dm_test::TempFolder root;
    const Json out = RunInChild(root.Path(), [&](const Api& api, Json& out) {
        const char* sunday = api.getDaysOfWeekText(0);
        const char* saturday = api.getDaysOfWeekLongText(6);
        const char* december = api.getMonthText(11);
        // The three pointers are read only after all three calls. If the functions shared one
        // buffer, all of them would now read Dec.
        out.push_back(sunday);
        out.push_back(saturday);
        out.push_back(december);
        // The values -1 and 7 lie just outside 0 to 6, as 12 does just outside 0 to 11 for months.
        // They give replies 3 to 5, which must be empty strings.
        for (int bad : {-1, 7}) out.push_back(api.getDaysOfWeekText(bad));
        out.push_back(api.getMonthText(12));
    });
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0], "Sun");
    EXPECT_EQ(out[1], "Saturday");
    EXPECT_EQ(out[2], "Dec");
    for (int i : {3, 4, 5}) EXPECT_EQ(out[i], "") << i;
}

}  // namespace
