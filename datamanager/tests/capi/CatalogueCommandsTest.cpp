// Catalogue, favourites, locale, fonts, analytics and online commands through the built library,
// each start a fresh child process with folders of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "capi/ChildLibrary.h"
#include "capi/PresetTree.h"
#include "support/DmTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace capi_test;
using Json = nlohmann::json;

// Fixture for commands that work on files: Config builds the start settings, Run starts the
// library in a child process and hands back the JSON that the body filled, and the test then
// checks it in the parent. Only what goes into that JSON returns, so the expectations stand after
// the run rather than inside the body. The temporary folder belongs to the fixture, so several
// runs within one test see the same files while different tests share nothing.
class CatalogueTest : public ::testing::Test {
protected:
    std::string Config(Json extra = Json::object()) const {
        // Entries in extra replace the defaults with the same key. The DmTest part of the data
        // paths in this file equals applicationName, so change them together.
        Json config = {{"appBasePath", root.Path() + "/app"}, {"applicationName", "DmTest"}};
        config.update(extra);
        return config.dump();
    }
    std::string Store() const { return root.Path() + "/data/Pelor/DmTest/TemplateData"; }
    std::string Favorites() const { return Store() + "/favorite.json"; }
    // Runs the body after initialize in a child.
    Json Run(const std::function<void(const Api&, Json&)>& body, Json extra = Json::object()) {
        // Built before the child starts, so the body always meets an initialised library. A test
        // that must prepare the environment before Initialize has to call RunInChild itself.
        const std::string config = Config(extra);
        return RunInChild(root.Path(), [&](const Api& api, Json& out) {
            api.Initialize(config);
            body(api, out);
        });
    }

    dm_test::TempFolder root;
};

// Gives for example {"params":{"favorite":true,"themeId":"t1"}}, with the flag as a JSON boolean
// and not as text.
std::string FavoriteArguments(const std::string& id, bool favorite) {
    return Json{{"params", {{"themeId", id}, {"favorite", favorite}}}}.dump();
}

// Each step adds two entries to the result, the reply and then the file text. Marking t1 twice
// keeps both entries, [t1,t2,t1], and unmarking it once removes both, leaving [t2]. Unmarking the
// unknown t9 still answers {} and leaves [].
TEST_F(CatalogueTest, FavouritesSequenceRewritesTheFile) {
    const std::string file = Favorites();
    const Json out = Run([&](const Api& api, Json& out) {
        const std::pair<const char*, bool> steps[] = {{"t1", true},  {"t2", true},  {"t1", true},
                                                      {"t1", false}, {"t2", false}, {"t9", false}};
        for (const auto& [id, favorite] : steps) {
            out.push_back(api.Execute("setFavorite", FavoriteArguments(id, favorite)));
            out.push_back(ReadText(file));
        }
        // Without "favorite" the id is unmarked; empty entries of a hand-made file go.
        WriteText(file, "[a,,b,a,]");
        // The hand-made text splits into a, empty, b, a and empty. Unmarking a drops both copies
        // and the empty entries are not written back, so [b] remains.
        out.push_back(api.Execute("setFavorite", R"({"params":{"themeId":"a"}})"));
        out.push_back(ReadText(file));
        // A file shorter than two characters counts as empty.
        WriteText(file, "x");
        out.push_back(api.Execute("setFavorite", FavoriteArguments("c", true)));
        out.push_back(ReadText(file));
    });
    const std::vector<std::string> files = {"[t1]", "[t1,t2]", "[t1,t2,t1]", "[t2]",
                                            "[]",   "[]",      "[b]",        "[c]"};
    // Six steps and two hand-made files give 8 pairs, 16 entries. The size is asserted first
    // because reading a const JSON array past its end is undefined.
    ASSERT_EQ(out.size(), 2 * files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(out[2 * i], "{}") << i;
        EXPECT_EQ(out[2 * i + 1], files[i]) << i;
    }
}

TEST_F(CatalogueTest, FavouritesThatCannotBeWrittenAnswer600AndKeepTheFolder) {
    const std::string file = Favorites();
    const Json out = Run([&](const Api& api, Json& out) {
        // A folder that is not empty takes the place of favorite.json, so the path can neither be
        // opened for writing nor be replaced by a plain rename or remove.
        fs::create_directories(file + "/inside");
        out.push_back(api.Execute("setFavorite", FavoriteArguments("t1", true)));
        out.push_back(fs::is_directory(file + "/inside"));
    });
    ASSERT_EQ(out.size(), 2u);
    // The reply is compared as text, so the spaces inside the braces and the quoted error code
    // count too.
    EXPECT_EQ(out[0],
              R"({ "errorCode" : "10020600", "errorMessage" : "Failed to register favorite." })");
    EXPECT_EQ(out[1], true);
}

// Each call has to read the list, add its id and write it back as one step. If two calls
// overlapped, the later write would lose the other's id, which the count and the set below would
// show.
TEST_F(CatalogueTest, EightThreadsMarkingAtOnceKeepEveryId) {
    const std::string file = Favorites();
    const Json out = Run([&](const Api& api, Json& out) {
        for (int round = 0; round < 5; ++round) {
            // Every round starts without a file, so its text holds only ids of that round.
            // Removing a missing file just returns false, which covers the first round.
            std::filesystem::remove(file);
            std::vector<std::thread> threads;
            for (int t = 0; t < 8; ++t) {
                // t and round are copied because the loops change them while the threads run. api
                // can be a reference since all threads are joined before it goes out of scope.
                threads.emplace_back([&api, t, round] {
                    for (int k = 0; k < 4; ++k) {
                        const std::string id = "r" + std::to_string(round) + "t" +
                                               std::to_string(t) + "k" + std::to_string(k);
                        // Calls the raw entry point from eight threads at once. The temporary
                        // argument string lives until the end of the whole statement, so its c_str
                        // pointer stays valid during the call.
                        api.Take(api.execute("setFavorite", FavoriteArguments(id, true).c_str()));
                    }
                });
            }
            for (std::thread& thread : threads) thread.join();
            out.push_back(ReadText(file));
        }
    });
    ASSERT_EQ(out.size(), 5u);
    for (int round = 0; round < 5; ++round) {
        std::string text = out[round];
        // The brackets are cut off with size() - 2, which would wrap around to a huge number for a
        // shorter text.
        ASSERT_GE(text.size(), 2u);
        std::set<std::string> ids;
        std::size_t count = 0;
        const std::string inner = text.substr(1, text.size() - 2);
        // Splits at commas: for "a,b" the first pass takes "a" and moves start to 2, the second
        // finds no comma, takes "b" and stops.
        for (std::size_t start = 0; start <= inner.size();) {
            const std::size_t comma = inner.find(',', start);
            // Without a further comma the length becomes npos - start, which substr limits to the
            // rest of the text.
            ids.insert(inner.substr(start, comma - start));
            ++count;
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        // 8 threads with 4 ids each make 32. The set alone would hide duplicates and the count
        // alone would hide a wrong id; together they show that each id is there exactly once.
        EXPECT_EQ(count, 32u) << text;
        for (int t = 0; t < 8; ++t) {
            for (int k = 0; k < 4; ++k) {
                const std::string id =
                    "r" + std::to_string(round) + "t" + std::to_string(t) + "k" + std::to_string(k);
                EXPECT_EQ(ids.count(id), 1u) << id;
            }
        }
    }
}

TEST_F(CatalogueTest, ListsAnsweredAsStoredOrEmptyWhenMissing) {
    const std::string res = ResourceFolderOf(root.Path());
    // The uneven spaces, the final newline and the two-byte UTF-8 character would change if the
    // list were parsed and written again, so an equal reply shows that the stored bytes are passed
    // on.
    const std::string selection = "{ \"themes\" : [\"a\", \"\xC3\xA9\"] }\n";
    WriteText(res + "/templates_preset/theme-selection-list-Card.json", selection);
    // The byte FF cannot occur in UTF-8, so the reply for this category falls back to {}.
    WriteText(res + "/templates_preset/theme-selection-list-Bad.json", "{\"x\":\"\xFF\"}");
    // A category id that climbs out of the resource folder reads nothing.
    fs::create_directories(res + "/templates_preset/theme-selection-list-x");
    // The id x/../../../secret completes the file name to
    // theme-selection-list-x/../../../secret.json. From the folder created above it goes up to
    // templates_preset, then the resource folder, then one level higher. That folder must exist,
    // or the path would fail to resolve for that reason alone.
    WriteText(root.Path() + "/app/addons/pelor-ubodt/secret.json", "{\"outside\":1}");
    const std::string store = Store();
    const Json out = Run([&](const Api& api, Json& out) {
        // No list file is there yet: the stamp and frame lists answer an empty array, the
        // selection list an empty object.
        out.push_back(api.Execute("getStampList"));
        out.push_back(api.Execute("getFrameList"));
        out.push_back(api.Execute("getTemplateSelectionList", R"({"categoryId":"Poster"})"));
        // Written after the first replies in the same process, so the new answers show that a
        // missing list is not remembered.
        WriteText(store + "/stamp-list.json", "[ {\"id\": 1} ]");
        WriteText(store + "/frame-list.json", "[\"f\"]\n");
        // The argument is not even JSON, yet the stored list comes back.
        out.push_back(api.Execute("getStampList", "ignored"));
        out.push_back(api.Execute("getFrameList", "{}"));
        out.push_back(api.Execute("getTemplateSelectionList", R"({"categoryId":"Card"})"));
        out.push_back(api.Execute("getTemplateSelectionList", R"({"categoryId":"Bad"})"));
        out.push_back(
            api.Execute("getTemplateSelectionList", R"({"categoryId":"x/../../../secret"})"));
        // C0 AF is an overlong form that UTF-8 forbids. The list that was served a moment ago now
        // answers [].
        WriteText(store + "/stamp-list.json", "[\"\xC0\xAF\"]");
        out.push_back(api.Execute("getStampList"));
    });
    const std::vector<std::string> expected = {
        "[]", "[]", "{}", "[ {\"id\": 1} ]", "[\"f\"]\n", selection, "{}", "{}", "[]"};
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

TEST_F(CatalogueTest, LocaleUnderJapaneseAndSystemVersionLayout) {
    const Json out = RunInChild(root.Path(), [&](const Api& api, Json& out) {
        // Has to come before Initialize, which is why this test does not use Run. The variable is
        // set in the child only, so the test process keeps its own locale.
        setenv("LC_ALL", "ja_JP.UTF-8", 1);
        api.Initialize(Config());
        out.push_back(api.Execute("getLocale"));
        out.push_back(api.Execute("getOSVersion", "x"));
    });
    ASSERT_EQ(out.size(), 2u);
    // From ja_JP.UTF-8 the encoding part is dropped in the reply. The whole text is compared,
    // including the uneven spaces between the fields.
    EXPECT_EQ(out[0],
              "{\"locale\": \"ja_JP\", \"REGION\": \"asia\", \"AREA\": \"JP\", \"LANG\": \"JP\", "
              "\"gengo\": { \"gengo\": [{ \"wareki\": \"\xE6\x98\xAD\xE5\x92\x8C\", "
              "\"begin_year\": 1926, \"begin_month\": 12}, { \"wareki\": "
              "\"\xE5\xB9\xB3\xE6\x88\x90\",   \"begin_year\": 1989,  \"begin_month\": 1}]} }");
    const std::string version = out[1];
    // The version digits depend on the machine, so only the layout is fixed: two numbers in
    // osVersion, one in patchVersion and a space before the comma. regex_match needs the whole
    // reply to fit.
    EXPECT_TRUE(std::regex_match(
        version, std::regex(R"(\{"arch": "4", "osVersion": "\d+\.\d+" , "patchVersion": "\d+"\})")))
        << version;
}

// Adds a private font folder to the fixture, so that the list depends on seven known files and not
// on the fonts installed on the machine.
class FontListTest : public CatalogueTest {
protected:
    void SetUp() override {
        const std::string fonts = root.Path() + "/fonts";
        fs::create_directories(fonts);
        const std::string system = "/usr/share/fonts/truetype/dejavu/";
        for (const char* name :
             {"DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf", "DejaVuSans.ttf",
              "DejaVuSans-Bold.ttf", "DejaVuSansCondensed.ttf", "DejaVuSerif-Italic.ttf"}) {
            // copy_file throws when the source is missing, so the DejaVu fonts must be installed
            // at exactly this place or SetUp fails.
            fs::copy_file(system + name, fonts + "/" + name);
        }
        // The same face a second time: one record.
        fs::copy_file(system + "DejaVuSans.ttf", fonts + "/copy-of-sans.ttf");
        // The configuration names one font folder and keeps the cache under the temporary root, so
        // fontconfig neither adds system fonts nor touches the user's cache.
        m_ConfigFile = root.Path() + "/fonts.conf";
        WriteText(m_ConfigFile, "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + fonts +
                                    "</dir><cachedir>" + root.Path() +
                                    "/fontcache</cachedir></fontconfig>\n");
    }
    // Sets FONTCONFIG_FILE before Initialize, so the library starts with the private configuration
    // already in place. Each call is a new child, so two calls with different settings do not
    // affect each other.
    Json FontList(Json extra) {
        const std::string config = Config(extra);
        const Json out = RunInChild(root.Path(), [&](const Api& api, Json& out) {
            setenv("FONTCONFIG_FILE", m_ConfigFile.c_str(), 1);
            api.Initialize(config);
            out.push_back(api.Execute("getFontList"));
        });
        // A null result makes the caller's comparison fail instead of reading a missing entry.
        if (out.size() != 1u) return nullptr;
        const std::string text = out[0];
        // Checked on the raw text because parsing discards the line breaks and indentation.
        EXPECT_NE(text.find("\n  "), std::string::npos) << "pretty-printed";
        return Json::parse(text, nullptr, false);
    }
    std::string m_ConfigFile;
};

TEST_F(FontListTest, RegularFacesOfThePrivateFonts) {
    const Json list = FontList(Json::object());
    // Of the seven files the bold, oblique and italic ones are left out and the copy of DejaVuSans
    // adds nothing, so two remain. Their order in the array matters to the comparison; the order
    // of keys inside an object does not.
    const Json expected = Json::parse(R"({"data":{
        "defaultFontFamily":"",
        "fonts":[
          {"bold":false,"italic":false,"fontFamily":"DejaVuSansCondensed",
           "fontName":"DejaVuSansCondensed","label":"DejaVu Sans Condensed"},
          {"bold":false,"italic":false,"fontFamily":"DejaVuSans","fontName":"DejaVuSans",
           "label":"DejaVu Sans"}],
        "garbageFont":[{"bold":false,"italic":false,"fontName":"Adobe Blank",
                        "label":"Adobe Blank","fontFamily":"Adobe Blank"}],
        "garbageFontKey":"Adobe Blank"}})");
    EXPECT_EQ(list, expected);
    EXPECT_EQ(FontList({{"defaultFontMac", "DejaVuSans"}})["data"]["defaultFontFamily"],
              "DejaVuSans");
}

TEST_F(CatalogueTest, AnalyticsQueueOnlyWithConsentAndNeverTheSecret) {
    const std::string secret = "GA-secret-4711";
    const std::string queue = root.Path() + "/data/Pelor/DmTest/ga/queue.jsonl";
    const Json out = Run(
        [&](const Api& api, Json& out) {
            // Consent is an ordinary preference whose value is the text "true" or "false", not a
            // JSON boolean.
            auto consent = [&api](const char* value) {
                api.Execute("setPreferences",
                            Json{{"key", "canResearchUsageStatus"}, {"value", value}}.dump());
            };
            // Sent before any consent was stored: the reply is {} as usual, so only the missing
            // queue file shows that nothing was recorded.
            out.push_back(api.Execute("sendGA", R"({"type":"screen","screenName":"Top"})"));
            out.push_back(fs::exists(queue));
            consent("true");
            out.push_back(api.Execute("sendGA", R"({"type":"screen","screenName":"Top"})"));
            out.push_back(api.Execute("sendGA", R"({"type":"event","label":"x","n":2})"));
            out.push_back(ReadText(queue));
            consent("false");
            out.push_back(api.Execute("sendGA", R"({"type":"screen","screenName":"Later"})"));
            out.push_back(fs::exists(queue));
            consent("true");
            api.Execute("sendGA", R"({"type":"screen","screenName":"Again"})");
            out.push_back(fs::exists(queue));
            out.push_back(api.Execute("removeCollectedGAData", ""));
            out.push_back(fs::exists(queue));
        },
        {{"apiSecret", secret}, {"mesaurementId", "G-77"}});
    // The entries follow the order of the calls: 0 and 1 before consent, 2 to 4 with it, 5 and 6
    // after it was withdrawn, 7 when given again, 8 and 9 for the removal.
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[0], "{}");
    EXPECT_EQ(out[1], false);
    EXPECT_EQ(out[2], "{}");
    EXPECT_EQ(out[3], "{}");
    const std::vector<std::string> lines = dm_test::Lines(out[4]);
    ASSERT_EQ(lines.size(), 2u);
    const Json screen = Json::parse(lines[0]);
    EXPECT_EQ(screen["type"], "screen_view");
    EXPECT_EQ(screen["screenName"], "Top");
    // The value enters through the start settings under the key mesaurementId and appears in the
    // record under measurementId; the two spellings are separate keys.
    EXPECT_EQ(screen["measurementId"], "G-77");
    const Json event = Json::parse(lines[1]);
    // Fields of the event other than its type become key and value pairs. The JSON library treats
    // 2 and 2.0 as equal, so this does not fix how the number is written.
    EXPECT_EQ(event["parameters"], Json::parse(R"([{"key":"label","value":"x"},
                                                   {"key":"n","value":2.0}])"));
    EXPECT_EQ(out[5], "{}");
    EXPECT_EQ(out[6], false);  // withdrawn consent drops the queue
    EXPECT_EQ(out[7], true);
    EXPECT_EQ(out[8], "{}");
    EXPECT_EQ(out[9], false);
    // Searches every regular file left under the root after the child has ended, including
    // settings and preferences, not just the analytics folder.
    for (const auto& entry : fs::recursive_directory_iterator(root.Path())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(ReadText(entry.path()).find(secret), std::string::npos) << entry.path();
    }
}

TEST_F(CatalogueTest, RemovingCollectedDataAtStartDropsTheQueueOfAnEarlierRun) {
    const std::string queue = root.Path() + "/data/Pelor/DmTest/ga/queue.jsonl";
    const Json first = Run([&](const Api& api, Json& out) {
        api.Execute("setPreferences", R"({"key":"canResearchUsageStatus","value":"true"})");
        api.Execute("sendGA", R"({"type":"screen","screenName":"Top"})");
        out.push_back(fs::exists(queue));
    });
    // A second process on the same root, so the queue it finds was left by the first one. It sends
    // nothing itself before the removal.
    const Json second = Run([&](const Api& api, Json& out) {
        out.push_back(api.Execute("removeCollectedGAData"));
        out.push_back(fs::exists(queue));
    });
    // Shows that the queue did exist after the first run; otherwise its absence after the second
    // would prove nothing.
    EXPECT_EQ(first, Json::parse("[true]"));
    EXPECT_EQ(second, Json::parse(R"(["{}", false])"));
}

TEST_F(CatalogueTest, OnlineCommandsAnswerTheWrappersOfAnUninitialisedClient) {
    const Json out = Run([&](const Api& api, Json& out) {
        const char* content[] = {"getCMSTemplateList",   "getNoticeFeed",
                                 "getCMSPickupContents", "downloadTemplateThumbnails",
                                 "downloadTemplate",     "cancelDownloadTemplate"};
        for (const char* name : content) {
            out.push_back(api.Execute(name, R"({"typeList":"frame","thumbnails":[]})"));
        }
        // The same command as the first one above, now with an empty typeList. It answers its own
        // error and not the one about initialisation, so the argument is checked first.
        out.push_back(api.Execute("getCMSTemplateList", R"({"typeList":""})"));
        out.push_back(api.Execute("getAllTypeContentDownload"));
        out.push_back(api.Execute("cancelGetCloudContent"));
        const char* cloud[] = {"getCloudServiceList", "authorizeCloudService", "getCloudDataList",
                               "getCloudContent",     "logoutCloudService",    "getUserId",
                               "getFilePickerUrl"};
        for (const char* name : cloud) out.push_back(api.Execute(name, R"({"service":"1"})"));
    });
    // Six content commands, three single calls and seven cloud commands make 16 replies, at
    // positions 0 to 5, 6 to 8 and 9 to 15.
    ASSERT_EQ(out.size(), 16u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out[i],
                  R"({ "errorCode" : "10210000", "errorMessage" : "LibCMS Not initialized" })")
            << i;
    }
    EXPECT_EQ(out[6], R"({ "errorCode" : "10020010", "errorMessage" : "typeList is empty" })");
    EXPECT_EQ(out[7], R"({"list_type_content":[]})");
    EXPECT_EQ(out[8], "{}");
    // In the same order as the cloud command names above, since reply 9 + i is matched with
    // message i.
    const char* messages[] = {"LibZCS getServiceList Failed.",
                              "authorizeCloudService get auth url error",
                              "getCloudImageList error",
                              "getCloudContent error",
                              "logoutCloudService error",
                              "getUserId error",
                              "getFilePickerUrl get filePickerUrl error"};
    for (int i = 0; i < 7; ++i) {
        const Json reply = Json::parse(out[9 + i].get<std::string>());
        EXPECT_EQ(reply["errorMessage"], messages[i]) << i;
        // These replies carry the code as a number, while the content errors above carry it as
        // text. Asserted first because get<long> throws on a string.
        ASSERT_TRUE(reply["errorCode"].is_number()) << i;
        // Only the leading digits are fixed: any code from 10220000 to 10229999 gives 1022.
        EXPECT_EQ(reply["errorCode"].get<long>() / 10000, 1022) << i;
    }
}

}  // namespace
