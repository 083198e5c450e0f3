// The print panel and progress sheet windows, on the main thread.
#include "wrapper/print/PLPrintSettingPanel.h"

#include "util/CLogger.h"
#include "wrapper/print/PLMainQueue.h"
#include "wrapper/print/PLPrintCancel.h"
#include "wrapper/print/PLPrinter.h"

namespace pelor::sdk::rendering::OCWrapper {

namespace {

// Guards g_Factory. MakeBackEnd calls the factory while holding it, so a factory must not create a
// panel or call SetBackEndFactory, which would lock the mutex a second time.
std::mutex g_FactoryMutex;
PLPanelBackEndFactory g_Factory;

std::unique_ptr<IPLPanelBackEnd> MakeBackEnd() {
    std::lock_guard<std::mutex> lock(g_FactoryMutex);
    if (g_Factory) return g_Factory();
    return PLMakeGtkPanelBackEnd();
}

}  // namespace

PLPanelBackEndFactory PLPrintSettingPanel::SetBackEndFactory(PLPanelBackEndFactory factory) {
    std::lock_guard<std::mutex> lock(g_FactoryMutex);
    std::swap(factory, g_Factory);
    return factory;
}

PLPrintSettingPanel::PLPrintSettingPanel(PLPrintInfo& printInfo)
    : m_PrintInfo(printInfo), m_BackEnd(MakeBackEnd()) {}

PLPrintSettingPanel::~PLPrintSettingPanel() = default;

void PLPrintSettingPanel::BeginSheet(uint32_t options, bool* accepted) {
    m_Options = options & ~(TAVOPrintPanelShowsPrintSelection | TAVOPrintPanelShowsPreview);
    {
        std::lock_guard<std::mutex> lock(m_SemaphoreMutex);
        // Drops a signal nobody waited for, so that WaitForPanel cannot return for an earlier
        // panel. The count and the context are set before the back end starts because a panel may
        // end at once.
        m_SemaphoreCount = 0;
    }
    m_AcceptedContext = accepted;
    m_BackEnd->BeginPrintPanel(weak_from_this(), m_Options, m_PrintInfo);
}

void PLPrintSettingPanel::PrintPanelDidEnd(int returnCode, bool* accepted) {
    // Written before the count goes up under the lock, so a thread returning from WaitForPanel
    // sees the final value.
    if (accepted) *accepted = returnCode == kOKReturnCode;
    std::lock_guard<std::mutex> lock(m_SemaphoreMutex);
    ++m_SemaphoreCount;
    m_SemaphoreSignal.notify_all();
}

void PLPrintSettingPanel::WaitForPanel() {
    std::unique_lock<std::mutex> lock(m_SemaphoreMutex);
    // The count remembers an end that came before the wait, and the predicate ignores spurious
    // wakeups. Each wait uses up one signal.
    m_SemaphoreSignal.wait(lock, [this] { return m_SemaphoreCount > 0; });
    --m_SemaphoreCount;
}

void PLPrintSettingPanel::BeginProgressSheet() {
    m_Cancelled = false;
    PLMainQueue::RunAsync([weak = weak_from_this()] {
        auto panel = weak.lock();
        if (!panel) return;
        // Changed only in work on the main queue, which is why this flag needs no lock or atomic.
        panel->m_ProgressShown = true;
        panel->m_BackEnd->BeginProgressSheet(weak);
    });
}

void PLPrintSettingPanel::SetPageProgress(const std::string& text) {
    // Kept even without a sheet, so PageProgress can supply it to one that opens later.
    m_PageProgress = text;
    if (m_ProgressShown) m_BackEnd->ShowPageProgress(text);
}

void PLPrintSettingPanel::EndProgressSheet() {
    PLMainQueue::RunAsync([weak = weak_from_this()] {
        auto panel = weak.lock();
        if (!panel || !panel->m_ProgressShown) return;
        panel->m_ProgressShown = false;
        panel->m_BackEnd->EndProgressSheet();
    });
}

void PLPrintSettingPanel::PushCancel() {
    // The observers may drop this panel: it stays alive until the action has finished.
    const auto self = shared_from_this();
    // Set before PLPrintCancel, so whoever reacts to the cancel already finds IsCancelled true.
    m_Cancelled = true;
    if (m_ProgressShown) m_BackEnd->ShowMessage(m_CancelingMessage);
    PLPrintCancel();
}

}  // namespace pelor::sdk::rendering::OCWrapper
