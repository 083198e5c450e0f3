// Calendar, system-version and analytics commands against the document core, os-release files
// and a recording analytics back end.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "api/UBODesktopCatalogue.h"
#include "base/preferences/UboPreferences.h"
#include "core/document/CUBODataManager.h"
#include "platform/AnalyticsBackend.h"
#include "platform/OsVersion.h"
#include "store/analytics/UBOGoogleAnalytics.h"
#include "support/StoreEnvironment.h"

namespace {

namespace commands = pelor::ubodatamanager::commands;
namespace platform = pelor::ubodatamanager::platform;
using pelor::ubodatamanager::CUBODataManager;
using pelor::ubodatamanager::UBOGoogleAnalytics;
using pelor::ubodatamanager::UboPreferences;
using Json = nlohmann::json;

// The command handlers are called directly with the host's JSON text, and their replies are
// compared with what the document core answers to the same input or with fixed text. Preferences,
// the core and the analytics object are process-wide, so the fixtures build a fresh store
// environment and undo what a test leaves in them. For analytics a recorder stands in for the
// framework and logs its calls in order, which lets the tests check the sequence as well as the
// records.
class CatalogueCommandsTest : public ::testing::Test {
protected:
    CatalogueCommandsTest() : m_Env(R"({"applicationName":"CatalogueApp"})") {}
    void TearDown() override {
        platform::SetOsReleaseFilesForTesting({});
        // The core is a singleton and keeps its holidays, which would otherwise show up in the
        // calendars of later tests.
        CUBODataManager::GetInstance().setHolidays(R"({"userHolidays":[]})");
    }
    dm_test::StoreEnvironment m_Env;
};

// A calendar work of one page whose range change adds pages from its template.
const char kWork[] =
    R"({"pages":[{"pageData":"","pageSettings":{"layoutDefaultSettings":)"
    R"({"defaultCalendarSettings":{"layoutmonths":"1"}}}}],"templates":[{"templateData":""}]})";
// Start January 2030 with range 3 turns the single page of kWork into three. The text is also
// spliced into larger JSON arguments, so it has to stay a complete object.
const char kSettings[] = R"({"style":{"common":{"range":3,"start":{"month":1,"year":2030}}}})";

TEST_F(CatalogueCommandsTest, UserHolidaysAreStoredSortedAndReachTheCalendarDetails) {
    EXPECT_EQ(commands::updateUserCalendar(
                  R"({"params":[{"month":5,"day":5,"name":"b"},{"name":"a","day":11,"month":8}]})"),
              "{}");
    // The second holiday arrives as name, day, month and is stored as day, month, name: members
    // are ordered by key, while the two array entries keep their places.
    const std::string stored = UboPreferences::sharedManager().getPreferences("userHolidays");
    EXPECT_EQ(stored, R"({"userHolidays":[{"day":5,"month":5,"name":"b"},)"
                      R"({"day":11,"month":8,"name":"a"}]})");

    const std::string reply = commands::getCalendarDetailInfo(R"({"params":{"CalendarSettings":)" +
                                                              std::string(kSettings) + "}}");
    CUBODataManager& core = CUBODataManager::GetInstance();
    // The core is given the stored text directly, so the expected answer rests on exactly what the
    // command saved.
    core.setHolidays(stored);
    EXPECT_EQ(reply, core.getCalendarDetailInfo(Json::parse(kSettings).dump()));
    // May 5 and August 11 are both listed although the settings ask for range 3 from January: the
    // list is not cut to that range.
    EXPECT_EQ(Json::parse(reply)["holidayList"].size(), 2u);

    // Not an array, and an empty array: no holidays stored; the core keeps the ones it holds.
    commands::updateUserCalendar(R"({"params":{"month":1}})");
    EXPECT_EQ(UboPreferences::sharedManager().getPreferences("userHolidays"),
              R"({"userHolidays":[]})");
    commands::updateUserCalendar("not json");
    EXPECT_EQ(UboPreferences::sharedManager().getPreferences("userHolidays"),
              R"({"userHolidays":[]})");
}

TEST_F(CatalogueCommandsTest, CalendarUpdatePassesWorkIdWorkAndSettingsInThisOrder) {
    commands::updateUserCalendar(R"({"params":[{"month":2,"day":3}]})");
    const std::string holidays = UboPreferences::sharedManager().getPreferences("userHolidays");
    // The settings stand before the work in the arguments, while the core takes id, work,
    // settings. Handing them on in the order of the text would swap two strings without a compile
    // error.
    const std::string arguments = R"({"params":{"workId":"W1","calendarSettingsInfo":)" +
                                  std::string(kSettings) + R"(,"workInfo":)" + kWork + "}}";
    const std::string reply = commands::updateCalendarDetail(arguments);

    CUBODataManager& core = CUBODataManager::GetInstance();
    core.setHolidays(holidays);
    std::string expected;
    // Parsing and dumping gives the compact, key-ordered text, so spacing or member order in the
    // literals cannot cause a difference.
    core.updateCalendarDetail(expected, "W1", Json::parse(kWork).dump(),
                              Json::parse(kSettings).dump());
    EXPECT_EQ(reply, expected);
    const Json updated = Json::parse(reply);
    EXPECT_EQ(updated["pages"].size(), 3u);
    // In the work the holidays are a bare array, without the "userHolidays" wrapper of the
    // preference.
    EXPECT_EQ(updated["workSettings"]["detailSettings"]["calendarSettings"]["holidays"],
              Json::parse(R"([{"month":2,"day":3}])"));

    // A missing object goes on as the text null.
    const std::string noWork = commands::updateCalendarDetail(
        R"({"params":{"workId":"W1","calendarSettingsInfo":)" + std::string(kSettings) + "}}");
    // The same output string is used again, so the comparison also relies on the core replacing
    // its content instead of appending to it.
    core.updateCalendarDetail(expected, "W1", "null", Json::parse(kSettings).dump());
    EXPECT_EQ(noWork, expected);
    EXPECT_EQ(Json::parse(noWork)["pages"], Json::array());
}

TEST_F(CatalogueCommandsTest, DiscLabelUpdatePassesItsSettings) {
    const char settings[] = R"({"insidediametersetting":"15.5mm"})";
    const char work[] = R"({"workSettings":{"commonSettings":{}}})";
    const std::string reply =
        commands::updateDisclabelDetail(R"({"params":{"workId":"D","disclabelSettings":)" +
                                        std::string(settings) + R"(,"workInfo":)" + work + "}}");
    std::string expected;
    // Both literals are already compact with one member per object, so they equal their own dump
    // and can be passed as they are.
    CUBODataManager::GetInstance().updateDisclabelDetail(expected, "D", work, settings);
    EXPECT_EQ(reply, expected);
    // The result fits half the diameter in points, at 72 to the inch: 15.5 / 25.4 * 72 =
    // 43.937008, and half of that is 21.968504.
    EXPECT_EQ(
        Json::parse(
            reply)["workSettings"]["detailSettings"]["discLabelSettings"]["insidediametersetting"],
        "21.968504");
}

TEST_F(CatalogueCommandsTest, OsVersionTable) {
    struct Row {
        const char* file;  // nullptr: no file
        const char* osVersion;
        const char* patch;
    };
    // The rows cover a quoted and an unquoted value; parts that are absent count as 0, so 12 gives
    // "12.0" with patch "0", and no file gives "0.0".
    const Row rows[] = {{"VERSION_ID=\"12.6.1\"\n", "12.6", "1"},
                        {"VERSION_ID=12\n", "12.0", "0"},
                        {nullptr, "0.0", "0"}};
    for (const Row& row : rows) {
        const std::string path = m_Env.Root().Path("os-release");
        // Each row uses the same path, so without the removal the last row would still find the
        // file of the row before.
        std::remove(path.c_str());
        if (row.file != nullptr) std::ofstream(path) << row.file;
        platform::SetOsReleaseFilesForTesting({path});
        // The reply is compared as text, so the space before the comma after osVersion is part of
        // what is checked.
        EXPECT_EQ(commands::getOSVersion(""), std::string("{\"arch\": \"4\", \"osVersion\": \"") +
                                                  row.osVersion + "\" , \"patchVersion\": \"" +
                                                  row.patch + "\"}");
    }
}

// The framework's calls as they arrive, in order.
class RecordingAnalytics : public platform::IAnalyticsServiceManager {
public:
    struct Tracker : platform::IAnalyticsTracker {
        explicit Tracker(RecordingAnalytics& owner) : owner(owner) {}
        void send(const platform::AnalyticsRecord& record,
                  const std::map<std::string, std::string>& userProperties) override {
            // User properties change the logged word, so a test expecting a plain "send" fails if
            // any are passed along; newTracker marks a user id or debug mode in the same way.
            owner.calls.push_back(userProperties.empty() ? "send" : "send+properties");
            owner.sent.push_back(record);
        }
        // A plain reference: the recorder has to outlive every tracker it hands out.
        RecordingAnalytics& owner;
    };
    void setCustomCachesDir(const std::string& folder) override {
        calls.push_back("cachesDir " + folder);
    }
    std::shared_ptr<platform::IAnalyticsTracker> newTracker(
        const std::string& apiSecret, const std::string& measurementId,
        const std::optional<std::string>& userId, bool debugMode) override {
        calls.push_back("tracker " + apiSecret + " " + measurementId + (userId ? " user" : "") +
                        (debugMode ? " debug" : ""));
        return std::make_shared<Tracker>(*this);
    }
    void setOptOut(bool optOut) override { calls.push_back(optOut ? "optOut" : "optIn"); }
    void setAgreement(bool agreement) override {
        calls.push_back(agreement ? "agree" : "disagree");
    }
    // Taking the calls empties the log, so each check sees those since the last one. The records
    // in sent are not cleared and keep adding up.
    std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }

    std::vector<std::string> calls;
    std::vector<platform::AnalyticsRecord> sent;
};

class AnalyticsTest : public ::testing::Test {
protected:
    AnalyticsTest()
        : m_Env(R"({"applicationName":"GaApp","apiSecret":"sek","mesaurementId":"G-1"})") {
        // An earlier test may have left the singleton initialised, and then the first send would
        // skip the cache folder and tracker calls expected here.
        UBOGoogleAnalytics::sharedInstance().ResetForTesting();
        platform::SetAnalyticsServiceManagerForTesting(&m_Recorder);
    }
    // The destructor body runs before the members are destroyed, so the back end is unhooked and
    // the tracker referring to m_Recorder is dropped while the recorder still exists.
    ~AnalyticsTest() override {
        platform::SetAnalyticsServiceManagerForTesting(nullptr);
        UBOGoogleAnalytics::sharedInstance().ResetForTesting();
    }
    void Consent(const char* canResearch, const char* stop) {
        UboPreferences::sharedManager().setPreferences("canResearchUsageStatus", canResearch);
        UboPreferences::sharedManager().setPreferences("stopCollect", stop);
    }
    std::string GaFolder() const { return m_Env.Root().Path("data/Pelor/GaApp/ga"); }
    dm_test::StoreEnvironment m_Env;
    RecordingAnalytics m_Recorder;
};

using Calls = std::vector<std::string>;

TEST_F(AnalyticsTest, NothingWithoutConsentNotEvenAnOptOut) {
    // "TRUE" is in the list because the preference is compared exactly, case included.
    for (const char* consent : {"", "false", "TRUE"}) {
        Consent(consent, "");
        EXPECT_EQ(commands::sendGA(R"({"type":"screen","screenName":"Top"})"), "{}");
    }
    Consent("true", "true");
    commands::sendGA(R"({"type":"screen","screenName":"Top"})");
    EXPECT_EQ(m_Recorder.TakeCalls(), Calls{});
    EXPECT_TRUE(m_Recorder.sent.empty());
}

TEST_F(AnalyticsTest, ConsentedRecordsAndWithdrawal) {
    Consent("true", "false");
    commands::sendGA(R"({"type":"screen","screenName":"Top"})");
    // The whole first-send sequence is fixed here: folder, tracker, opt-in, agreement, and the
    // record last, once collection is on.
    EXPECT_EQ(m_Recorder.TakeCalls(),
              (Calls{"cachesDir " + GaFolder(), "tracker sek G-1", "optIn", "agree", "send"}));
    ASSERT_EQ(m_Recorder.sent.size(), 1u);
    EXPECT_EQ(m_Recorder.sent[0].kind, platform::AnalyticsRecord::Kind::ScreenView);
    EXPECT_EQ(m_Recorder.sent[0].screenName, "Top");
    EXPECT_EQ(m_Recorder.sent[0].location, "");

    // The tracker is made once; text and number members become parameters, an array does not.
    commands::sendGA(R"({"type":"event","label":"print","count":3,"list":[1,2]})");
    EXPECT_EQ(m_Recorder.TakeCalls(), (Calls{"optIn", "agree", "send"}));
    ASSERT_EQ(m_Recorder.sent.size(), 2u);
    const platform::AnalyticsRecord& event = m_Recorder.sent[1];
    EXPECT_EQ(event.kind, platform::AnalyticsRecord::Kind::Event);
    ASSERT_EQ(event.parameters.size(), 2u);
    // "count" comes before "label" although the record names them the other way round, because
    // JSON members are walked in key order.
    EXPECT_EQ(event.parameters[0].key, "count");
    EXPECT_EQ(std::get<double>(event.parameters[0].value), 3.0);
    EXPECT_EQ(event.parameters[1].key, "label");
    EXPECT_EQ(std::get<std::string>(event.parameters[1].value), "print");

    // Another type opts in and sends nothing; so does a text that is not JSON.
    commands::sendGA(R"({"type":"other","label":"x"})");
    commands::sendGA("not json");
    // Two pairs, one for each call: consent is passed on before the record is examined.
    EXPECT_EQ(m_Recorder.TakeCalls(), (Calls{"optIn", "agree", "optIn", "agree"}));
    EXPECT_EQ(m_Recorder.sent.size(), 2u);

    // Once initialised, a send without consent withdraws it.
    Consent("true", "true");
    commands::sendGA(R"({"type":"screen","screenName":"Top"})");
    // The sends above set the initialised state; without it this call would leave the log empty,
    // as in the test without consent.
    EXPECT_EQ(m_Recorder.TakeCalls(), (Calls{"optOut", "disagree"}));
    EXPECT_EQ(m_Recorder.sent.size(), 2u);
}

TEST_F(AnalyticsTest, RemoveCollectedDataOptsOutBeforeAnySend) {
    EXPECT_EQ(commands::removeCollectedGAData(""), "{}");
    EXPECT_EQ(m_Recorder.TakeCalls(), (Calls{"cachesDir " + GaFolder(), "optOut"}));
    // Removal makes no tracker, so the next consented send still goes through the full
    // initialisation.
    EXPECT_FALSE(UBOGoogleAnalytics::sharedInstance().initializedGA());
}

}  // namespace
