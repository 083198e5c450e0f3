#include "job/CPrintJob.h"

#include "CReply.h"

namespace pelor::sdk::rendering::job {

using json::CJsonObject;
using JobKey = json::CJsonKeyConstants::CKeyOfJob;
using util::CTavoErrorMessage;

CPrintJob::CPrintJob(int jobId) : m_JobId(jobId) {}

void CPrintJob::SetErrorJsonObject(const std::string& jobId, const std::string& lang,
                                   CJsonObject& object) {
    object.SetStringValue(json::CJsonKeyConstants::m_Result, false);
    object.SetStringValue(JobKey::m_JobId, jobId);
    for (const char* key :
         {JobKey::m_TotalPage, JobKey::m_PrintedPage, json::CJsonKeyConstants::m_IsFinished,
          JobKey::m_JobStatusId, JobKey::m_JobStatus, JobKey::m_PrinterStatusId,
          JobKey::m_PrinterStatus, JobKey::m_SupportCode, JobKey::m_JobProgress}) {
        object.SetStringValue(key, "");
    }
    object.SetStringValue(json::CJsonKeyConstants::m_Lang, lang);
}

// The system print path is not reachable yet: a page cannot be handed over, and saying so is
// the honest answer (never a "printed" status for a page that went nowhere).
std::string CPrintJob::StartPrint(const std::string& lang, const std::string&, bool, bool, int) {
    TAVO_LOG(LOG_LEVEL_ERROR, "StartPrint : %s", "print path not available");
    CJsonObject reply;
    SetErrorJsonObject(std::to_string(m_JobId), lang, reply);
    CTavoErrorMessage::SetErrorMessage(CTavoErrorMessage::TAVOSDK_START_PRINT_ERROR, reply);
    return reply.ToJsonString();
}

void CPrintJob::SetPrintSettings(const std::string&, const std::string&, int,
                                 const std::vector<int32_t>&) {}

std::string CPrintJob::GetPrintDialogSettings(const std::string& lang, bool) {
    TAVO_LOG(LOG_LEVEL_ERROR, "GetPrintDialogSettings : %s", "print panel not available");
    CJsonObject reply;
    SetErrorJsonObject(std::to_string(m_JobId), lang, reply);
    CTavoErrorMessage::SetErrorMessage(CTavoErrorMessage::TAVOSDK_START_PRINT_ERROR, reply);
    return reply.ToJsonString();
}

}  // namespace pelor::sdk::rendering::job
