#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

    // Replaces the platform's print path (null: the built-in one) and answers the one it held.
    std::unique_ptr<IPLPrintPath> SetPrintPath(std::unique_ptr<IPLPrintPath> path);
    // The state after construction: nothing pushed, the built-in print path.
    void RestoreInitialState();

private:
    PLPrinter();
    template <typename T>
    void Push(T PLPushedSettings::*field, const T& value);

    mutable std::mutex m_StateMutex;
    PLPushedSettings m_State;
    std::mutex m_PathMutex;  // held while the print path runs and while it is replaced
    std::unique_ptr<IPLPrintPath> m_Path;
};

}  // namespace pelor::sdk::rendering::OCWrapper
