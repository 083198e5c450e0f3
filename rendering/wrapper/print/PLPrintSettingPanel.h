// The print panel and progress sheet windows, on the main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "wrapper/print/PLPrintInfo.h"

namespace pelor::sdk::rendering::OCWrapper {

class PLPrintSettingPanel;

// The windows of the print panel and the progress sheet. Every call comes on the main thread.
class IPLPanelBackEnd {
public:
    virtual ~IPLPanelBackEnd() = default;
    // Shows the print panel preset from the print info; when it ends, the back end writes the
    // choices into the print info and calls PrintPanelDidEnd on the main thread, exactly once.
    virtual void BeginPrintPanel(std::weak_ptr<PLPrintSettingPanel> panel, uint32_t options,
                                 PLPrintInfo& info) = 0;
    // Shows the progress sheet with the panel's message and page progress.
    virtual void BeginProgressSheet(std::weak_ptr<PLPrintSettingPanel> panel) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void ShowPageProgress(const std::string& text) = 0;
    // Ends the progress sheet; nothing happens when none is shown.
    virtual void EndProgressSheet() = 0;
};

using PLPanelBackEndFactory = std::function<std::unique_ptr<IPLPanelBackEnd>()>;
// The windows of GTK 3; without a display the panel ends at once as not accepted.
std::unique_ptr<IPLPanelBackEnd> PLMakeGtkPanelBackEnd();

// The print panel and the progress sheet of one print dialog: it reports the panel's end through
// a semaphore and the caller's accepted flag, and its Cancel leaves the cancel flag file and
// posts "cancelPrintNotification". Created with std::make_shared; work queued for the main
// thread holds it weakly.
class PLPrintSettingPanel : public std::enable_shared_from_this<PLPrintSettingPanel> {
public:
    static constexpr int kOKReturnCode = 1;

    explicit PLPrintSettingPanel(PLPrintInfo& printInfo);
    ~PLPrintSettingPanel();
    PLPrintSettingPanel(const PLPrintSettingPanel&) = delete;
    PLPrintSettingPanel& operator=(const PLPrintSettingPanel&) = delete;

    // Shows the print panel with the options less print selection and preview; accepted (may be
    // null) is set when the panel ends. Main thread.
    void BeginSheet(uint32_t options, bool* accepted);
    // The panel's end: sets *accepted to whether the code is OK, then signals the semaphore.
    void PrintPanelDidEnd(int returnCode, bool* accepted);
    // The end of the panel that BeginSheet showed, for back ends that keep no context.
    void PrintPanelDidEnd(int returnCode) { PrintPanelDidEnd(returnCode, m_AcceptedContext); }
    // Blocks until the panel has ended. Not on the main thread.
    void WaitForPanel();

    // Clears cancelled and shows the progress sheet; any thread.
    void BeginProgressSheet();
    // Stores the text and shows it when the sheet is up. Main thread.
    void SetPageProgress(const std::string& text);
    // Ends the progress sheet; any thread.
    void EndProgressSheet();
    // The Cancel button. Main thread.
    void PushCancel();

    bool IsCancelled() const { return m_Cancelled.load(); }
    uint32_t PanelOptions() const { return m_Options; }
    PLPrintInfo& PrintInfo() { return m_PrintInfo; }
    void SetPrintingMessage(const std::string& text) { m_PrintingMessage = text; }
    void SetCancelingMessage(const std::string& text) { m_CancelingMessage = text; }
    void SetCancelButtonTitle(const std::string& text) { m_CancelButtonTitle = text; }
    const std::string& PrintingMessage() const { return m_PrintingMessage; }
    const std::string& CancelingMessage() const { return m_CancelingMessage; }
    const std::string& CancelButtonTitle() const { return m_CancelButtonTitle; }
    const std::string& PageProgress() const { return m_PageProgress; }

    // Replaces the factory of the windows (null: the built-in one) and answers the one it held.
    static PLPanelBackEndFactory SetBackEndFactory(PLPanelBackEndFactory factory);

private:
    std::atomic<bool> m_Cancelled{false};  // read on the print path's threads
    std::mutex m_SemaphoreMutex;
    std::condition_variable m_SemaphoreSignal;
    int m_SemaphoreCount = 0;
    bool* m_AcceptedContext = nullptr;
    uint32_t m_Options = 0;
    std::string m_PrintingMessage;
    std::string m_PageProgress;
    std::string m_CancelingMessage;
    std::string m_CancelButtonTitle;
    PLPrintInfo& m_PrintInfo;
    bool m_ProgressShown = false;
    std::unique_ptr<IPLPanelBackEnd> m_BackEnd;
};

}  // namespace pelor::sdk::rendering::OCWrapper
