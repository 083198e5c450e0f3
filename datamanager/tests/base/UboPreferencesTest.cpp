// Tests of the small text settings in the per-user defaults store.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "base/preferences/UboPreferences.h"
#include "support/StoreEnvironment.h"

namespace {

using pelor::ubodatamanager::UboPreferences;
namespace commands = pelor::ubodatamanager::commands;

// The application name in the configuration becomes the folder in which File() expects the store.
// gtest builds a new fixture, and with it a new environment, for each test.
class PreferencesTest : public ::testing::Test {
protected:
    PreferencesTest() : m_Env(R"({"applicationName":"PhotoApp"})") {}
    std::string File() const { return m_Env.Root().Path("config/Pelor/PhotoApp/preferences.json"); }
    dm_test::StoreEnvironment m_Env;
};

TEST_F(PreferencesTest, CommandsAnswerTheirReplies) {
    EXPECT_EQ(commands::setPreferences(R"({"key":"canResearchUsageStatus","value":"true"})"), "");
    EXPECT_EQ(commands::getPreferences(R"({"key":"canResearchUsageStatus"})"), "true");
    EXPECT_EQ(commands::getPreferences(R"({"key":"never"})"), "");
    EXPECT_EQ(commands::getMultPreferences(R"({"keys":["b","a"]})"), R"({"a":"","b":""})");
    // A key list that is empty, absent or part of a text that does not parse answers a JSON null,
    // not an empty object.
    EXPECT_EQ(commands::getMultPreferences(R"({"keys":[]})"), "null");
    EXPECT_EQ(commands::getMultPreferences(R"({})"), "null");
    EXPECT_EQ(commands::getMultPreferences("broken"), "null");
    // Values are stored as text: 42 becomes "42", 1.5 gets six decimals as with std::to_string,
    // and an object becomes the empty text. A value without a key goes under the empty key, which
    // the reply below lists first because its keys are sorted.
    EXPECT_EQ(commands::setPreferences(R"({"key":"n","value":42})"), "");
    EXPECT_EQ(commands::setPreferences(R"({"key":"f","value":1.5})"), "");
    EXPECT_EQ(commands::setPreferences(R"({"key":"o","value":{"x":1}})"), "");
    EXPECT_EQ(commands::setPreferences(R"({"value":"no key"})"), "");
    EXPECT_EQ(commands::getMultPreferences(R"({"keys":["n","f","o","","canResearchUsageStatus"]})"),
              R"({"":"no key","canResearchUsageStatus":"true","f":"1.500000","n":"42","o":""})");
}

TEST_F(PreferencesTest, FileHoldsTextsAndReadsNumbersAndBrokenFiles) {
    UboPreferences& prefs = UboPreferences::sharedManager();
    // The byte FF cannot occur in UTF-8, and the JSON library's dump throws on it by default. It
    // has to reach the file as the replacement character, the three bytes EF BF BD.
    prefs.setPreferences("bad", "a\xFFz");
    const nlohmann::json stored = nlohmann::json::parse(dm_test::ReadFile(File()));
    EXPECT_EQ(stored, (nlohmann::json{{"bad", "a\xEF\xBF\xBDz"}}));
    EXPECT_EQ(std::filesystem::status(File()).permissions() & std::filesystem::perms::group_all,
              std::filesystem::perms::none);

    // Another configuration folder: the store reads that one's file on first use.
    dm_test::TempFolder other;
    dm_test::ScopedEnv config("XDG_CONFIG_HOME", other.Path());
    std::filesystem::create_directories(other.Path("Pelor/PhotoApp"));
    std::ofstream(other.Path("Pelor/PhotoApp/preferences.json")) << R"({"n":7,"t":"x","b":true})";
    // A stored number is answered as its text, but a boolean as the empty text.
    EXPECT_EQ(prefs.getPreferences("n"), "7");
    EXPECT_EQ(prefs.getPreferences("t"), "x");
    EXPECT_EQ(prefs.getPreferences("b"), "");

    dm_test::TempFolder broken;
    dm_test::ScopedEnv brokenConfig("XDG_CONFIG_HOME", broken.Path());
    std::filesystem::create_directories(broken.Path("Pelor/PhotoApp"));
    std::ofstream(broken.Path("Pelor/PhotoApp/preferences.json")) << R"({"n":)";
    // A file cut off in the middle reads as an empty store, and the next write replaces it with a
    // whole file that holds the new key alone.
    EXPECT_EQ(prefs.getPreferences("n"), "");
    prefs.setPreferences("k", "v");
    EXPECT_EQ(
        nlohmann::json::parse(dm_test::ReadFile(broken.Path("Pelor/PhotoApp/preferences.json"))),
        (nlohmann::json{{"k", "v"}}));
}

TEST_F(PreferencesTest, NamelessApplicationUsesTheLibraryFolder) {
    // This name would lead out of the configuration folder, so it is not used as a folder name.
    pelor::ubodatamanager::UBOConfig::sharedInstance().initialize(
        std::string(R"({"applicationName":"../x"})"));
    UboPreferences::sharedManager().setPreferences("k", "v");
    EXPECT_TRUE(
        std::filesystem::exists(m_Env.Root().Path("config/Pelor/UboDataManager/preferences.json")));
}

TEST_F(PreferencesTest, SecondProcessReadsWhatTheFirstStored) {
    // The child works on a copy of the memory, so what its singleton holds cannot reach the
    // parent; the value has to travel through the file.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        UboPreferences::sharedManager().setPreferences("lastPresetVersion", "1.2.3");
        // _exit runs no destructors or exit handlers, so the child neither tears down its copy of
        // m_Env nor goes on as a second test runner.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(UboPreferences::sharedManager().getPreferences("lastPresetVersion"), "1.2.3");
}

TEST_F(PreferencesTest, KilledWriterAlwaysLeavesAParsableOldOrNewValue) {
    // Values long enough that a write takes several blocks.
    const auto value = [](long n) { return "v" + std::to_string(n) + std::string(20000, 'p'); };
    // Puts a whole file in place first, so that a child killed before its first write still leaves
    // something to parse.
    UboPreferences::sharedManager().setPreferences("k", value(0));
    std::mt19937 random(12345);
    long highestSeen = 0;
    for (int round = 0; round < 120; ++round) {
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // Each child starts after the last value of the file and counts up.
            for (long n = 1;; ++n) {
                UboPreferences::sharedManager().setPreferences("k", value(n));
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // With exceptions switched off, a torn file gives a discarded value, which the check below
        // reports together with the round.
        const nlohmann::json stored =
            nlohmann::json::parse(dm_test::ReadFile(File()), nullptr, false);
        ASSERT_TRUE(stored.is_object()) << "round " << round;
        const std::string text = stored.value("k", "");
        // The size check keeps the subtraction from wrapping below zero on a short text.
        ASSERT_EQ(text.size() > 20000 ? text.substr(text.size() - 20000) : "",
                  std::string(20000, 'p'));
        // Skips the "v"; stol stops at the first "p", so "v17ppp" gives 17.
        highestSeen = std::max(highestSeen, std::stol(text.substr(1)));
    }
    for (const auto& entry :
         std::filesystem::directory_iterator(m_Env.Root().Path("config/Pelor/PhotoApp"))) {
        const std::string name = entry.path().filename().string();
        if (name != "preferences.json") {
            std::filesystem::remove(entry.path());  // temporaries of killed writers
        }
    }
    // If no child had finished a write, the first value 0 would pass in each round; this shows
    // that new values got through.
    EXPECT_GT(highestSeen, 0);
}

}  // namespace
