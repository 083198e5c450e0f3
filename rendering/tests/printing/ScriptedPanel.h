// A print panel and progress sheet without windows, scripted by the test.
#pragma once

// A print panel and progress sheet without windows: the test sets what the user chooses, the
// back end records what the print path showed, and the test can press Cancel. Installed into
// the panel's back-end hook for one test; the per-test reset takes it out again.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wrapper/print/PLMainQueue.h"
#include "wrapper/print/PLPrintSettingPanel.h"

struct PanelScript {
    // What the user does in the panel.
    bool accept = true;
    std::function<void(pelor::sdk::rendering::OCWrapper::PLPrintInfo&)> choose;

    // What the print path showed, in order; read after Settle().
    std::vector<uint32_t> panelOptions;
    std::vector<std::string> pageTexts;  // the page progress when the sheet began, then updates
    std::vector<std::string> messages;   // the sheet's message when it began, then changes
    int sheetsShown = 0;
    int sheetsEnded = 0;
    std::weak_ptr<pelor::sdk::rendering::OCWrapper::PLPrintSettingPanel> panel;

    // Waits until the work queued for the main thread so far has run.
    static void Settle() {
        pelor::sdk::rendering::OCWrapper::PLMainQueue::RunSync([] {});
    }
    // Presses Cancel of the progress sheet on the main thread.
    void PressCancel() {
        pelor::sdk::rendering::OCWrapper::PLMainQueue::RunSync([this] {
            if (auto held = panel.lock()) held->PushCancel();
        });
    }
};

class ScriptedPanelBackEnd : public pelor::sdk::rendering::OCWrapper::IPLPanelBackEnd {
public:
    using Panel = pelor::sdk::rendering::OCWrapper::PLPrintSettingPanel;
    explicit ScriptedPanelBackEnd(std::shared_ptr<PanelScript> script)
        : m_Script(std::move(script)) {}

    void BeginPrintPanel(std::weak_ptr<Panel> panel, uint32_t options,
                         pelor::sdk::rendering::OCWrapper::PLPrintInfo& info) override {
        m_Script->panelOptions.push_back(options);
        m_Script->panel = panel;
        if (m_Script->accept && m_Script->choose) m_Script->choose(info);
        // The panel ends later, as a real one does, on the main thread.
        pelor::sdk::rendering::OCWrapper::PLMainQueue::RunAsync([panel, accept = m_Script->accept] {
            if (auto held = panel.lock()) held->PrintPanelDidEnd(accept ? 1 : 0);
        });
    }
    void BeginProgressSheet(std::weak_ptr<Panel> panel) override {
        ++m_Script->sheetsShown;
        if (auto held = panel.lock()) {
            m_Script->pageTexts.push_back(held->PageProgress());
            m_Script->messages.push_back(held->PrintingMessage());
        }
    }
    void ShowMessage(const std::string& text) override { m_Script->messages.push_back(text); }
    void ShowPageProgress(const std::string& text) override { m_Script->pageTexts.push_back(text); }
    void EndProgressSheet() override { ++m_Script->sheetsEnded; }

private:
    std::shared_ptr<PanelScript> m_Script;
};

inline std::shared_ptr<PanelScript> InstallScriptedPanel() {
    auto script = std::make_shared<PanelScript>();
    pelor::sdk::rendering::OCWrapper::PLPrintSettingPanel::SetBackEndFactory(
        [script] { return std::make_unique<ScriptedPanelBackEnd>(script); });
    return script;
}
