// A host killed while it saves: the saved work is always one whole version.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "capi/HostRunner.h"
#include "capi/WorkTree.h"
#include "support/DmTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace capi_test;

// A work of 24 pages of about 64 KB each.
Json Version(const std::string& workId, char fill, std::size_t pageBytes) {
    Json pages = Json::array();
    for (int i = 0; i < 24; ++i) {
        pages.push_back({{"pageData", std::string(pageBytes, fill) + std::to_string(i)}});
    }
    return {{"workId", workId}, {"version", std::string(1, fill)}, {"pages", pages}};
}

// "work-info.json" must be one of the versions byte for byte apart from its time stamp (the
// saved text is the compact text with sorted members); answers which, or '?'.
char SavedVersion(const std::string& text, const std::string& a, const std::string& b) {
    const std::string key = "\"updateDatetime\":";
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return '?';
    std::size_t end = at + key.size();
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == at + key.size() || end >= text.size() || text[end] != ',') return '?';
    const std::string rest = text.substr(0, at) + text.substr(end + 1);
    return rest == a ? 'a' : rest == b ? 'b' : '?';
}

// The load and the list a host answers right after its start, against the file on disk.
void CheckReplies(const Json& loaded, const Json& listed, const std::string& text,
                  const std::string& workId, int round) {
    ASSERT_TRUE(loaded == text) << "round " << round;  // texts of 1.5 MB are not printed
    ASSERT_TRUE(listed.is_string()) << "round " << round;
    const Json list = Json::parse(listed.get<std::string>(), nullptr, false);
    ASSERT_TRUE(list.is_array()) << "round " << round;
    ASSERT_EQ(list.size(), 1u) << "round " << round;
    ASSERT_EQ(list[0]["workId"], workId) << "round " << round;
}

// Each shard kills a host 50 times while it saves the two versions in turn; the shards run
// side by side under CTest.
class CrashSafety : public ::testing::TestWithParam<unsigned> {};

TEST_P(CrashSafety, AHostKilledWhileSavingLeavesOneWholeVersion) {
    dm_test::TempFolder folder;
    const std::string root = folder.Path();
    WriteText(root + "/config.json", WorkConfig(root));
    const Json created = RunHost(root, ScriptFile(root, "new.json", {{"newWork", ""}}));
    ASSERT_TRUE(created.is_array() && created.size() == 1u) << created;
    const std::string workId = WorkIdOf(created[0]);
    ASSERT_EQ(workId.size(), 36u);
    const Json versionA = Version(workId, 'a', 64000);
    const Json versionB = Version(workId, 'b', 60000);
    const std::string a = versionA.dump();
    const std::string b = versionB.dump();
    const std::string loadWork = Json{{"params", {{"workId", workId}}}}.dump();
    // Each start first answers the load and the list, then saves the versions in turn, the
    // other version than the saved one first.
    const std::string saveA = Json{{"workData", versionA}}.dump();
    const std::string saveB = Json{{"workData", versionB}}.dump();
    const std::string scripts[2] = {ScriptFile(root, "b-first",
                                               {{"loadWork", loadWork},
                                                {"getSaveWorkList", ""},
                                                {"saveWork", saveB},
                                                {"saveWork", saveA}}),
                                    ScriptFile(root, "a-first",
                                               {{"loadWork", loadWork},
                                                {"getSaveWorkList", ""},
                                                {"saveWork", saveA},
                                                {"saveWork", saveB}})};
    const std::string file = WorkData(root) + "/" + workId + "/work-info.json";
    ASSERT_EQ(RunHost(root, scripts[0]).size(), 4u);
    ASSERT_EQ(SavedVersion(ReadText(file), a, b), 'a');
    std::mt19937 random(GetParam());
    int versions[2] = {0, 0};
    long saveMicros = 0;
    for (int round = 0; round < 50; ++round) {
        const std::string text = ReadText(file);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const char saved = SavedVersion(text, a, b);
        const pid_t pid = StartHost(root, scripts[saved == 'a' ? 0 : 1], "0", fds[1]);
        close(fds[1]);
        {
            ReplyLines lines(fds[0]);
            const Json loaded = lines.Next();
            const Json listed = lines.Next();
            CheckReplies(loaded, listed, text, workId, round);
            // The first round measures one save. Kills land in the first save of a start,
            // mostly towards its end where the file is written, or early in the second.
            if (saveMicros == 0) {
                const auto start = std::chrono::steady_clock::now();
                ASSERT_EQ(lines.Next(), "{}");
                saveMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
            }
            usleep(std::uniform_int_distribution<long>(saveMicros * 5 / 10,
                                                       saveMicros * 13 / 10)(random));
            kill(pid, SIGKILL);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << " status " << status;
        const char version = SavedVersion(ReadText(file), a, b);
        ASSERT_NE(version, '?') << "round " << round;
        ++versions[version - 'a'];
    }
    const std::string last = ReadText(file);
    const Json replies = RunHost(root, scripts[0]);
    ASSERT_EQ(replies.size(), 4u);
    CheckReplies(replies[0], replies[1], last, workId, 50);
    std::size_t leftovers = 0;
    for (const auto& entry : fs::directory_iterator(WorkData(root) + "/" + workId)) {
        leftovers += entry.path().filename().string().find(".tmp-") != std::string::npos;
    }
    std::cout << "kills: 50, version a " << versions[0] << ", version b " << versions[1]
              << ", temporary files left by kills " << leftovers << "\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, CrashSafety, ::testing::Values(11u, 23u, 37u, 53u));

}  // namespace
