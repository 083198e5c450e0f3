// The online clients' own logs: levels, folders, response files and lines from many threads.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "cloud/CloudTestMain.h"
#include "cloud/LibCMS.h"
#include "cloud/LibCMSLog.h"
#include "cloud/LibZCSLog.h"

namespace {

using namespace pelor::ubodatamanager;

// Logs through the two client log families, then checks what reached the console and what reached
// the files. The content client takes its level and folder from its connect settings, which
// SetUpCMS installs, while the cloud-connect family asks a registered source function. Tests set
// these up first, log between starting and ending the capture of stderr, and then read the log
// folder back with small helpers. The settings are process-wide, so the fixture clears both after
// each test.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Reads in binary mode, so line ends and a missing last newline show up in comparisons. A file
// that can't be opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts everything that isn't one of the two running logs as a response file, so an unexpected
// file makes the size checks fail. The order of the names is unspecified, and a folder that
// doesn't exist throws.
std::vector<std::string> ResponseFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "libcms.log" && name != "libzcs.log") names.push_back(name);
    }
    return names;
}

// Sets the content client's settings the way its set-up does, without a network request.
void SetUpCMS(std::optional<LibCMSConnectSettings> settings) {
    // The reset comes first, so passing no settings leaves the client as it is before any set-up.
    LibCMS::sharedInstance().resetForTesting();
    if (!settings) return;
    dm_test::Collector<int> done;
    LibCMS::sharedInstance().initialize(std::nullopt, "ua", "1.0", "UBOE_LIST", "R", "JP", "ja",
                                        settings, [&](const auto&) { done.Add(1); });
    // The set-up reports through a callback. Waiting for it makes sure the settings are in force
    // before a test logs its first line.
    ASSERT_TRUE(done.Wait());
}

// Sets only the level and the folder and leaves the other fields at their defaults. An empty path
// means no log folder.
LibCMSConnectSettings Settings(std::int64_t level, std::optional<std::string> path) {
    LibCMSConnectSettings settings;
    settings.logLevel = level;
    settings.logPath = std::move(path);
    return settings;
}

bool Contains(const std::vector<std::string>& lines, const std::string& needle) {
    for (const auto& line : lines) {
        if (line.find(needle) != std::string::npos) return true;
    }
    return false;
}

class ClientLogTest : public ::testing::Test {
protected:
    // Clears both families whatever the test used, so a later test can't write into a temporary
    // folder that is already gone.
    void TearDown() override {
        LibCMS::sharedInstance().resetForTesting();
        SetLibZCSLogSettingsSource(nullptr);
    }
};

TEST_F(ClientLogTest, LevelTableForLinesAndResponseFiles) {
    // Lines grow with the level, but response files don't: only level 2 writes them, and level 3
    // logs debug lines without them. Level -1 silences even errors.
    struct Row {
        int level;
        bool error, info, debug, response;
    } rows[] = {{0, true, false, false, false},
                {1, true, true, false, false},
                {2, true, true, true, true},
                {3, true, true, true, false},
                {-1, false, false, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        // A new folder for each row keeps the files of one level from being counted for the next.
        dm_test::TempFolder folder;
        SetUpCMS(Settings(row.level, folder.Path()));
        testing::internal::CaptureStderr();
        LibCMSLogE("error-line {}", 1);
        LibCMSLogI("info-line {}", 2);
        LibCMSLogD("debug-line {}", 3);
        LibCMSLogResponse("Initialize.log", "{\"a\": 1}");
        const std::string console = testing::internal::GetCapturedStderr();
        // Lines gives an empty vector when the file is missing, so the row for -1 works whether or
        // not a log file was created.
        const auto lines = Lines(folder.Path("libcms.log"));
        EXPECT_EQ(console.find("[libcms] error-line 1\n") != std::string::npos, row.error);
        EXPECT_EQ(console.find("[libcms] info-line 2\n") != std::string::npos, row.info);
        EXPECT_EQ(console.find("[libcms] debug-line 3\n") != std::string::npos, row.debug);
        // The leading bracket is the end of the time stamp, so this matches only a message that
        // directly follows its stamp.
        EXPECT_EQ(Contains(lines, "] error-line 1"), row.error);
        EXPECT_EQ(Contains(lines, "] info-line 2"), row.info);
        EXPECT_EQ(Contains(lines, "] debug-line 3"), row.debug);
        EXPECT_EQ(ResponseFiles(folder.Path()).size(), row.response ? 1u : 0u);
    }
}

TEST_F(ClientLogTest, LineAndResponseFileShapes) {
    dm_test::TempFolder folder;
    SetUpCMS(Settings(2, folder.Path()));
    testing::internal::CaptureStderr();
    LibCMSLogE("shape");
    // The file name carries the time in whole seconds, and the clock may tick during the call. The
    // times before and after enclose the moment used.
    const std::time_t before = std::time(nullptr);
    LibCMSLogResponse("Initialize.log", "{\"k\": \"v\"}");
    const std::time_t after = std::time(nullptr);
    testing::internal::GetCapturedStderr();
    const auto lines = Lines(folder.Path("libcms.log"));
    ASSERT_FALSE(lines.empty());
    // The last line must still be the one logged above, so writing the response file may not add a
    // later line to the log. Stamps in the log are in UTC (+0000).
    EXPECT_TRUE(std::regex_match(lines.back(),
                                 std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000\] shape)")))
        << lines.back();
    const auto files = ResponseFiles(folder.Path());
    ASSERT_EQ(files.size(), 1u);
    // Calendar year and 24-hour clock of local time, read independently with strftime.
    bool matched = false;
    // Tries every second in the enclosed range, usually one or two, and accepts the name if any of
    // them fits. Names use local time, unlike the stamps in the log.
    for (std::time_t t = before; t <= after; ++t) {
        std::tm parts{};
        localtime_r(&t, &parts);
        char expected[64];
        std::strftime(expected, sizeof expected, "%Y-%m-%d-%H-%M-%S-Initialize.log", &parts);
        matched = matched || files[0] == expected;
    }
    EXPECT_TRUE(matched) << files[0];
    EXPECT_EQ(Slurp(folder.Path(files[0])), "{\"k\": \"v\"}");
    struct stat info {};
    ASSERT_EQ(::stat(folder.Path(files[0]).c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner
    // only. The log itself must have the same.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.Path("libcms.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ClientLogTest, WithoutFolderOrBeforeSetUpOnlyTheConsole) {
    SetUpCMS(Settings(2, std::nullopt));
    testing::internal::CaptureStderr();
    LibCMSLogI("no-folder");
    LibCMSLogResponse("Initialize.log", "{}");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[libcms] no-folder"), std::string::npos);

    // A folder that does not exist loses the lines silently; it is not created.
    dm_test::TempFolder folder;
    SetUpCMS(Settings(2, folder.Path("missing")));
    testing::internal::CaptureStderr();
    LibCMSLogE("lost");
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists(folder.Path("missing")));

    // Without settings the family behaves like level 0 on the console: errors appear and
    // information lines don't.
    SetUpCMS(std::nullopt);
    testing::internal::CaptureStderr();
    LibCMSLogE("before-setup-error");
    LibCMSLogI("before-setup-info");
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("[libcms] before-setup-error"), std::string::npos);
    EXPECT_EQ(console.find("before-setup-info"), std::string::npos);
}

// Kept at namespace scope because the source function takes no arguments and must still find the
// value a test has set.
std::optional<cloud::ClientLogSettings> g_ZcsSettings;
std::optional<cloud::ClientLogSettings> ZcsSettings() {
    return g_ZcsSettings;
}

TEST_F(ClientLogTest, CloudConnectFamilyReadsItsOwnSettings) {
    dm_test::TempFolder folder;
    // No source is registered yet, so this part shows the default: errors only, on the console.
    testing::internal::CaptureStderr();
    LibZCSLogE("zcs-before");
    LibZCSLogI("zcs-info-before");
    std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("[libzcs] zcs-before"), std::string::npos);
    EXPECT_EQ(console.find("zcs-info-before"), std::string::npos);

    // Level 2 is chosen because the test needs both a debug line and a response file.
    g_ZcsSettings = cloud::ClientLogSettings{2, folder.Path()};
    SetLibZCSLogSettingsSource(&ZcsSettings);
    testing::internal::CaptureStderr();
    LibZCSLogD("zcs-debug");
    LibZCSLogResponse("getServiceList.log", "{}");
    console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("[libzcs] zcs-debug"), std::string::npos);
    EXPECT_TRUE(Contains(Lines(folder.Path("libzcs.log")), "] zcs-debug"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("libcms.log")));
    EXPECT_EQ(ResponseFiles(folder.Path()).size(), 1u);
    // TearDown removes the source function but not this value, so the test clears it itself.
    g_ZcsSettings.reset();
}

TEST_F(ClientLogTest, NoLineHoldsAnAddressQuery) {
    dm_test::TempFolder folder;
    SetUpCMS(Settings(2, folder.Path()));
    testing::internal::CaptureStderr();
    LibCMSLogI("download start. url={}", "https://store.example/a/b.jpg?X-Sig=SECRET#frag");
    // Covers what a simple cut would miss: two addresses in one message, a closing quote that ends
    // the first and must survive, an upper-case scheme, and a fragment without a query.
    LibCMSLogE("Error: \"http://h:1/x?token=SECRET\" and HTTPS://H/Y#SECRET end");
    const std::string console = testing::internal::GetCapturedStderr();
    const std::string file = Slurp(folder.Path("libcms.log"));
    for (const std::string& text : {console, file}) {
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
        // The newline right after the file name shows that nothing of the query or fragment is
        // left, not even the question mark.
        EXPECT_NE(text.find("url=https://store.example/a/b.jpg\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\"http://h:1/x\" and HTTPS://H/Y end"), std::string::npos) << text;
    }
}

TEST_F(ClientLogTest, LinesFromManyThreadsStayWhole) {
    dm_test::TempFolder folder;
    SetUpCMS(Settings(1, folder.Path()));
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    // The long tail makes each line over 300 bytes, so a line written in pieces would be likely to
    // mix with another thread's.
    const std::string padding(300, 'p');
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is copied, as the loop changes it, while the padding is shared by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([t, &padding] {
            for (int i = 0; i < kLines; ++i) LibCMSLogI("stress t={} i={} {}", t, i, padding);
        });
    }
    for (auto& thread : threads) thread.join();
    testing::internal::GetCapturedStderr();
    const auto lines = Lines(folder.Path("libcms.log"));
    int stress = 0;
    const std::regex shape(R"(\[[^\]]+\] stress t=\d+ i=\d+ p{300})");
    for (const auto& line : lines) {
        if (line.find("stress") == std::string::npos) continue;
        ++stress;
        // The whole line must match, so two messages run together or a shortened tail both fail.
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
    }
    // 8 threads with 200 lines each must give 1600, so lost lines are noticed as well as broken
    // ones.
    EXPECT_EQ(stress, kThreads * kLines);
}

}  // namespace
