// Tests of the process-wide locale: system and host locales mapped to the library's codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/locale/UBOLocale.h"
#include "platform/SystemLocale.h"
#include "support/StoreEnvironment.h"

namespace {

using pelor::ubodatamanager::UBOLocale;

// The tests compare this text character by character with gengo() and readGengoJson(), so the
// uneven spacing between its fields is part of the expected value.
const char kBuiltInGengo[] =
    "{ \"gengo\": [{ \"wareki\": \"\xE6\x98\xAD\xE5\x92\x8C\", \"begin_year\": 1926, "
    "\"begin_month\": 12}, { \"wareki\": \"\xE5\xB9\xB3\xE6\x88\x90\",   \"begin_year\": 1989,  "
    "\"begin_month\": 1}]}";

// One case: the first two fields are the environment, where null means the variable is unset, and
// the other six are what the locale must answer for it.
struct LocaleRow {
    const char* lcAll;
    const char* lang;
    const char* locale;
    const char* language;
    const char* region;
    const char* area;
    const char* vkLang;
    const char* zcsLang;
};

// Language and country are resolved separately: fa_IR keeps the area IR but falls back to the
// language en, while de_XX keeps de and gets the area Others with the region america. What follows
// the dot or the @ has no effect on these results. The last row sets both variables, and LC_ALL
// wins.
const LocaleRow kRows[] = {
    {nullptr, "ja_JP.UTF-8", "ja_JP", "ja", "asia", "JP", "JP", "ja"},
    {nullptr, "zh_TW.UTF-8", "en_US", "tc", "asia", "TW", "TC", "en"},
    {nullptr, "zh_HK", "en_US", "tc", "asia", "HK", "TC", "en"},
    {nullptr, "zh_CN.GB2312", "zh_CN", "sc", "asia", "CN", "SC", "zh-cn"},
    {nullptr, "nb_NO.UTF-8@euro", "en_US", "no", "europe", "NO", "NO", "en"},
    {nullptr, "ar_EG.UTF-8", "en_US", "en", "america", "Others", "AR", "en"},
    {nullptr, "fa_IR", "en_US", "en", "america", "IR", "FA", "en"},
    {nullptr, "de_XX", "de_DE", "de", "america", "Others", "DE", "de"},
    {nullptr, "C", "en_US", "en", "america", "Others", "EN", "en"},
    {nullptr, "POSIX", "en_US", "en", "america", "Others", "EN", "en"},
    {nullptr, nullptr, "en_US", "en", "america", "Others", "EN", "en"},
    {"pt_BR.UTF-8", "de_DE.UTF-8", "pt_BR", "pt", "america", "BR", "PT", "pt"},
};

class LocaleTest : public ::testing::Test {
protected:
    void TearDown() override {
        // NoScriptSource below is a local of its test body, so the registered pointer must be
        // dropped before another test reads the system locale.
        pelor::ubodatamanager::platform::SetSystemLocaleSource(nullptr);
        dm_test::ResetProcessState();
    }
};

TEST_F(LocaleTest, PropertiesThroughTheEnvironment) {
    // A value set on the machine that runs the tests would come before LANG and spoil the rows.
    dm_test::ScopedEnv messages("LC_MESSAGES", std::nullopt);
    UBOLocale& locale = UBOLocale::sharedInstance();
    for (const LocaleRow& row : kRows) {
        SCOPED_TRACE(row.lang != nullptr ? row.lang : "(none)");
        dm_test::ScopedEnv all("LC_ALL",
                               row.lcAll ? std::optional<std::string>(row.lcAll) : std::nullopt);
        dm_test::ScopedEnv lang("LANG",
                                row.lang ? std::optional<std::string>(row.lang) : std::nullopt);
        // The same shared object is initialized again for each row, so a property left over from
        // the previous row would show up as a mismatch.
        locale.initialize();
        EXPECT_EQ(locale.locale(), row.locale);
        EXPECT_EQ(locale.language(), row.language);
        EXPECT_EQ(locale.REGION(), row.region);
        EXPECT_EQ(locale.AREA(), row.area);
        EXPECT_EQ(locale.LANG(), row.vkLang);
        EXPECT_EQ(locale.ZCS_LANG(), row.zcsLang);
        EXPECT_EQ(locale.gengo(), kBuiltInGengo);
    }
}

TEST_F(LocaleTest, LcMessagesStandsBetweenLcAllAndLang) {
    // An empty LC_ALL counts as unset, so the search goes on to LC_MESSAGES and stops there,
    // before LANG.
    dm_test::ScopedEnv all("LC_ALL", "");
    dm_test::ScopedEnv messages("LC_MESSAGES", "fr_FR.UTF-8");
    dm_test::ScopedEnv lang("LANG", "ja_JP.UTF-8");
    UBOLocale::sharedInstance().initialize();
    EXPECT_EQ(UBOLocale::sharedInstance().locale(), "fr_FR");
    EXPECT_EQ(UBOLocale::sharedInstance().AREA(), "FR");
}

// A source whose Chinese identifier carries no script, as some platforms report it.
class NoScriptSource : public pelor::ubodatamanager::platform::ISystemLocale {
public:
    pelor::ubodatamanager::platform::SystemLocaleInfo Current() const override {
        // The country is TW, yet the language results below are the simplified ones: without a
        // script the country does not decide. AREA still follows the country.
        return {"zh", "TW", "zh_TW"};
    }
};

TEST_F(LocaleTest, ChineseIdentifierWithoutScriptCountsAsSimplified) {
    NoScriptSource source;
    pelor::ubodatamanager::platform::SetSystemLocaleSource(&source);
    UBOLocale& locale = UBOLocale::sharedInstance();
    locale.initialize();
    EXPECT_EQ(locale.getLocaleKey("zh"), "zh-CN");
    EXPECT_EQ(locale.getLocaleKey("ja"), "ja");
    EXPECT_EQ(locale.locale(), "zh_CN");
    EXPECT_EQ(locale.language(), "sc");
    EXPECT_EQ(locale.LANG(), "SC");
    EXPECT_EQ(locale.ZCS_LANG(), "zh-cn");
    EXPECT_EQ(locale.REGION(), "asia");
    EXPECT_EQ(locale.AREA(), "TW");
}

TEST_F(LocaleTest, MapsHoldTheirFullKeySets) {
    const UBOLocale& locale = UBOLocale::sharedInstance();
    int areas = 0;
    int regions = 0;
    for (char a = 'A'; a <= 'Z'; ++a) {
        for (char b = 'A'; b <= 'Z'; ++b) {
            const std::string code{a, b};
            // An unknown code answers Others, as XX does in kRows. That cannot equal a two-letter
            // code, so the sum counts the known areas.
            areas += locale.getVKArea(code) == code;
            // An unknown code answers america as well, so the entries for america cannot be told
            // apart from it: 53 less 7 leaves 46.
            regions += locale.getVKRegion(code) != "america";
        }
    }
    EXPECT_EQ(areas, 56);
    EXPECT_EQ(regions, 53 - 7);  // seven countries map to america itself
    EXPECT_EQ(locale.getVKRegion("KP"), "america");
    EXPECT_EQ(locale.getVKLang("zh-TW"), "TC");
    EXPECT_EQ(locale.getTemplateLang("zh-TW"), "tc");
    EXPECT_EQ(locale.getTemplateLang("fa"), "en");
    EXPECT_EQ(locale.geZCSLang("ko"), "en");
    EXPECT_EQ(locale.geUboLocale("pl"), "pl_PL");
}

TEST_F(LocaleTest, GengoFileIsAnsweredOnlyWhenItHoldsAnEraArray) {
    dm_test::TempFolder base;
    const std::string res = base.Path("addons/pelor-ubodt/res");
    std::filesystem::create_directories(res);
    pelor::ubodatamanager::UBOConfig::sharedInstance().initialize(
        nlohmann::json{{"appBasePath", base.Path()}});
    struct Row {
        const char* content;
        bool answered;
    };
    // An accepted text comes back unchanged. A text cut short, a "gengo" that is an object and a
    // root that is an array each give the built-in eras.
    const Row rows[] = {
        {"{\"gengo\":[{\"wareki\":\"R\",\"begin_year\":2019,\"begin_month\":5}]}", true},
        {"{\"gengo\":[", false},
        {"{\"gengo\":{}}", false},
        {"[1]", false},
    };
    for (const Row& row : rows) {
        // The stream is a temporary that closes at the end of this statement, so the content is
        // written before readGengoJson() opens the file.
        std::ofstream(res + "/gengo_data.json", std::ios::trunc) << row.content;
        EXPECT_EQ(UBOLocale::sharedInstance().readGengoJson(),
                  row.answered ? row.content : kBuiltInGengo)
            << row.content;
    }
}

}  // namespace
