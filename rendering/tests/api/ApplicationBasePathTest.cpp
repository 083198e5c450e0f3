// The context is a process-wide singleton; under ctest every test runs in a process of its own,
// so the tests of the unset base path see a context that was never set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "CApplicationContext.h"
#include "support/TempFolder.h"
#include "util/Url.h"

using pelor::sdk::rendering::CApplicationContext;
using pelor::sdk::rendering::util::Url;

namespace {

// Runs the test from inside a temporary working folder and puts the old one back.
class WorkingFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_Folder.Path().empty());
        m_Previous = std::filesystem::current_path();
        std::filesystem::current_path(m_Folder.Path());
    }
    void TearDown() override { std::filesystem::current_path(m_Previous); }

    TempFolder m_Folder;
    std::filesystem::path m_Previous;
};

TEST_F(WorkingFolderTest, ApplicationDirectoryIsTheWorkingFolderWithOneTrailingSlash) {
    const std::string working = std::filesystem::current_path().string();
    EXPECT_EQ(CApplicationContext::GetApplicationDirectory(), working + "/");
}

TEST_F(WorkingFolderTest, EmptyBasePathSelectsTheWorkingFolder) {
    auto& context = CApplicationContext::GetInstance();
    context.setApplicationBasePath("");
    const std::string working = std::filesystem::current_path().string() + "/";
    EXPECT_EQ(context.GetApplicationBasePath(), working);
    // The trailing "/" of the working folder doubles in joined paths; the system accepts it.
    EXPECT_EQ(Url::GetDirectory("image"), working + "/image");
}

TEST(ApplicationBasePath, IsEmptyUntilSet) {
    EXPECT_EQ(CApplicationContext::GetInstance().GetApplicationBasePath(), "");
}

TEST(ApplicationBasePath, WithoutABasePathUrlTakesPathsAsTheyAre) {
    EXPECT_EQ(Url::GetDirectory("image"), "image");
    EXPECT_EQ(Url::GetDirectory("/x/y"), "/x/y");
    EXPECT_EQ(Url::GetFilePath("log", "TAVOSDK", ""), "log/TAVOSDK");
}

TEST(ApplicationBasePath, NonEmptyPathIsKeptUnchanged) {
    auto& context = CApplicationContext::GetInstance();
    for (const std::string path : {"/b", "/b/", "relative/base", "/b//"}) {
        context.setApplicationBasePath(path);
        EXPECT_EQ(context.GetApplicationBasePath(), path);
    }
}

TEST(ApplicationBasePath, ReadersSeeOneWholeValueWhileAnotherThreadSetsIt) {
    auto& context = CApplicationContext::GetInstance();
    const std::string first(200, 'a');
    const std::string second(300, 'b');
    context.setApplicationBasePath(first);
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            context.setApplicationBasePath(i % 2 ? first : second);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string seen = context.GetApplicationBasePath();
        ASSERT_TRUE(seen == first || seen == second);
    }
    writer.join();
}

}  // namespace
