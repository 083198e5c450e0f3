// The print jobs: their list, numbering, settings, dialogs and printing.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "job/CPrintJob.h"
#include "printer/CPrinterDevice.h"

namespace pelor::sdk::rendering::job {

// Owns the print jobs and numbers them (ids from 1, never reused, not used up by a failed
// creation). setPrintSettings reaches it without the controller's printer lock, so the job list
// has a lock of its own; it covers the list, not a job's print or dialog.
class CJobManager {
public:
    CJobManager();
    ~CJobManager();

    std::string CreateImgJob(const printer::CPrinterDevice* printer,
                             const std::vector<std::string>& paths);
    std::string CreateDocJob(const printer::CPrinterDevice* printer,
                             const std::vector<std::string>& paths);
    int AssignJobId();
    bool RemovePrintJob(int jobId);
    std::string ExecutePrint(const std::string& request, const std::string& lang);
    bool SetPrintSettings(const std::string& request, const std::string& lang);
    std::string GetPrintDialogSettings(const std::string& request, const std::string& lang);
    // Job states are not tracked on this platform: always "result" "true".
    std::string CheckJobStatus(const std::string& request, const std::string& lang);
    // The job with that id, or null.
    CPrintJob* GetPrintJob(int jobId);

private:
    std::string CreateJob(const printer::CPrinterDevice* printer,
                          const std::vector<std::string>& paths, bool image);
    // Finds a job by id; the caller holds m_JobsMutex.
    CPrintJob* FindJob(int jobId);

    std::atomic<int> m_LastJobId{0};
    std::mutex m_JobsMutex;
    std::vector<std::unique_ptr<CPrintJob>> m_Jobs;
};

}  // namespace pelor::sdk::rendering::job
