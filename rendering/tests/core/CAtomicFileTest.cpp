// The result file written under a temporary name: a flush started early and committed later,
// and a flush that fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TempFolder.h"
#include "util/CAtomicFile.h"

using pelor::sdk::rendering::util::CAtomicFile;

namespace {

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

int FailingFlush(int) {
    errno = EIO;
    return -1;
}

// Whether the flush runs on another thread than the one that started it.
std::thread::id g_flushThread;
int RecordingFlush(int fd) {
    g_flushThread = std::this_thread::get_id();
    return ::fsync(fd);
}

const std::string kBytes(300000, 'x');

TEST(CAtomicFile, AStartedFlushLeavesTheWholeFileReadableAndCommitsIt) {
    TempFolder folder;
    const std::string path = folder / "result.raw";
    CAtomicFile::ReplaceFlushForTesting(&RecordingFlush);
    g_flushThread = {};
    {
        CAtomicFile file(path);
        ASSERT_TRUE(file.Open());
        ASSERT_EQ(std::fwrite(kBytes.data(), 1, kBytes.size(), file.File()), kBytes.size());
        ASSERT_TRUE(file.StartFlush());
        // Every byte is readable under the temporary name before the commit, and nothing is
        // under the final one yet.
        EXPECT_EQ(ReadBytes(file.TemporaryPath()), kBytes);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(file.Commit());
    }
    EXPECT_NE(g_flushThread, std::thread::id());
    EXPECT_NE(g_flushThread, std::this_thread::get_id());
    EXPECT_EQ(ReadBytes(path), kBytes);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"result.raw"});
}

// A flush that fails fails the commit, whether it was started early or not, and leaves no
// file under either name; an existing file at the path stays as it was.
TEST(CAtomicFile, AFailingFlushFailsTheCommitAndLeavesNothing) {
    TempFolder folder;
    const std::string path = folder / "result.raw";
    WriteBytes(path, "old");
    CAtomicFile::ReplaceFlushForTesting(&FailingFlush);
    for (const bool early : {true, false}) {
        CAtomicFile file(path);
        ASSERT_TRUE(file.Open());
        ASSERT_EQ(std::fwrite(kBytes.data(), 1, kBytes.size(), file.File()), kBytes.size());
        if (early) {
            ASSERT_TRUE(file.StartFlush());
        }
        EXPECT_FALSE(file.Commit()) << early;
        EXPECT_EQ(ReadBytes(path), "old") << early;
        EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"result.raw"}) << early;
    }
}

// A file whose flush was started and that is never committed is removed when it ends.
TEST(CAtomicFile, AStartedFlushNeverCommittedLeavesNothing) {
    TempFolder folder;
    {
        CAtomicFile file(folder / "result.raw");
        ASSERT_TRUE(file.Open());
        ASSERT_EQ(std::fwrite(kBytes.data(), 1, kBytes.size(), file.File()), kBytes.size());
        ASSERT_TRUE(file.StartFlush());
    }
    EXPECT_TRUE(Names(folder.Path()).empty());
}

}  // namespace
