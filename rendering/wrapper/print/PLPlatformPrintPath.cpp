// The print path of this platform: print panel, progress sheet and the collected print run.
#include "wrapper/print/PLPlatformPrintPath.h"

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <numeric>

#include "util/CLogger.h"
#include "util/CTavoException.h"
#include "wrapper/print/PLMainQueue.h"
#include "wrapper/print/PLPrintSettingPanel.h"
#include "wrapper/print/PLPrinterUtility.h"

namespace pelor::sdk::rendering::OCWrapper {

namespace {

std::string ProgressText(int counter, int total) {
    char text[64];
    snprintf(text, sizeof text, "%d / %d", counter, total);
    return text;
}

}  // namespace

std::unique_ptr<IPLPrintPath> MakePlatformPrintPath() {
    return std::make_unique<PLPlatformPrintPath>();
}

PLPlatformPrintPath::PLPlatformPrintPath() = default;

PLPlatformPrintPath::~PLPlatformPrintPath() {
    // Token 0 means no observer is registered, as the centre numbers its tokens from 1. The
    // handler captures this object's bare pointer, and RemoveObserver waits for a call already
    // begun on another thread, so OnCancel cannot outlive the object.
    if (m_CancelToken) PLNotificationCenter::DefaultCenter().RemoveObserver(m_CancelToken);
    // The work does nothing itself: the lambda only carries the reference, which is dropped when
    // the main loop deletes the finished work.
    if (m_Panel) PLMainQueue::RunAsync([panel = std::move(m_Panel)] {});
}

// Moving the panel out and exchanging the token for 0 under one lock means that of two threads
// ending the same print, one gets the panel and token and the other gets null and 0.
std::pair<std::shared_ptr<PLPrintSettingPanel>, PLNotificationCenter::Token>
PLPlatformPrintPath::TakeCollecting() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Collecting = false;
    m_Pages.clear();
    m_JobTitle.clear();
    m_PageCounter = 1;
    m_FirstPageIndex = 0;
    return {std::move(m_Panel), std::exchange(m_CancelToken, 0)};
}

// A second call finds no panel and token 0, and then only resets the pushed settings again. Call
// it without m_Mutex held, since TakeCollecting locks that non-recursive mutex.
void PLPlatformPrintPath::Reset() {
    auto [panel, token] = TakeCollecting();
    // Outside the lock: the observer, when it is running, takes it.
    if (token) PLNotificationCenter::DefaultCenter().RemoveObserver(token);
    PLPrinter::GetInstance().ResetPushedSettings();
    // Windows belong to the main thread: the panel goes there, after the work queued for it.
    if (panel) PLMainQueue::RunAsync([panel = std::move(panel)] {});
}

// Blocks the calling thread until the user closes the panel. The answer is JSON with paper and
// page range, {"result": "cancel"} when the user declines, or an empty string with the printer's
// last error set.
std::string PLPlatformPrintPath::GetPrintDialogSettings(uint32_t options,
                                                        const PLPushedSettings& settings) {
    PLPrinter& printer = PLPrinter::GetInstance();
    if (PLMainQueue::IsMainThread()) {
        // The panel ends on the main thread, which would be waiting here for it.
        TAVO_LOG(LOG_LEVEL_ERROR, "GetPrintDialogSettings : %s",
                 "called on the main thread, where the print panel cannot end");
        printer.SetLastError(util::CTavoErrorMessage::TAVOSDK_START_PRINT_ERROR);
        return "";
    }
    // A new dialog replaces whatever an earlier one left collecting.
    {
        // The old observer goes first, so a late Cancel on the old sheet cannot reset the state
        // that the new dialog is about to build.
        auto [stale, staleToken] = TakeCollecting();
        if (staleToken) PLNotificationCenter::DefaultCenter().RemoveObserver(staleToken);
        if (stale) {
            stale->EndProgressSheet();
            PLMainQueue::RunAsync([stale = std::move(stale)] {});
        }
    }

    PLPrintInfo& info = PLPrintInfo::SharedPrintInfo();
    bool accepted = false;
    int copiesTotal = 0;
    std::shared_ptr<PLPrintSettingPanel> panel;
    // Capturing locals by reference works here because RunSync returns only after the work has
    // run. The address of accepted stays in use longer, until WaitForPanel returns.
    PLMainQueue::RunSync([&] {
        info.horizontalPagination = PLPagination::Automatic;
        info.verticalPagination = PLPagination::Automatic;
        info.topMargin = info.bottomMargin = info.leftMargin = info.rightMargin = 0;
        printer.SetPrinter();
        printer.SetPrinterDuplexMode();
        bool paperSet = false;
        // The assignment inside the condition is intended: the loop stops at the first code the
        // printer takes. Size 9 tries 9, 14, 4; size 0 skips the loop and goes straight to the
        // printer's first paper.
        if (settings.size != 0) {
            for (const int code : {settings.size, 14, 4}) {
                if ((paperSet = printer.SetPrinterPaperSize(code))) break;
            }
        }
        if (!paperSet) printer.SelectPrinterFirstPaper();
        printer.SetPaperOrientaion();
        const std::vector<int32_t>& list = settings.copiesList;
        // With a copies list of {2, 2, 2}, lump copies leave the repeating to the printer: copies
        // 2 and a total of 3 pages. Otherwise copies is 1 and each copy counts as a page, a total
        // of 6.
        if (settings.lumpCopies) {
            printer.SetPrinterCopies(list.empty() ? 1 : list.front());
            copiesTotal = static_cast<int>(list.size());
        } else {
            printer.SetPrinterCopies(1);
            copiesTotal = std::accumulate(list.begin(), list.end(), 0);
        }
        info.pageRange = PLPageRange{true, 1, 1};
        panel = std::make_shared<PLPrintSettingPanel>(info);
        panel->SetPrintingMessage(settings.printingText);
        panel->SetCancelingMessage(settings.cancelingText);
        panel->SetCancelButtonTitle(settings.cancelText);
        panel->BeginSheet(options, &accepted);
    });
    panel->WaitForPanel();

    // m_Panel is not set yet at this point, so Reset cannot release this panel; it is handed to
    // the main thread separately.
    if (!accepted) {
        PLMainQueue::RunAsync([panel = std::move(panel)] {});
        Reset();
        return nlohmann::json{{"result", "cancel"}}.dump(2);
    }
    // The error is set after Reset, so nothing in the reset can overwrite it.
    if (!info.printer || !(info.paper.width > 0) || !(info.paper.height > 0)) {
        TAVO_LOG(LOG_LEVEL_ERROR, "GetPrintDialogSettings : %s", "the print panel left no paper");
        PLMainQueue::RunAsync([panel = std::move(panel)] {});
        Reset();
        printer.SetLastError(util::CTavoErrorMessage::TAVOSDK_COMMUNICATION_ERROR);
        return "";
    }

    // Both indices count from 0 and are inclusive, while the panel's range counts from 1.
    long firstPageIndex = 0, lastPageIndex = 0;
    int totalPage = 0;
    bool outOfRange = false;
    if (info.pageRange.all) {
        lastPageIndex = copiesTotal - 1;
        totalPage = copiesTotal;
    } else {
        const auto first = static_cast<unsigned>(info.pageRange.first);
        const auto last = static_cast<unsigned>(info.pageRange.last);
        const auto total = static_cast<unsigned>(copiesTotal);
        // With 5 pages, a range of 2 to 9 is cut to indices 1 to 4, 4 pages in total. A range of 7
        // to 9 lies wholly behind the end: both indices become -1 and the total stays 0.
        if (first > total && last > total) {
            firstPageIndex = lastPageIndex = -1;
            outOfRange = true;
        } else {
            firstPageIndex = static_cast<long>(first) - 1;
            lastPageIndex = static_cast<long>(std::min(last, total)) - 1;
            totalPage = static_cast<int>(lastPageIndex - firstPageIndex + 1);
        }
    }
    printer.SetTotalPage(totalPage);

    const PLNotificationCenter::Token token = PLNotificationCenter::DefaultCenter().AddObserver(
        kCancelPrintNotification, [this] { OnCancel(); });
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Panel = panel;
        m_CancelToken = token;
        m_Collecting = true;
        m_Pages.clear();
        m_JobTitle.clear();
        m_PageCounter = 1;
        m_FirstPageIndex = firstPageIndex;
    }
    // A range without pages shows no progress sheet, and the caller learns of it from isOutOfRange
    // in the reply. Otherwise the first text is set synchronously, so the sheet opens with it in
    // place.
    if (!outOfRange) {
        const std::string progress = ProgressText(1, totalPage);
        PLMainQueue::RunSync([&] { panel->SetPageProgress(progress); });
        panel->BeginProgressSheet();
    }
    printer.SaveCurrentPrinter();

    // The shared info takes over the margins only when the paper has some; the reply carries the
    // paper's own values in either case.
    const PLPaper paper = info.paper;
    if (paper.HasMargins()) {
        info.topMargin = paper.top;
        info.leftMargin = paper.left;
        info.bottomMargin = paper.bottom;
        info.rightMargin = paper.right;
        info.horizontalPagination = PLPagination::Automatic;
    }
    nlohmann::json reply = {
        {"paperWidth", paper.width},
        {"paperHeight", paper.height},
        {"marginTop", paper.top},
        {"marginLeft", paper.left},
        {"marginBottom", paper.bottom},
        {"marginRight", paper.right},
        {"dpi", PLPrinter::IsLargeFormat(paper.width, paper.height) ? 300 : 600},
        {"firstPageIndex", firstPageIndex},
        {"lastPageIndex", lastPageIndex},
        {"isOutOfRange", outOfRange},
    };
    return reply.dump(2);
}

// Runs on the thread that posted the notification. The run lock is only tried, because FinalRun's
// Reset removes this observer and waits for a running handler: blocking here would leave both
// threads waiting for each other. Reset may remove the observer from inside its own handler, as
// the observer's lock is recursive.
void PLPlatformPrintPath::OnCancel() {
    TAVO_LOG(LOG_LEVEL_DEBUG, "** Push cancel button **");
    // The final run, once it holds the lock, is not stopped; pages after it are refused anyway.
    // The reset happens before the Cancel returns, so it never lands on settings pushed later.
    if (!m_RunLock.try_lock()) return;
    std::shared_ptr<PLPrintSettingPanel> panel;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        panel = m_Panel;
    }
    if (panel) panel->EndProgressSheet();
    Reset();
    m_RunLock.unlock();
}

// Called once per page, in order. For a page that is not the last, true means only that it was
// collected; the last page starts the print run and returns its result.
bool PLPlatformPrintPath::ExecutePrint(const std::string& path, const std::string& jobName,
                                       bool isFirstJob, bool isLastJob,
                                       const PLPushedSettings& settings) {
    if (path.empty()) {
        TAVO_LOG(LOG_LEVEL_ERROR, "%s : Invalid file path(empty).", __PRETTY_FUNCTION__);
        return false;
    }
    Run run;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Collecting || !m_Panel) {
            // No accepted panel: nobody confirmed a printer and paper for this page.
            TAVO_LOG(LOG_LEVEL_ERROR, "ExecutePrint : %s", "no accepted print panel takes pages");
            return false;
        }
        // The first page names the whole run and later job names are ignored. Without a name the
        // file's stem serves: "/tmp/report.jpg" gives "report".
        if (isFirstJob) {
            m_Pages.clear();
            m_JobTitle = jobName.empty() ? std::filesystem::path(path).stem().string() : jobName;
        }
        m_Pages.push_back(PLPageEntry{path, settings.copies});
        run.panel = m_Panel;
        // A cancelled panel falls through even for a page in the middle, so the cancel is handled
        // below, outside the lock.
        if (!run.panel->IsCancelled() && !isLastJob) {
            // The counter shows the sheet to come: after a first page with 3 copies it goes from 1
            // to 4, or to 2 with lump copies.
            m_PageCounter += settings.lumpCopies ? 1 : settings.copies;
            const std::string progress = ProgressText(m_PageCounter, settings.totalPage);
            // The weak pointer keeps queued text from holding a panel alive that a reset has
            // already let go; the update is then dropped.
            PLMainQueue::RunAsync([weak = std::weak_ptr(run.panel), progress] {
                if (auto panel = weak.lock()) panel->SetPageProgress(progress);
            });
            return true;
        }
        // The run works on copies, so m_Mutex is free during the slow printing and a reset cannot
        // pull the pages away.
        run.pages = m_Pages;
        run.jobTitle = m_JobTitle;
        run.firstPageIndex = m_FirstPageIndex;
        run.totalPage = settings.totalPage;
    }
    // Reset locks m_Mutex again, so this has to stay behind the block above.
    if (run.panel->IsCancelled()) {
        TAVO_LOG(LOG_LEVEL_DEBUG, "Printing cancelled.");
        run.panel->EndProgressSheet();
        Reset();
        return false;
    }
    // From here until FinalRun has returned, its Reset included, OnCancel gives up at once.
    std::lock_guard<std::mutex> runLock(m_RunLock);
    return FinalRun(run);
}

bool PLPlatformPrintPath::FinalRun(const Run& run) {
    PLPrinter& printer = PLPrinter::GetInstance();
    TAVO_LOG(LOG_LEVEL_TRACE, "Start printing process by OS.");
    // A copy, so that changes to the shared print info during the run do not reach it.
    const PLPrintInfo info = PLPrintInfo::SharedPrintInfo();
    // The pages are stacked in one tall view: 3 pages of 842 points make a frame 2526 points high.
    PLPrintImageView view(PLRect{0, 0, info.paper.width, run.totalPage * info.paper.height});
    view.createPageList(run.pages, run.firstPageIndex);
    // Catches a cancel made before or during the building of the page list. This function does not
    // look at the flag again.
    if (run.panel->IsCancelled()) {
        TAVO_LOG(LOG_LEVEL_DEBUG, "Printing cancelled.");
        run.panel->EndProgressSheet();
        Reset();
        return false;
    }
    // Only the maker's printers print the pages: any other queue would get blank sheets, so the
    // run stops before anything is rendered or spooled.
    if (info.printer && !PLPrinterUtility::IsPelorPrinter(*info.printer)) {
        TAVO_LOG(LOG_LEVEL_ERROR, "ExecutePrint : the queue %s is not a supported printer",
                 info.printer->name.c_str());
        run.panel->EndProgressSheet();
        Reset();
        printer.SetLastError(util::CTavoErrorMessage::TAVOSDK_NOT_SUPPORT_PRINTER_ERROR);
        return false;
    }
    // Rendering runs on this thread, so the main loop stays free for the progress sheet.
    const bool printed = PLRunPrintOperation(view, info, run.jobTitle, printer.PrintService());
    // The sheet is ended and the state reset whether or not printing worked; saving the printer is
    // tied to success.
    if (printed) printer.SaveCurrentPrinter();
    run.panel->EndProgressSheet();
    Reset();
    if (!printed) {
        TAVO_LOG(LOG_LEVEL_ERROR, "ExecutePrint : %s", "the print run failed");
        printer.SetLastError(util::CTavoErrorMessage::TAVOSDK_START_PRINT_ERROR);
        return false;
    }
    TAVO_LOG(LOG_LEVEL_TRACE, "Finish printing process by OS.");
    return true;
}

}  // namespace pelor::sdk::rendering::OCWrapper
