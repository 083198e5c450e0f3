// The print jobs: their list, numbering, settings, dialogs and printing.
#include "job/CJobManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "CReply.h"
#include "util/CFileUtil.h"

namespace pelor::sdk::rendering::job {

using json::CJsonObject;
using K = json::CJsonKeyConstants;
using JobKey = json::CJsonKeyConstants::CKeyOfJob;
using util::CTavoErrorMessage;

namespace {

// A job id text read as a decimal number from its start (leading blanks skipped, anything after
// the number ignored); a text that does not begin with a number or whose number does not fit an
// int names no id.
std::optional<int> ParseJobId(CJsonObject& request) {
    auto text = request.GetStringValue(JobKey::m_JobId);
    if (!text) return std::nullopt;
    try {
        return std::stoi(text->GetValue().get<std::string>());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string JobFailure(const std::string& jobId, const std::string& lang,
                       util::TAVOSDK_ERROR_CODE code) {
    CJsonObject reply;
    CPrintJob::SetErrorJsonObject(jobId, lang, reply);
    CTavoErrorMessage::SetErrorMessage(code, reply);
    return reply.ToJsonString();
}

// The copies list as integers. The list may hold fractions as sent; each is cut toward zero and
// one beyond the 32-bit range stands at its nearest end (a plain conversion of such a number
// has no defined result). Integers narrow to 32 bits as everywhere else.
std::vector<int32_t> CopiesList(const CJsonObject::Json& array) {
    std::vector<int32_t> out;
    out.reserve(array.size());
    for (const auto& e : array) {
        if (e.is_number_float()) {
            const double cut = std::trunc(e.get<double>());
            constexpr double kLowest = std::numeric_limits<int32_t>::min();
            constexpr double kHighest = std::numeric_limits<int32_t>::max();
            out.push_back(static_cast<int32_t>(std::clamp(cut, kLowest, kHighest)));
        } else {
            out.push_back(e.get<int32_t>());
        }
    }
    return out;
}

}  // namespace

CJobManager::CJobManager() = default;
CJobManager::~CJobManager() = default;

int CJobManager::AssignJobId() {
    return ++m_LastJobId;
}

CPrintJob* CJobManager::FindJob(int jobId) {
    for (const auto& job : m_Jobs)
        if (job->GetJobId() == jobId) return job.get();
    return nullptr;
}

bool CJobManager::RemovePrintJob(int jobId) {
    std::lock_guard<std::mutex> lock(m_JobsMutex);
    auto it = std::find_if(m_Jobs.begin(), m_Jobs.end(),
                           [jobId](const auto& job) { return job->GetJobId() == jobId; });
    if (it == m_Jobs.end()) return false;
    m_Jobs.erase(it);
    return true;
}

std::string CJobManager::CreateJob(const printer::CPrinterDevice* printer,
                                   const std::vector<std::string>& paths, bool image) {
    const bool pathsOk =
        !paths.empty() && std::all_of(paths.begin(), paths.end(), [](const std::string& p) {
            return util::CFileUtil::Exists(p);
        });
    if (!printer || !pathsOk) {
        CJsonObject reply = FailureObject(CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
        reply.SetStringValue(JobKey::m_JobId, "");
        return reply.ToJsonString();
    }
    auto job = std::make_unique<CPrintJob>(AssignJobId());
    job->printerId = printer->printerId;
    job->printerNameOfDriver = printer->printerNameOfDriver;
    job->connectType = printer->connectType;
    job->printSettings = image ? printer->GetImgPrintSettings() : printer->GetDocPrintSettings();
    job->pageImages = paths;
    job->ipAddress = printer->ipAddress;
    const int id = job->GetJobId();
    {
        std::lock_guard<std::mutex> lock(m_JobsMutex);
        m_Jobs.push_back(std::move(job));
    }
    CJsonObject reply = SuccessReply();
    reply.SetStringValue(JobKey::m_JobId, std::to_string(id));
    return reply.ToJsonString();
}

std::string CJobManager::CreateImgJob(const printer::CPrinterDevice* printer,
                                      const std::vector<std::string>& paths) {
    return CreateJob(printer, paths, true);
}

std::string CJobManager::CreateDocJob(const printer::CPrinterDevice* printer,
                                      const std::vector<std::string>& paths) {
    return CreateJob(printer, paths, false);
}

std::string CJobManager::ExecutePrint(const std::string& requestText, const std::string& lang) {
    CJsonObject request(requestText);
    auto jobId = ParseJobId(request);
    if (!jobId) return JobFailure("", lang, CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
    const std::string idText = std::to_string(*jobId);

    // Only calls under the controller's printer lock add or remove jobs, so the job stays
    // while it prints; the job list's lock covers the list, and the print path guards what the
    // jobs push into it, so setPrintSettings need not wait for a page or a dialog.
    CPrintJob* job = GetPrintJob(*jobId);
    if (!job) return JobFailure(idText, lang, CTavoErrorMessage::TAVOSDK_START_PRINT_ERROR);

    std::string jobName;
    if (auto v = request.GetStringValue(JobKey::m_JobName)) jobName = v->GetValue();
    auto copies = request.GetIntValue(K::CKeyOfPrinterSettings::m_Copies);
    auto printImage = copies ? request.GetStringValue(JobKey::m_PrintImage) : nullptr;
    auto isFirst = printImage ? request.GetBoolValue("isFirstJob") : nullptr;
    auto isLast = isFirst ? request.GetBoolValue("isLastJob") : nullptr;
    if (!isLast) return JobFailure(idText, lang, CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);

    job->pageImages = {printImage->GetValue().get<std::string>()};
    std::string reply =
        job->StartPrint(lang, jobName, isFirst->GetValue().get<bool>(),
                        isLast->GetValue().get<bool>(), copies->GetValue().get<int>());
    // The job goes whatever the print path answered.
    RemovePrintJob(*jobId);
    return reply;
}

bool CJobManager::SetPrintSettings(const std::string& requestText, const std::string& lang) {
    CJsonObject request(requestText);
    auto jobId = ParseJobId(request);
    std::lock_guard<std::mutex> lock(m_JobsMutex);
    CPrintJob* job = jobId ? FindJob(*jobId) : nullptr;
    if (!job) {
        TAVO_LOG(LOG_LEVEL_ERROR, "Invalid arguments.(JobID)");
        return false;
    }
    auto strings = request.GetObjectValue("localizedStrings");
    if (!strings) {
        TAVO_LOG(LOG_LEVEL_ERROR, "Invalid arguments.(localizedStrings)");
        return false;
    }
    auto stringsObject = strings->GetObject();
    auto forLang = stringsObject->GetObjectValue(lang);
    if (!forLang) {
        TAVO_LOG(LOG_LEVEL_ERROR, "Invalid arguments.(langage)");
        return false;
    }
    auto totalPage = request.GetIntValue(JobKey::m_TotalPage);
    if (!totalPage) {
        TAVO_LOG(LOG_LEVEL_ERROR, "Invalid arguments.(totalPage)");
        return false;
    }
    auto copies = request.GetIntArrayValue(K::CKeyOfPrinterSettings::m_Copies);
    if (!copies) {
        TAVO_LOG(LOG_LEVEL_ERROR, "Invalid arguments.(copies)");
        return false;
    }
    job->SetPrintSettings(lang, forLang->GetObject()->ToJsonString(),
                          totalPage->GetValue().get<int>(), CopiesList(copies->GetValue()));
    return true;
}

std::string CJobManager::GetPrintDialogSettings(const std::string& requestText,
                                                const std::string& lang) {
    CJsonObject request(requestText);
    auto jobId = ParseJobId(request);
    if (!jobId) return JobFailure("", lang, CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
    CPrintJob* job = GetPrintJob(*jobId);
    if (!job) {
        return JobFailure(std::to_string(*jobId), lang,
                          CTavoErrorMessage::TAVOSDK_START_PRINT_ERROR);
    }
    bool isLumpCopies = false;
    if (auto v = request.GetBoolValue("isLumpCopies")) isLumpCopies = v->GetValue();
    // The dialog's job stays in the list.
    return job->GetPrintDialogSettings(lang, isLumpCopies);
}

std::string CJobManager::CheckJobStatus(const std::string& requestText, const std::string&) {
    CJsonObject{requestText};  // a request that is not JSON text is refused
    return SuccessReply().ToJsonString();
}

CPrintJob* CJobManager::GetPrintJob(int jobId) {
    std::lock_guard<std::mutex> lock(m_JobsMutex);
    return FindJob(jobId);
}

}  // namespace pelor::sdk::rendering::job
