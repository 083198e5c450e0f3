// Tests of CSettingsManager's user-interface language: its file, cache and defaults.
#include <gtest/gtest.h>

#include "CApplicationContext.h"
#include "CSettingsManager.h"
#include "json/CJsonObject.h"
#include "support/TempFolder.h"
#include "wrapper/host/PLBundle.h"

using pelor::sdk::rendering::CApplicationContext;
using pelor::sdk::rendering::CSettingsManager;
using pelor::sdk::rendering::json::CJsonObject;
using pelor::sdk::rendering::OCWrapper::PLBundle;

namespace {

// These tests fix the two inputs a language answer can come from, the locale reported to PLBundle
// and the settings.json under the base path, and then read replies and the file back. The context
// and the locale source are process-wide, so SetUp points the first at this test's own folder and
// TearDown resets the second.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        CApplicationContext::GetInstance().setApplicationBasePath(base.Path());
    }
    void TearDown() override { PLBundle::SetLocaleSourceForTest({}); }
    // The lambda holds its own copy of the id, so the source stays valid after the argument is
    // gone.
    void Locale(const std::string& id) {
        PLBundle::SetLocaleSourceForTest([id] { return id; });
    }
    std::string Stored() { return ReadBytes(base / "settings/settings.json"); }

    TempFolder base;
};

struct SetCase {
    const char* locale;
    const char* request;
    int code;            // 0 for success
    const char* stored;  // the "lang" stored afterwards, nullptr for no file written
};

TEST_F(LanguageTest, SetLanguage) {
    // An empty "lang" asks for the locale's language, cut to its first part: "ja_JP.UTF-8@x"
    // stores "ja_JP". A refusal can still write the file: "xx_YY" answers 2002 yet stores "en_US".
    // An absent or non-text "lang" writes nothing. "EN_US" shows that case matters.
    const SetCase cases[] = {
        {"en_US", "{\"lang\":\"fr_FR\"}", 0, "fr_FR"},
        {"en_US", "{\"lang\":\"xx_XX\"}", 2002, "en_US"},
        {"en_US", "{\"lang\":\"EN_US\"}", 2002, "en_US"},
        {"ja_JP", "{\"lang\":\"\"}", 0, "ja_JP"},
        {"ja_JP.UTF-8@x", "{\"lang\":\"\"}", 0, "ja_JP"},
        {"xx_YY", "{\"lang\":\"\"}", 2002, "en_US"},
        {"en_US", "{}", 2002, nullptr},
        {"en_US", "{\"lang\":5}", 2002, nullptr},
    };
    for (const auto& c : cases) {
        // A folder and a manager per case keep the stored and the cached language of one case out
        // of the next.
        TempFolder fresh;
        CApplicationContext::GetInstance().setApplicationBasePath(fresh.Path());
        Locale(c.locale);
        CSettingsManager manager;
        CJsonObject reply(manager.SetLanguage(c.request));
        if (c.code == 0) {
            EXPECT_EQ(reply.ToJsonString(), "{\"result\":\"true\"}") << c.request;
        } else {
            EXPECT_EQ(reply.GetJson()["code"], c.code) << c.request;
        }
        const std::string file = ReadBytes(fresh / "settings/settings.json");
        if (c.stored) {
            EXPECT_EQ(CJsonObject(file).GetJson()["lang"], c.stored) << c.request;
        } else {
            EXPECT_EQ(file, "") << c.request;
        }
    }
}

TEST_F(LanguageTest, GetLanguageCachesAndFallsBack) {
    Locale("de_DE.UTF-8");
    CSettingsManager manager;
    EXPECT_EQ(manager.GetLanguage(), "de_DE");
    EXPECT_EQ(CJsonObject(Stored()).GetJson()["lang"], "de_DE");
    // Answered from memory afterwards.
    WriteBytes(base / "settings/settings.json", "{\"lang\":\"it_IT\"}");
    EXPECT_EQ(manager.GetLanguage(), "de_DE");

    // A second manager has no cached answer, so it reads the file, which wins over the de_DE
    // locale.
    CSettingsManager fromFile;
    EXPECT_EQ(fromFile.GetLanguage(), "it_IT");

    // With no settings file and a locale that names no known language, the answer is "en_US".
    for (const char* locale : {"C", "POSIX", "", "xx_XX"}) {
        TempFolder fresh;
        CApplicationContext::GetInstance().setApplicationBasePath(fresh.Path());
        Locale(locale);
        CSettingsManager m;
        EXPECT_EQ(m.GetLanguage(), "en_US") << locale;
    }
}

TEST_F(LanguageTest, SetKeepsOtherSettingsMembers) {
    WriteBytes(base / "settings/settings.json", "");
    std::filesystem::create_directories(base / "settings");
    WriteBytes(base / "settings/settings.json", "{\"version\":4}");
    CSettingsManager manager;
    manager.SetLanguage("{\"lang\":\"ko_KR\"}");
    // The exact text can be compared because members are written in key order, "lang" before
    // "version".
    EXPECT_EQ(Stored(), "{\"lang\":\"ko_KR\",\"version\":4}");
}

}  // namespace
