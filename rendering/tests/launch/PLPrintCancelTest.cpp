// The Cancel of the print progress sheet while the page-rendering application runs, white-box:
// the launcher searches a test folder for the stub.
#include <errno.h>
#include <sys/wait.h>

#include <memory>

#include "CApplicationContext.h"
#include "config/CConfig.h"
#include "launch/LaunchFixture.h"
#include "util/CLogger.h"
#include "wrapper/host/PLApplication.h"
#include "wrapper/host/PLBundle.h"
#include "wrapper/print/PLPrintCancel.h"

namespace {

using namespace plsdk_test;
using pelor::sdk::rendering::OCWrapper::PLApplication;
using pelor::sdk::rendering::OCWrapper::PLBundle;
using pelor::sdk::rendering::util::CLogger;

// Everything the logger wrote under the folder.
std::string LogText(const std::string& folder) {
    CLogger::GetInstance().DestroyImpl();  // flushes the log
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) text += ReadBytes(entry.path().string());
    return text;
}

class PrintCancel : public ::testing::Test {
protected:
    // The flag's path is fixed once formed, so the base folder serves the whole program.
    static void SetUpTestSuite() { s_Base = std::make_unique<TempFolder>(); }
    static void TearDownTestSuite() { s_Base.reset(); }

    void SetUp() override {
        std::filesystem::remove_all(s_Base->Path());
        std::filesystem::create_directories(s_Base->Path());
        pelor::sdk::rendering::CApplicationContext::GetInstance().setApplicationBasePath(
            s_Base->Path());
        pelor::sdk::CConfig::GetInstance().SetConfig(
            R"({"printImageRendering":{"cancelRenderingFilePath":"cancel.flag"}})");
        CLogger::GetInstance().DestroyImpl();
        CLogger::GetInstance().Create("Logger", CLogger::LOG_LEVEL_DEBUG, 2, "launch");
        m_App = PlaceStub(m_Apps.Path(), StubPlace::Private);
        PLApplication::SetApplicationFolderForTest(m_Apps.Path());
    }
    void TearDown() override { PLApplication::SetApplicationFolderForTest(""); }

    static int Launch(const std::string& request, const std::string& result) {
        return LaunchGuarded([=] { return PLBundle().LaunchSync("", request, result) ? 1 : 0; });
    }

    static std::unique_ptr<TempFolder> s_Base;
    TempFolder m_Apps, m_Work;
    std::string m_App;
};

std::unique_ptr<TempFolder> PrintCancel::s_Base;

TEST_F(PrintCancel, KillsTheRunningApplicationAndLeavesTheFlagForTheNextLaunch) {
    int answer = -1;
    std::thread launch([&] {
        answer = Launch(StubRequest(m_Work.Path(), {"pid", "record", "hang"}), m_Work / "r.json");
    });
    ASSERT_TRUE(AwaitFile(m_Work / "argv.json"));
    const int pid = Recorded(m_Work.Path())["pid"];

    pelor::sdk::rendering::OCWrapper::PLPrintCancel();  // what the sheet's Cancel button runs
    launch.join();

    EXPECT_EQ(answer, 1);
    // Gone and reaped by the launcher: no zombie left, no child of ours with that pid.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_TRUE(Exists(*s_Base / "cancel.flag"));
    EXPECT_FALSE(Exists(m_Work / "r.json"));

    // The flag answers the next launch at once, without starting anything.
    TempFolder next;
    EXPECT_EQ(Launch(StubRequest(next.Path(), {"record", "hang"}), next / "r.json"), 1);
    EXPECT_FALSE(Exists(next / "argv.json"));
    EXPECT_EQ(Starts(m_App).size(), 1u);

    EXPECT_NE(LogText(s_Base->Path()).find("Attempts to force the rendering process to quit.(1)"),
              std::string::npos);
}

TEST_F(PrintCancel, WithoutARunningApplicationOnlyLeavesTheFlag) {
    WriteBytes(*s_Base / "cancel.flag", "old");
    pelor::sdk::rendering::OCWrapper::PLPrintCancel();
    EXPECT_EQ(ReadBytes(*s_Base / "cancel.flag"), "");  // replaced by an empty flag
    EXPECT_EQ(LogText(s_Base->Path()).find("Attempts to force"), std::string::npos);
}

}  // namespace
