// Replies in blocks of the C allocator: the block type, files read straight into one, and the
// dispatch that hands such replies over.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "api/UBODesktop.h"
#include "core/util/MallocText.h"
#include "store/StoreFiles.h"
#include "store/UboDataManager.h"
#include "support/StoreEnvironment.h"

namespace {

using pelor::ubodatamanager::ReadRegularFile;
using pelor::ubodatamanager::UboDataManager;
using pelor::ubodatamanager::UBODesktop;
using pelor::ubodatamanager::util::MallocText;

// The tests follow a reply block through its life: built, resized, moved and released to a caller
// who frees it, then filled from files, then returned by the command dispatch. The block variants
// are held against the std::string variants of the same operation, so the two ways must agree on
// content and on refusals. The dispatch tests share the process-wide desktop object and its
// handlers, which the fixture puts back in order around each test.
TEST(MallocText, CopiesResizesMovesAndHandsOver) {
    // The explicit length keeps the bytes after the embedded NUL; without it the string would end
    // at "ab".
    MallocText text(std::string("ab\0cd", 5));
    ASSERT_EQ(text.size(), 5u);
    EXPECT_EQ(std::memcmp(text.data(), "ab\0cd", 6), 0);  // NUL-terminated
    ASSERT_TRUE(text.resize(2));
    EXPECT_STREQ(text.data(), "ab");
    ASSERT_TRUE(text.resize(4));
    // Growing from 2 to 4 moves the terminator to index 4; bytes 2 and 3 are written before
    // anything reads them.
    EXPECT_EQ(text.data()[4], '\0');
    std::memcpy(text.data() + 2, "xy", 2);
    MallocText moved(std::move(text));
    EXPECT_FALSE(text.holdsBlock());
    EXPECT_EQ(text.view(), "");
    EXPECT_EQ(moved.view(), "abxy");
    text = std::move(moved);
    // After release() the caller owns the block, which must go to std::free because it comes from
    // the C allocator.
    char* block = text.release();
    EXPECT_STREQ(block, "abxy");
    EXPECT_FALSE(text.holdsBlock());
    EXPECT_EQ(text.size(), 0u);
    std::free(block);
    EXPECT_STREQ(MallocText("").data(), "");
}

TEST(ReadRegularFileIntoBlock, ReadsWhatTheStringReadReadsAndRefusesTheSame) {
    dm_test::TempFolder folder;
    std::string large;
    for (int i = 0; i < 300000; ++i) large += static_cast<char>('a' + i % 26);
    const std::string contents[] = {"", "x", std::string("nul\0inside", 10), large};
    for (const std::string& content : contents) {
        const std::string path = folder.Path("file");
        // The temporary stream closes at the end of the statement, so the content is on file
        // before the read; opening it again truncates the previous content.
        std::ofstream(path, std::ios::binary) << content;
        MallocText block;
        ASSERT_TRUE(ReadRegularFile(path, block)) << content.size();
        EXPECT_EQ(block.view(), content);
        EXPECT_EQ(block.data()[block.size()], '\0');
    }
    // Opening a FIFO for reading normally waits for a writer, and there is none here: a reader
    // that does not guard against this would hang the test.
    ASSERT_EQ(::mkfifo(folder.Path("fifo").c_str(), 0600), 0);
    for (const std::string& path : {folder.Path(), folder.Path("fifo"), folder.Path("missing")}) {
        // Both targets start filled, but only the return value is checked, so what they hold after
        // a refusal is left open.
        MallocText block("old");
        std::string text = "old";
        EXPECT_FALSE(ReadRegularFile(path, block)) << path;
        EXPECT_EQ(ReadRegularFile(path, text), false) << path;
    }
}

std::string Echo(const std::string& arguments) {
    return "echo:" + arguments;
}

class ExecuteToBlock : public ::testing::Test {
protected:
    void SetUp() override { dm_test::ResetProcessState(); }
    // The replaced handler would otherwise outlive the test that installed Echo.
    void TearDown() override { UBODesktop::ReplaceHandlerForTesting("loadWork", nullptr); }
};

TEST_F(ExecuteToBlock, AnswersWhatExecuteAnswers) {
    dm_test::StoreEnvironment environment(R"({"applicationName":"Blocks"})");
    UBODesktop& desktop = UBODesktop::GetInstance();
    const std::string workId = "W1";
    const std::string workFile = UboDataManager::workDirectoryPath(workId) + "/work-info.json";
    std::filesystem::create_directories(UboDataManager::workDirectoryPath(workId));
    const std::string content = "{\"title\":\"caf\xC3\xA9\"}";
    std::ofstream(workFile, std::ios::binary) << content;
    const std::string load = nlohmann::json{{"params", {{"workId", workId}}}}.dump();
    EXPECT_EQ(desktop.execute("loadWork", load), content);

    // Expected texts are not spelled out: the replies may change as long as both ways change
    // alike, for success, unknown commands and refused work ids.
    const std::pair<std::string, std::string> calls[] = {
        {"startApplication", "{}"},
        {"noSuchCommand", "{}"},
        {"loadWork", load},
        {"loadWork", R"({"params":{"workId":"../x"}})"},
        {"loadWork", R"({"params":{"workId":"NOPE"}})"},
    };
    for (const auto& [name, arguments] : calls) {
        EXPECT_EQ(desktop.executeToBlock(name, arguments).view(), desktop.execute(name, arguments))
            << name << " " << arguments;
    }
    // A work file that is no UTF-8 is refused both ways.
    std::ofstream(UboDataManager::workDirectoryPath(workId) + "/work-info.json", std::ios::binary)
        << "{\"title\":\"\xFF\"}";
    const std::string refused = desktop.execute("loadWork", load);
    EXPECT_NE(refused.find("10020300"), std::string::npos) << refused;
    EXPECT_EQ(desktop.executeToBlock("loadWork", load).view(), refused);

    // A handler put in place of one that answers in a block takes over both ways.
    ASSERT_TRUE(UBODesktop::ReplaceHandlerForTesting("loadWork", Echo));
    // Echo returns a std::string, so here the block has to be made from the handler's text.
    EXPECT_EQ(desktop.executeToBlock("loadWork", "a").view(), "echo:a");
    EXPECT_EQ(desktop.execute("loadWork", "a"), "echo:a");
}

}  // namespace
