/*
 * Keeps the settings that print jobs push and hands a copy of them to a replaceable print path,
 * which answers the dialog and takes the pages. The dialog and page calls hold the path lock for
 * their whole run and take the state lock inside it just long enough to copy. Setters can
 * therefore run while a dialog is open, and what they push reaches the next call, not the running
 * one. Until another path is installed, the built-in one cancels the dialog and refuses the pages.
 */
#include "wrapper/PLPrinter.h"

#include <nlohmann/json.hpp>

#include "util/CLogger.h"

namespace pelor::sdk::rendering::OCWrapper {

namespace {

// The platform's print panel and print run are not reachable from this build: the dialog
// answers as a cancelled panel and every page is refused, each with a log line that says why.
class PLUnavailablePrintPath : public IPLPrintPath {
public:
    // Both arguments are ignored: whatever is asked for, the reply is the same JSON object,
    // indented by two spaces.
    std::string GetPrintDialogSettings(uint32_t, const PLPushedSettings&) override {
        TAVO_LOG(LOG_LEVEL_ERROR, "GetPrintDialogSettings : %s", "print panel not available");
        return nlohmann::json{{"result", "cancel"}}.dump(2);
    }
    bool ExecutePrint(const std::string& path, const std::string&, bool, bool,
                      const PLPushedSettings&) override {
        if (path.empty()) {
            TAVO_LOG(LOG_LEVEL_ERROR, "%s : Invalid file path(empty).", __PRETTY_FUNCTION__);
            return false;
        }
        TAVO_LOG(LOG_LEVEL_ERROR, "ExecutePrint : %s", "print run not available");
        return false;
    }
};

}  // namespace

// A function-local static is initialised once even when two threads make the first call together.
PLPrinter& PLPrinter::GetInstance() {
    static PLPrinter* instance = new PLPrinter;  // never destroyed: jobs may print at exit
    return *instance;
}

// m_Path is set from the start and SetPrintPath keeps it set, so the calls below use it without a
// null check.
PLPrinter::PLPrinter() : m_Path(std::make_unique<PLUnavailablePrintPath>()) {}

// T is deduced from the field and from the value, so both must have the same type. The value is
// stored as given, without a range check.
template <typename T>
void PLPrinter::Push(T PLPushedSettings::*field, const T& value) {
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_State.*field = value;
}

void PLPrinter::SetSize(int value) {
    Push(&PLPushedSettings::size, value);
}
void PLPrinter::SetMedia(int value) {
    Push(&PLPushedSettings::media, value);
}
void PLPrinter::SetColorMode(int value) {
    Push(&PLPushedSettings::colorMode, value);
}
void PLPrinter::SetBorderless(int value) {
    Push(&PLPushedSettings::borderless, value);
}
void PLPrinter::SetDuplexMode(int value) {
    Push(&PLPushedSettings::duplexMode, value);
}
void PLPrinter::SetCopies(int value) {
    Push(&PLPushedSettings::copies, value);
}
void PLPrinter::SetLastUsedPrinterFilePath(const std::string& path) {
    Push(&PLPushedSettings::lastUsedPrinterFilePath, path);
}
void PLPrinter::SetTotalPage(int value) {
    Push(&PLPushedSettings::totalPage, value);
}
void PLPrinter::setCopiesList(const std::vector<int32_t>& copies) {
    Push(&PLPushedSettings::copiesList, copies);
}
void PLPrinter::setLumpCopies(bool lumpCopies) {
    Push(&PLPushedSettings::lumpCopies, lumpCopies);
}

void PLPrinter::SetDialogStrings(const std::string& printing, const std::string& canceling,
                                 const std::string& cancel) {
    // One lock spans all three texts, so a snapshot cannot mix old and new ones as three separate
    // pushes could.
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_State.printingText = printing;
    m_State.cancelingText = canceling;
    m_State.cancelText = cancel;
}

int PLPrinter::getTotalPage() const {
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_State.totalPage;
}

PLPushedSettings PLPrinter::GetPushedSettings() const {
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_State;
}

// The lock order is path, then state; taking them the other way round elsewhere could deadlock.
// The path lock is not recursive, so a print path must not call back into this method,
// ExecutePrint or SetPrintPath, while the setters stay usable.
std::string PLPrinter::GetPrintDialogSettings(uint32_t options) {
    std::lock_guard<std::mutex> lock(m_PathMutex);
    return m_Path->GetPrintDialogSettings(options, GetPushedSettings());
}

bool PLPrinter::ExecutePrint(const std::string& path, const std::string& jobName, bool isFirstJob,
                             bool isLastJob) {
    std::lock_guard<std::mutex> lock(m_PathMutex);
    return m_Path->ExecutePrint(path, jobName, isFirstJob, isLastJob, GetPushedSettings());
}

std::unique_ptr<IPLPrintPath> PLPrinter::SetPrintPath(std::unique_ptr<IPLPrintPath> path) {
    std::lock_guard<std::mutex> lock(m_PathMutex);
    // After the swap the parameter holds the former path, which is returned to the caller.
    std::swap(path, m_Path);
    if (!m_Path) m_Path = std::make_unique<PLUnavailablePrintPath>();
    return path;
}

void PLPrinter::RestoreInitialState() {
    // The former path is destroyed in this statement, after its lock is released, and the state
    // lock is taken only then, so the two are not nested.
    SetPrintPath(nullptr);
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_State = PLPushedSettings{};
}

}  // namespace pelor::sdk::rendering::OCWrapper
