// Hosts killed while the store writes photos and tiles: every file under its own name is whole,
// and the next start removes the temporary files that the kills left, and only those.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <string>

#include "capi/HostRunner.h"
#include "capi/WorkTree.h"
#include "support/DmTestEnvironment.h"
#include "support/TemplateImageWriters.h"

namespace {

namespace fs = std::filesystem;
using namespace capi_test;

// The library's temporary names, written out here on their own: <name>.tmp-XXXXXX of its writes
// and <name>.partXXXXXX of downloads, six letters or digits.
bool IsTemporaryName(const std::string& name) {
    // The whole name has to match, with at least one character before the mark and exactly six
    // after it. "P.jpg.tmp-000000" matches; "a.tmp-ABCDEFG" has seven and
    // "template.zip.part-abcdef" has a hyphen after "part", so neither does.
    static const std::regex pattern(R"(.+\.(tmp-|part)[A-Za-z0-9]{6})");
    return std::regex_match(name, pattern);
}

// Regular files below folder, by path, split into temporary ones and the rest.
struct Files {
    // Maps each path to its content, so comparing two of these maps compares names and bytes at
    // once.
    std::map<std::string, std::string> whole;
    std::vector<std::string> temporary;
};
// Only the last part of the path is tested, so a folder whose name fits the pattern doesn't make
// the files in it temporary.
Files FilesBelow(const std::string& folder) {
    Files files;
    for (const auto& [path, text] : FilesUnder(folder)) {
        if (IsTemporaryName(fs::path(path).filename().string())) {
            files.temporary.push_back(path);
        } else {
            files.whole[path] = text;
        }
    }
    return files;
}

// The hosts run as the same user with TMPDIR set to root/tmp, so the user id taken here gives the
// folder they use.
std::string TemporaryFolderOf(const std::string& root) {
    return root + "/tmp/pelor-" + std::to_string(geteuid()) + "/ubo";
}

// Starts the host on the script, kills it after a random time of up to 1.5 complete runs, and
// answers after it is gone.
void KillDuring(const std::string& root, const std::string& script, long runMicros,
                std::mt19937& random) {
    // The replies are discarded, so the host never waits for a reader. dup2 clears the
    // close-on-exec flag on the copy, so the host's standard output stays open although this
    // descriptor has the flag.
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = StartHost(root, script, "0", quiet);
    close(quiet);
    // A run of 200000 microseconds gives a delay from 40000 to 300000. Delays beyond one run need
    // a host that goes on working, since one that ended by itself fails the check below.
    usleep(std::uniform_int_distribution<long>(runMicros / 5, runMicros * 3 / 2)(random));
    kill(pid, SIGKILL);
    int status = 0;
    // Waiting for the end of the process means that nothing writes any more when the caller reads
    // the folder.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
}

// One complete run of the script, timed.
long TimedRun(const std::string& root, const std::string& script, std::size_t replies) {
    // The time includes starting the process and loading the library, as does the delay in
    // KillDuring, so both count from the same point.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunHost(root, script).size(), replies);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

class KilledWritesTest : public ::testing::Test {
protected:
    // StartHost passes root/config.json to each host, so it has to exist before the first start.
    void SetUp() override {
        WriteText(Root() + "/config.json", WorkConfig(Root()));
        fs::create_directories(ResourceFolderOf(Root()));
    }
    std::string Root() const { return folder.Path(); }
    dm_test::TempFolder folder;
};

TEST_F(KilledWritesTest, TheNextStartRemovesOnlyTheLibrarysTemporaryFiles) {
    const std::string store = AppData(Root());
    const std::string temporary = TemporaryFolderOf(Root());
    const std::string preferences = Root() + "/config/Pelor/DmTest";
    // The first start sets up the library's folders, so the files planted below meet an existing
    // store at the next start.
    ASSERT_EQ(RunHost(Root(), ScriptFile(Root(), "start", {{"newWork", ""}})).size(), 1u);
    // These names cover the store, the temporary folder and the preferences, and both marks, each
    // with exactly six letters or digits after it.
    const std::string leftovers[] = {
        store + "/WorkData/W/work-info.json.tmp-Ab12Cd",
        store + "/WorkData/W/pictures/P.jpg.tmp-000000",
        store + "/TemplateData/t/template/qzr/L.qzr.svg.tmp-zZ9yY8",
        store + "/TemplateData/stamp-list.json.tmp-q1W2e3",
        temporary + "/decodedImages/splitPNG/a_X0_Y0.png.tmp-XyZ987",
        temporary + "/template.zip.partA1b2C3",
        temporary + "/CloudData/photo.jpg.partzzzzzz",
        preferences + "/preferences.json.tmp-123abc",
    };
    // The first group holds near misses, with one character, seven characters or a hyphen after
    // the mark, next to files under their final names. The last three names fit the pattern, so
    // only their place protects them.
    const std::string kept[] = {
        store + "/WorkData/W/notes.tmp-1",
        store + "/WorkData/W/pictures/P.jpg",
        store + "/WorkData/W/a.tmp-ABCDEFG",
        temporary + "/template.zip.part-abcdef",
        preferences + "/preferences.json",
        // Outside the library's folders nothing is touched.
        Root() + "/tmp/other.png.tmp-abcdef",
        Root() + "/data/elsewhere.json.tmp-abcdef",
        Root() + "/config/other.json.partabcdef",
    };
    for (const std::string& path : leftovers) WriteText(path, "half");
    // "{}" keeps preferences.json readable as JSON for the next start.
    for (const std::string& path : kept) WriteText(path, "{}");
    // A link of that name is neither followed nor removed.
    WriteText(Root() + "/target.txt", "target");
    // The link's name fits the pattern and it lies inside the store, so only its being a link
    // spares it.
    fs::create_symlink(Root() + "/target.txt", store + "/WorkData/W/link.tmp-abcdef");
    // The removal belongs to the start; the command is there only to give the host something to
    // answer.
    ASSERT_EQ(RunHost(Root(), ScriptFile(Root(), "next", {{"getSaveWorkList", ""}})).size(), 1u);
    for (const std::string& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
    for (const std::string& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::is_symlink(store + "/WorkData/W/link.tmp-abcdef"));
    EXPECT_EQ(ReadText(Root() + "/target.txt"), "target");
}

// A valid JPEG (its size is read from the header) padded to about 512 KB with bytes of its own.
std::string Photo(int seed) {
    // Seeds 0, 1 and 2 give widths 40, 41 and 42 and different padding, so no two photos are equal
    // and a cut or mixed copy equals none of them.
    ubo_test::Bytes bytes = ubo_test::encodeJpeg(
        40 + seed, 30, 3, [seed](int x, int y, uint16_t* s) { s[0] = x, s[1] = y, s[2] = seed; });
    const ubo_test::Bytes padding = ubo_test::randomBytes(512 << 10, static_cast<unsigned>(seed));
    bytes.insert(bytes.end(), padding.begin(), padding.end());
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(KilledWritesTest, KilledPhotoRegistrationsLeaveOnlyWholeCopies) {
    const Json created = RunHost(Root(), ScriptFile(Root(), "new", {{"newWork", ""}}));
    ASSERT_EQ(created.size(), 1u);
    const std::string workId = WorkIdOf(created[0]);
    std::vector<std::string> paths;
    std::map<std::string, std::string> photos;  // content -> source
    for (int i = 0; i < 3; ++i) {
        paths.push_back(Root() + "/photo" + std::to_string(i) + ".jpg");
        const std::string content = Photo(i);
        WriteText(paths.back(), content);
        photos[content] = paths.back();
    }
    const std::string script =
        ScriptFile(Root(), "regist",
                   {{"registImages", Json{{"workId", workId}, {"selectedImages", paths}}.dump()}});
    const std::string pictures = WorkData(Root()) + "/" + workId + "/pictures";
    // The complete run also shows that the registration works without a kill, since it has to give
    // its one reply.
    const long runMicros = TimedRun(Root(), script, 1);
    std::mt19937 random(29);
    std::size_t temporaryLeft = 0;
    for (int round = 0; round < 30; ++round) {
        // Emptying the folder makes every file found later the work of this round's host.
        fs::remove_all(pictures);
        fs::create_directories(pictures);
        KillDuring(Root(), script, runMicros, random);
        const Files files = FilesBelow(pictures);
        for (const auto& [path, content] : files.whole) {
            // The content itself is the key, so a copy that lacks a single byte is not found. No
            // copy at all is accepted, since a kill may come before the first one is finished.
            ASSERT_EQ(photos.count(content), 1u) << "round " << round << ": " << path;
        }
        temporaryLeft += files.temporary.size();
        // A further start is made only when there is something to remove, and in the last round in
        // any case, so the check below runs at least once.
        if (round == 29 || !files.temporary.empty()) {
            // The next start removes what the kill left under temporary names.
            ASSERT_EQ(RunHost(Root(), ScriptFile(Root(), "list", {{"getSaveWorkList", ""}})).size(),
                      1u);
            const Files after = FilesBelow(pictures);
            EXPECT_TRUE(after.temporary.empty()) << "round " << round;
            // Equal maps mean that the start neither removed nor changed a finished copy.
            EXPECT_EQ(after.whole, files.whole) << "round " << round;
        }
    }
    std::cout << "kills: 30, temporary files left by kills " << temporaryLeft << "\n";
}

TEST_F(KilledWritesTest, KilledSplitsLeaveOnlyWholeTiles) {
    const std::string source = Root() + "/big.png";
    ubo_test::writeFileBytes(source, Png(1500, 1100));
    const std::string request =
        Json{{"width", 1500}, {"height", 1100}, {"oneBlockSize", 300}, {"path", source}}.dump();
    const std::string script = ScriptFile(Root(), "split", {{"splitPNG", request}});
    const std::string tiles = TemporaryFolderOf(Root()) + "/decodedImages/splitPNG";
    const long runMicros = TimedRun(Root(), script, 1);
    const Files complete = FilesBelow(tiles);
    // 1500 / 300 gives 5 columns, and 1100 / 300 gives 3 full rows and a fourth of 200, so 20
    // tiles and the copy make 21 files.
    ASSERT_EQ(complete.whole.size(), 5u * 4u + 1u);  // the tiles and the "_org" copy
    ASSERT_TRUE(complete.temporary.empty());
    std::mt19937 random(31);
    std::size_t temporaryLeft = 0;
    for (int round = 0; round < 30; ++round) {
        // The folder is removed and not made again, so the split has to create it itself.
        fs::remove_all(tiles);
        KillDuring(Root(), script, runMicros, random);
        const Files files = FilesBelow(tiles);
        for (const auto& [path, content] : files.whole) {
            const auto expected = complete.whole.find(path);
            ASSERT_NE(expected, complete.whole.end()) << path;
            // The tiles must equal those of the complete run byte for byte, which relies on the
            // split writing the same bytes each time. A plain comparison keeps image data out of
            // the failure message.
            ASSERT_TRUE(content == expected->second) << "round " << round << ": " << path;
        }
        temporaryLeft += files.temporary.size();
        if (round == 29 || !files.temporary.empty()) {
            ASSERT_EQ(RunHost(Root(), ScriptFile(Root(), "list", {{"getSaveWorkList", ""}})).size(),
                      1u);
            const Files after = FilesBelow(tiles);
            EXPECT_TRUE(after.temporary.empty()) << "round " << round;
            // The contents were compared above, so the count is enough to show that the start
            // removed no finished tile.
            EXPECT_EQ(after.whole.size(), files.whole.size()) << "round " << round;
        }
    }
    std::cout << "kills: 30, temporary files left by kills " << temporaryLeft << "\n";
}

}  // namespace
