// One print job: a printer's identity, a copy of its settings and its pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json/CJsonObject.h"
#include "printer/CPrintSettings.h"

namespace pelor::sdk::rendering::job {

// One print job: a printer's identity, a copy of its print settings (sharing the printer's
// settings object) and the page images. It drives the print path's singleton.
class CPrintJob {
public:
    // The print-panel options of the dialog: copies, page range, paper size, scaling, print
    // selection, the page-setup accessory and the preview.
    static constexpr uint32_t kPrintPanelOptions = 0x20137;

    explicit CPrintJob(int jobId);

    int GetJobId() const { return m_JobId; }

    // Hands the first page image to the print path and answers the job-status reply.
    std::string StartPrint(const std::string& lang, const std::string& jobName, bool isFirstJob,
                           bool isLastJob, int copies);
    // Pushes the dialog texts of the language's object, the page total and the copies list.
    void SetPrintSettings(const std::string& lang, const std::string& dialogStrings, int totalPage,
                          const std::vector<int32_t>& copies);
    // Pushes the set print settings and shows the print dialog.
    std::string GetPrintDialogSettings(const std::string& lang, bool isLumpCopies);

    // The error form of the job-status reply.
    static void SetErrorJsonObject(const std::string& jobId, const std::string& lang,
                                   json::CJsonObject& object);

    std::string printerId;
    std::string printerNameOfDriver;
    int connectType = 0;
    printer::CPrintSettings printSettings;
    std::vector<std::string> pageImages;
    std::string ipAddress;

private:
    // The job-status reply of a page or a cancelled dialog.
    std::string StatusReply(const std::string& lang, int totalPage, bool accepted) const;
    // The error form with the code of a failed dialog or run.
    std::string ErrorReply(const std::string& lang, int code) const;

    int m_JobId;
};

}  // namespace pelor::sdk::rendering::job
