// The print panel controller over the scripted windows: the options it shows, the end of the
// panel, the progress sheet's texts and the Cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "CApplicationContext.h"
#include "config/CConfig.h"
#include "printing/ScriptedPanel.h"
#include "support/TempFolder.h"
#include "util/CancelRendering.h"
#include "wrapper/print/PLNotificationCenter.h"
#include "wrapper/print/PLPrintSettingPanel.h"

using namespace pelor::sdk::rendering::OCWrapper;

namespace {

// Runs the controller against scripted windows that record what they are shown. Tests read the
// record through script and steer the panel's answer with its accept field.
class PLPrintSettingPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The script goes in before the controller is created, so that the controller meets the
        // scripted windows from the start.
        script = InstallScriptedPanel();
        panel = std::make_shared<PLPrintSettingPanel>(info);
    }
    void TearDown() override {
        // The panel goes on the main thread, where its windows live.
        PLMainQueue::RunSync([this] { panel.reset(); });
    }
    // Only the opening runs on the main thread. The wait stays on the test's thread, which leaves
    // the main thread free for work the panel queues there. The flag behind accepted must live
    // until the wait returns.
    void Begin(uint32_t options, bool* accepted) {
        PLMainQueue::RunSync([&] { panel->BeginSheet(options, accepted); });
        panel->WaitForPanel();
    }
    PLPrintInfo info;
    std::shared_ptr<PanelScript> script;
    std::shared_ptr<PLPrintSettingPanel> panel;
};

}  // namespace

TEST_F(PLPrintSettingPanelTest, PrintSelectionAndPreviewAreClearedFromTheOptions) {
    bool accepted = false;
    // Exactly two bits go: 0x20137 without 0x20000 and 0x20 is 0x117. The same value must reach
    // the window, and only once.
    Begin(0x20137, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(panel->PanelOptions(), 0x117u);
    EXPECT_EQ(script->panelOptions, std::vector<uint32_t>{0x117u});
}

TEST_F(PLPrintSettingPanelTest, OnlyTheOKCodeCountsAsAccepted) {
    for (const int code : {0, 2, -1, 1}) {
        // Starts as the opposite of the expected answer for each code, so the callback has to
        // write the flag for refusal as well as for acceptance.
        bool accepted = code != 1;
        panel->PrintPanelDidEnd(code, &accepted);
        panel->WaitForPanel();  // signalled once per end
        EXPECT_EQ(accepted, code == 1) << code;
    }
    script->accept = false;
    bool accepted = true;
    Begin(0x1, &accepted);
    EXPECT_FALSE(accepted);
    panel->PrintPanelDidEnd(0, nullptr);  // without a context only the semaphore moves
    panel->WaitForPanel();
}

TEST_F(PLPrintSettingPanelTest, TheSheetShowsTheTextSetBeforeItAndLaterOnes) {
    panel->SetPrintingMessage("Printing");
    // This text arrives before a sheet exists, so the controller has to keep it and hand it over
    // when the sheet opens; the next one goes to the open sheet.
    PLMainQueue::RunSync([&] { panel->SetPageProgress("1 / 3"); });
    panel->BeginProgressSheet();
    PLMainQueue::RunSync([&] { panel->SetPageProgress("2 / 3"); });
    panel->EndProgressSheet();
    panel->EndProgressSheet();  // nothing more is shown: nothing to end
    PanelScript::Settle();
    EXPECT_EQ(script->pageTexts, (std::vector<std::string>{"1 / 3", "2 / 3"}));
    EXPECT_EQ(script->messages, std::vector<std::string>{"Printing"});
    EXPECT_EQ(script->sheetsShown, 1);
    EXPECT_EQ(script->sheetsEnded, 1);
}

TEST_F(PLPrintSettingPanelTest, CancelLeavesAnEmptyFlagShowsTheTextAndNotifiesAtOnce) {
    TempFolder base;
    pelor::sdk::rendering::CApplicationContext::GetInstance().setApplicationBasePath(base.Path());
    pelor::sdk::CConfig::GetInstance().SetConfig(
        R"({"printImageRendering":{"cancelRenderingFilePath":"panel-cancel.flag"}})");
    const std::string flag =
        pelor::sdk::rendering::util::CancelRendering::cancelRenderingFilePath();
    ASSERT_FALSE(flag.empty());
    {
        // The flag starts with three bytes in it, so the later size of 0 shows that the cancel
        // emptied or replaced the file. The block closes the stream before that happens.
        std::ofstream old(flag);
        old << "old";
    }
    int notified = 0;
    bool flagBeforeNotice = false;
    auto& centre = PLNotificationCenter::DefaultCenter();
    // The file is looked up while the notification is being delivered, so observers can count on
    // finding it.
    const auto token = centre.AddObserver(kCancelPrintNotification, [&] {
        ++notified;
        flagBeforeNotice = std::filesystem::exists(flag);
    });
    panel->SetCancelingMessage("Canceling");
    panel->BeginProgressSheet();
    EXPECT_FALSE(panel->IsCancelled());
    bool cancelledAfterPush = false;
    PLMainQueue::RunSync([&] {
        panel->PushCancel();
        // Read inside the same main-thread block as the cancel: the observer must have run before
        // PushCancel returned, as a queued notification would still leave the count at 0 here.
        cancelledAfterPush = panel->IsCancelled() && notified == 1;
    });
    // The centre is shared and the observer refers to this test's local variables, so it must be
    // removed before they go out of scope.
    centre.RemoveObserver(token);
    EXPECT_TRUE(cancelledAfterPush);
    EXPECT_TRUE(flagBeforeNotice);
    EXPECT_EQ(std::filesystem::file_size(flag), 0u);
    EXPECT_EQ(script->messages.back(), "Canceling");
    // A new sheet clears the cancel.
    panel->BeginProgressSheet();
    EXPECT_FALSE(panel->IsCancelled());
    std::filesystem::remove(flag);
}
