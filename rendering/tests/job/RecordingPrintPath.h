// A print path that records what reaches the panel and the run, and answers as told.
#pragma once

// A print path that records what reaches the platform's panel and run, and answers what the
// test tells it to. Installed into the print path's singleton for one test; the per-test reset
// puts the built-in one back.
#include <memory>
#include <string>
#include <vector>

#include "wrapper/print/PLPrinter.h"

struct RecordedPage {
    std::string path;
    std::string jobName;
    bool isFirstJob;
    bool isLastJob;
    pelor::sdk::rendering::OCWrapper::PLPushedSettings settings;
};

struct PrintPathRecord {
    std::vector<uint32_t> dialogOptions;
    std::vector<pelor::sdk::rendering::OCWrapper::PLPushedSettings> dialogSettings;
    std::vector<RecordedPage> pages;
    std::string dialogAnswer = "{\n  \"result\": \"cancel\"\n}";
    bool acceptPages = true;
    int totalPageAfterPage = -1;  // when not -1, a page sets the page total to this value
};

class RecordingPrintPath : public pelor::sdk::rendering::OCWrapper::IPLPrintPath {
public:
    explicit RecordingPrintPath(std::shared_ptr<PrintPathRecord> record)
        : m_Record(std::move(record)) {}

    std::string GetPrintDialogSettings(
        uint32_t options, const pelor::sdk::rendering::OCWrapper::PLPushedSettings& s) override {
        m_Record->dialogOptions.push_back(options);
        m_Record->dialogSettings.push_back(s);
        return m_Record->dialogAnswer;
    }
    bool ExecutePrint(const std::string& path, const std::string& jobName, bool isFirstJob,
                      bool isLastJob,
                      const pelor::sdk::rendering::OCWrapper::PLPushedSettings& s) override {
        m_Record->pages.push_back({path, jobName, isFirstJob, isLastJob, s});
        if (m_Record->totalPageAfterPage != -1) {
            // Called with the path lock held; the pushed state has a lock of its own.
            pelor::sdk::rendering::OCWrapper::PLPrinter::GetInstance().SetTotalPage(
                m_Record->totalPageAfterPage);
        }
        return m_Record->acceptPages;
    }

private:
    std::shared_ptr<PrintPathRecord> m_Record;
};

// Installs a recording print path and answers its record.
inline std::shared_ptr<PrintPathRecord> InstallRecordingPrintPath() {
    auto record = std::make_shared<PrintPathRecord>();
    pelor::sdk::rendering::OCWrapper::PLPrinter::GetInstance().SetPrintPath(
        std::make_unique<RecordingPrintPath>(record));
    return record;
}
