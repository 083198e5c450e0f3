#pragma once

#include <string>
#include <vector>

#include "json/CJsonObject.h"

namespace pelor::sdk::rendering::job {

// One print job: a printer's identity, a copy of its print settings and the page images.
class CPrintJob {
public:
    explicit CPrintJob(int jobId);

    int GetJobId() const { return m_JobId; }

    std::string StartPrint(const std::string& lang, const std::string& jobName, bool isFirstJob,
                           bool isLastJob, int copies);
    void SetPrintSettings(const std::string& lang, const std::string& dialogStrings, int totalPage,
                          const std::vector<int32_t>& copies);
    std::string GetPrintDialogSettings(const std::string& lang, bool isLumpCopies);

    // The error form of the job-status reply.
    static void SetErrorJsonObject(const std::string& jobId, const std::string& lang,
                                   json::CJsonObject& object);

    std::string printerId;
    std::string printerNameOfDriver;
    int connectType = 0;
    json::CJsonObject printSettings;
    std::vector<std::string> pageImages;
    std::string ipAddress;

private:
    int m_JobId;
};

}  // namespace pelor::sdk::rendering::job
