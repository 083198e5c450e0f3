// The GTK print panel and progress sheet through the built library, as a host loads it, on the
// X server and CUPS scheduler of scripts/with-print-services.sh: the dialog runs on a worker
// thread, xdotool presses the panel's keys, and screenshots go with the test output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "capi/CApiLibrary.h"
#include "printing/SpoolFiles.h"
#include "support/SolidPng.h"

using nlohmann::json;
using plsdk_test::CApiLibrary;
using plsdk_test::TempBase;

namespace {

// The id of the first window whose name is the text, or "" when none is up yet.
std::string FindWindow(const std::string& name) {
    std::string found = Output("xdotool search --name '^" + name + "$' 2>/dev/null");
    return found.substr(0, found.find('\n'));
}

void Screenshot(const std::string& name) {
    const std::string folder = PLSDK_TEST_ARTIFACTS;
    std::filesystem::create_directories(folder);
    Output("import -window root '" + folder + "/" + name + ".png' 2>/dev/null");
}

class PLGtkPrintPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Env("PLSDK_PRINT_ROOT"), "")
            << "run this program through scripts/with-print-services.sh";
        ASSERT_EQ(lib.Get<plsdk_test::IntFn1>("initSdk")(base.Config().c_str()), 1);
        lib.Call1("setLanguage", R"({"lang":"en_US"})");
        int count = 0;
        char** list = lib.Get<plsdk_test::ListFn>("startDiscovery")(R"({"time":0})", &count);
        lib.Get<plsdk_test::FreeFn>("freeReturnValue")(list);
        lib.Call1("setCurrentImgSettings", R"({"printerId":"Dummy","size":4,"copies":1})");
        page = base.Path("panel-page.png").string();
        WriteSolidPng(page, 60, 90, 0.2, 0.3, 0.8);
        id = NewJob();
        const json settings = {{"jobId", id},
                               {"localizedStrings",
                                {{"en_US",
                                  {{"printing", "Printing photos"},
                                   {"canceling", "Canceling"},
                                   {"cancel", "Cancel"}}}}},
                               {"totalPage", 1},
                               {"copies", {1}}};
        ASSERT_EQ(lib.Get<plsdk_test::IntFn1>("setPrintSettings")(settings.dump().c_str()), 1);
    }
    std::string NewJob() const {
        return json::parse(
                   lib.Call1("createImgJob",
                             json{{"printerId", "Dummy"}, {"printImage", page}}.dump().c_str()))
            .value("jobId", "");
    }
    // Runs the dialog on a worker; presses the key on the panel until the dialog has answered.
    json DialogPressing(const char* key, const std::string& shot) {
        const std::string request = json{{"jobId", id}}.dump();
        auto reply = std::async(std::launch::async, [this, request] {
            return lib.Call1("getPrintDialogSettings", request.c_str());
        });
        std::string window;
        bool shotTaken = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (window.empty()) window = FindWindow("Print");
            if (!window.empty()) {
                if (!shotTaken) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                    Screenshot(shot);
                    shotTaken = true;
                }
                // Print stays insensitive until the scheduler's printers are listed.
                Output("xdotool windowfocus --sync " + window + " key " + key + " 2>/dev/null");
            }
            if (reply.wait_for(std::chrono::milliseconds(500)) == std::future_status::ready)
                return json::parse(reply.get());
        }
        ADD_FAILURE() << "the panel did not answer " << key;
        Output("xdotool search --name '^Print$' windowkill 2>/dev/null");
        return json::parse(reply.get());
    }

    TempBase base;
    CApiLibrary lib;
    std::string page;
    std::string id;
};

}  // namespace

TEST_F(PLGtkPrintPanelTest, ReturnAcceptsThePreselectedQueueAndItsPaperAndThePageLands) {
    const json reply = DialogPressing("Return", "print-panel");
    ASSERT_TRUE(reply.contains("paperWidth")) << reply.dump();
    // The maker queue's A4, hand-worked from hundredths of a millimetre.
    EXPECT_NEAR(reply["paperWidth"].get<double>(), 21000 * 72.0 / 2540, 1e-6);
    EXPECT_NEAR(reply["paperHeight"].get<double>(), 29700 * 72.0 / 2540, 1e-6);
    // Its margins, as the queue gives them for that paper.
    EXPECT_NEAR(reply["marginTop"].get<double>(), 102 * 72.0 / 2540, 1e-6);
    EXPECT_NEAR(reply["marginBottom"].get<double>(), 1168 * 72.0 / 2540, 1e-6);
    EXPECT_EQ(reply["firstPageIndex"], 0);
    EXPECT_EQ(reply["lastPageIndex"], 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NE(FindWindow("Printing photos"), "");
    Screenshot("progress-sheet");

    const std::string jobName = "Panel Job " + std::to_string(getpid());
    const json request = {{"jobId", NewJob()},  {"jobName", jobName}, {"copies", 1},
                          {"printImage", page}, {"isFirstJob", true}, {"isLastJob", true}};
    const json printed = json::parse(lib.Call1("executePrint", request.dump().c_str()));
    EXPECT_EQ(printed["jobStatusId"], "2") << printed.dump();
    std::string spooled;
    EXPECT_FALSE(WaitForJob(Env("PLSDK_PELOR_SPOOL"), jobName, spooled).empty());
}

TEST_F(PLGtkPrintPanelTest, EscapeCancelsTheDialog) {
    const json reply = DialogPressing("Escape", "print-panel-escape");
    EXPECT_EQ(reply["result"], "true") << reply.dump();
    EXPECT_EQ(reply["jobStatusId"], "5");
}

// Without a display the panel ends at once; GTK starts once per process, so a child process
// without DISPLAY runs this check.
TEST_F(PLGtkPrintPanelTest, WithoutDisplayTheDialogIsCancelledAtOnce) {
    if (!Env("DISPLAY").empty()) {
        const std::string command = "env -u DISPLAY /proc/" + std::to_string(getpid()) +
                                    "/exe --gtest_filter=*WithoutDisplay* >/dev/null 2>&1";
        EXPECT_EQ(system(command.c_str()), 0);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    const json reply =
        json::parse(lib.Call1("getPrintDialogSettings", json{{"jobId", id}}.dump().c_str()));
    EXPECT_EQ(reply["jobStatusId"], "5") << reply.dump();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}
