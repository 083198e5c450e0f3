// The print path of this platform: print panel, progress sheet and the collected print run.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "wrapper/print/PLNotificationCenter.h"
#include "wrapper/print/PLPrintOperation.h"
#include "wrapper/print/PLPrinter.h"

namespace pelor::sdk::rendering::OCWrapper {

class PLPrintSettingPanel;

// The print path of this platform: the print panel and progress sheet of PLPrintSettingPanel,
// the pages collected into one print run rendered by the page view and handed to the printer
// through the print service of PLPrinter.
class PLPlatformPrintPath : public IPLPrintPath {
public:
    PLPlatformPrintPath();
    ~PLPlatformPrintPath() override;

    std::string GetPrintDialogSettings(uint32_t options, const PLPushedSettings& settings) override;
    bool ExecutePrint(const std::string& path, const std::string& jobName, bool isFirstJob,
                      bool isLastJob, const PLPushedSettings& settings) override;

    // Back to idle: the panel, the cancel observer, the pages and the job title go, and the
    // pushed settings return to their initial values but for the dialog texts and copies list.
    void Reset();

private:
    struct Run {
        std::shared_ptr<PLPrintSettingPanel> panel;
        std::vector<PLPageEntry> pages;
        std::string jobTitle;
        long firstPageIndex = 0;
        int totalPage = 0;
    };
    // Ends collecting and answers the panel and the cancel observer's token, which the caller
    // lets go outside the lock.
    std::pair<std::shared_ptr<PLPrintSettingPanel>, PLNotificationCenter::Token> TakeCollecting();
    // The last page's run, with the run lock held.
    bool FinalRun(const Run& run);
    void OnCancel();

    std::mutex m_Mutex;  // guards the fields below, never held while waiting on another thread
    std::shared_ptr<PLPrintSettingPanel> m_Panel;
    PLNotificationCenter::Token m_CancelToken = 0;
    // Pages are taken only between an accepted panel and the end of its run or a cancel.
    bool m_Collecting = false;
    std::vector<PLPageEntry> m_Pages;
    std::string m_JobTitle;
    int m_PageCounter = 1;
    long m_FirstPageIndex = -1;
    std::mutex m_RunLock;  // held for the final run; the cancel handler only tries it
};

}  // namespace pelor::sdk::rendering::OCWrapper
