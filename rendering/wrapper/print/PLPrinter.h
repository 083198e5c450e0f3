// The print path's singleton and interface: pushed settings, printer and paper selection.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wrapper/print/PLCupsPrinting.h"
#include "wrapper/print/PLPrintInfo.h"

namespace pelor::sdk::rendering::OCWrapper {

// The print panel's option bits.
enum TAVOPrintPanelOptions : uint32_t {
    TAVOPrintPanelShowsCopies = 1u << 0,
    TAVOPrintPanelShowsPageRange = 1u << 1,
    TAVOPrintPanelShowsPaperSize = 1u << 2,
    TAVOPrintPanelShowsOrientation = 1u << 3,
    TAVOPrintPanelShowsScaling = 1u << 4,
    TAVOPrintPanelShowsPrintSelection = 1u << 5,
    TAVOPrintPanelShowsPageSetupAccessory = 1u << 8,
    TAVOPrintPanelShowsPreview = 1u << 17,
};

// What the print jobs push into the print path before a dialog or a page, with the values
// the print path starts with.
struct PLPushedSettings {
    int size = -1;
    int media = -1;
    int colorMode = -1;
    int borderless = 0;  // 1: paper with margins, 2: without, other: no preference
    int duplexMode = 1;  // 2, 3, 4: two-sided
    int copies = 0;      // copies of the page being handed over
    int totalPage = 0;
    std::string lastUsedPrinterFilePath;
    std::string printingText;
    std::string cancelingText;
    std::string cancelText;
    std::vector<int32_t> copiesList;
    bool lumpCopies = false;
};

// The print panel and the print run of the platform. Tests replace it with a recording one.
class IPLPrintPath {
public:
    virtual ~IPLPrintPath() = default;
    // The print-dialog reply, or {"result": "cancel"} when the panel was cancelled.
    virtual std::string GetPrintDialogSettings(uint32_t options,
                                               const PLPushedSettings& settings) = 0;
    // Collects one page; for the last page runs the print. False: the page was refused.
    virtual bool ExecutePrint(const std::string& path, const std::string& jobName, bool isFirstJob,
                              bool isLastJob, const PLPushedSettings& settings) = 0;
};

// The platform's own print path, which PLPrinter holds until another is set. It is made in the
// platform print path's own file (PLPlatformPrintPath.cpp), so this header and PLPrinter know
// only the interface.
std::unique_ptr<IPLPrintPath> MakePlatformPrintPath();

// The print path's process-wide singleton: it holds what the jobs push and hands the dialog
// and the pages to the platform's print path. The pushed state has a lock of its own, because
// setPrintSettings reaches it without the controller's printer lock while a dialog or a page
// may be reading it.
class PLPrinter {
public:
    // Created on first use, never destroyed.
    static PLPrinter& GetInstance();

    void SetSize(int value);
    void SetMedia(int value);
    void SetColorMode(int value);
    void SetBorderless(int value);
    void SetDuplexMode(int value);
    void SetCopies(int value);
    void SetLastUsedPrinterFilePath(const std::string& path);
    void SetTotalPage(int value);
    void SetDialogStrings(const std::string& printing, const std::string& canceling,
                          const std::string& cancel);
    void setCopiesList(const std::vector<int32_t>& copies);
    void setLumpCopies(bool lumpCopies);
    int getTotalPage() const;
    // A consistent copy of everything pushed so far.
    PLPushedSettings GetPushedSettings() const;

    std::string GetPrintDialogSettings(uint32_t options);
    bool ExecutePrint(const std::string& path, const std::string& jobName, bool isFirstJob,
                      bool isLastJob);

    // Back to the initial values of what the jobs push, but for the dialog texts and the copies
    // list, which a print path's reset keeps.
    void ResetPushedSettings();
    // The error code of a dialog that answered no reply or of a page whose run failed (0: none);
    // each dialog and page starts with none. The print path sets it.
    void SetLastError(int code) { m_LastError = code; }
    int TakeLastError() { return m_LastError.exchange(0); }

    // Replaces the platform's print path (null: the built-in one) and answers the one it held.
    std::unique_ptr<IPLPrintPath> SetPrintPath(std::unique_ptr<IPLPrintPath> path);
    // The state after construction: nothing pushed, the built-in print path, the CUPS print
    // service and a fresh shared print info.
    void RestoreInitialState();

    // Printer and paper selection. Each acts on the shared print info (PLPrintInfo) and reads
    // what the jobs pushed (size, borderless, duplexMode, the last-used-printer file path). They
    // run under the controller's printer lock, which also keeps the print service in place.

    // Restores the printer remembered in the last-used-printer file when identifier,
    // make-and-model and device address all still match, else falls back to SetPelorPrinter.
    // Answers whether a printer was set.
    bool SetPrinter();
    // Makes the printer current; false for a printer without an identifier.
    bool SetPrinter(const PLPrinterInfo& printer);
    // Makes the default printer current when it is a maker printer or no maker printer exists,
    // else the first maker printer. Without a default printer nothing changes (false).
    bool SetPelorPrinter();
    // Sides from the pushed duplexMode: 2 and 3 long edge, 4 short edge, others one-sided.
    void SetPrinterDuplexMode();
    // Selects the current printer's paper for a paper size code, with or without margins as
    // borderless asks; false for a refused code or when the printer has no such paper.
    bool SetPrinterPaperSize(int code);
    // Selects the first paper of the current printer; false when it has none.
    bool SelectPrinterFirstPaper();
    // Puts the paper into the print info's page format and validates it against the current
    // printer; answers a PLPrintStatus.
    int SetPrinterPaper(const PLPaper& paper);
    void SetPaperOrientaion();
    void SetPrinterCopies(int copies);
    // Whether a paper given in points is large-format.
    static bool IsLargeFormat(double width, double height);
    // Writes the current printer into the last-used-printer file when it is a maker printer,
    // else deletes that file. Failures are logged, not reported.
    void SaveCurrentPrinter();
    // The paper type and colour mode select nothing on this platform.
    void SetPrinterPaperType() {}
    void SetPrinterPaperColorMode() {}

    // Replaces the print service the selection asks (null: CUPS) and answers the one it held.
    std::unique_ptr<IPLPrintService> SetPrintService(std::unique_ptr<IPLPrintService> service);
    // The print service that the selection asks and the print run submits to.
    IPLPrintService& PrintService() { return *m_Service; }

private:
    PLPrinter();
    template <typename T>
    void Push(T PLPushedSettings::*field, const T& value);

    mutable std::mutex m_StateMutex;
    PLPushedSettings m_State;
    std::mutex m_PathMutex;  // held while the print path runs and while it is replaced
    std::unique_ptr<IPLPrintPath> m_Path;
    std::unique_ptr<IPLPrintService> m_Service;
    std::atomic<int> m_LastError{0};
};

}  // namespace pelor::sdk::rendering::OCWrapper
