// One print job: a printer's identity, a copy of its settings and its pages.
#include "job/CPrintJob.h"

#include "CReply.h"
#include "util/CTavoException.h"
#include "wrapper/print/PLPrinter.h"

namespace pelor::sdk::rendering::job {

using json::CJsonObject;
using K = json::CJsonKeyConstants;
using JobKey = json::CJsonKeyConstants::CKeyOfJob;
using OCWrapper::PLPrinter;

// Turns one job into calls on the PLPrinter singleton and its results into JSON reply text.
// SetPrintSettings pushes dialog texts, page total and copies list, GetPrintDialogSettings pushes
// the settings that are set and shows the panel, and StartPrint hands over a page. The singleton
// holds what was pushed, so a later job works with the values an earlier one left unless it sets
// them itself. Failures come back as a reply built on SetErrorJsonObject. The assertion ties the
// literal in the header to the wrapper's panel flags, so a change on one side alone stops the
// build.
static_assert(CPrintJob::kPrintPanelOptions ==
              (OCWrapper::TAVOPrintPanelShowsCopies | OCWrapper::TAVOPrintPanelShowsPageRange |
               OCWrapper::TAVOPrintPanelShowsPaperSize | OCWrapper::TAVOPrintPanelShowsScaling |
               OCWrapper::TAVOPrintPanelShowsPrintSelection |
               OCWrapper::TAVOPrintPanelShowsPageSetupAccessory |
               OCWrapper::TAVOPrintPanelShowsPreview));

CPrintJob::CPrintJob(int jobId) : m_JobId(jobId) {}

// Writes each member of the reply, the unknown ones as empty text, so a reader finds the same keys
// in error and status replies. StatusReply and ErrorReply both start from this form and then set
// what they know.
void CPrintJob::SetErrorJsonObject(const std::string& jobId, const std::string& lang,
                                   CJsonObject& object) {
    object.SetStringValue(K::m_Result, false);
    object.SetStringValue(JobKey::m_JobId, jobId);
    for (const char* key :
         {JobKey::m_TotalPage, JobKey::m_PrintedPage, K::m_IsFinished, JobKey::m_JobStatusId,
          JobKey::m_JobStatus, JobKey::m_PrinterStatusId, JobKey::m_PrinterStatus,
          JobKey::m_SupportCode, JobKey::m_JobProgress}) {
        object.SetStringValue(key, "");
    }
    object.SetStringValue(K::m_Lang, lang);
}

std::string CPrintJob::StatusReply(const std::string& lang, int totalPage, bool accepted) const {
    CJsonObject reply;
    SetErrorJsonObject(std::to_string(m_JobId), lang, reply);
    // These calls come after the error form because they replace its false result and its empty
    // texts; the printer status, support code and progress stay empty.
    reply.SetStringValue(K::m_Result, true);
    reply.SetStringValue(JobKey::m_TotalPage, std::to_string(totalPage));
    reply.SetStringValue(JobKey::m_PrintedPage, "0");
    reply.SetStringValue(K::m_IsFinished, true);
    reply.SetStringValue(JobKey::m_JobStatusId, accepted ? "2" : "5");
    reply.SetStringValue(JobKey::m_JobStatus,
                         accepted ? "16_1_printing" : "4000_043_job_status_canceled");
    return reply.ToJsonString();
}

std::string CPrintJob::ErrorReply(const std::string& lang, int code) const {
    CJsonObject reply;
    SetErrorJsonObject(std::to_string(m_JobId), lang, reply);
    // The reply already has its full set of keys here, and the numeric code from the print path is
    // cast to the enum that the message helper takes.
    util::CTavoErrorMessage::SetErrorMessage(
        static_cast<util::CTavoErrorMessage::TAVOSDK_ERROR_CODE>(code), reply);
    return reply.ToJsonString();
}

std::string CPrintJob::StartPrint(const std::string& lang, const std::string& jobName,
                                  bool isFirstJob, bool isLastJob, int copies) {
    PLPrinter& printer = PLPrinter::GetInstance();
    // Copies set in the job's settings let each page carry its own count; otherwise the print
    // path keeps the copies it has.
    if (printSettings.copies != 0) printer.SetCopies(copies);
    // The page total as it stands before this page reaches the print path.
    const int totalPage = printer.getTotalPage();
    // Only the first image is used. A job without images still calls the print path, with an empty
    // page text.
    const std::string page = pageImages.empty() ? std::string() : pageImages.front();
    const bool accepted = printer.ExecutePrint(page, jobName, isFirstJob, isLastJob);
    // The last error is asked for only after a refusal. A refusal with a nonzero code gives the
    // error reply; a refusal with code 0 falls through to StatusReply, which reports it as
    // cancelled with status "5". An accepted page gives status "2".
    if (const int code = accepted ? 0 : printer.TakeLastError()) return ErrorReply(lang, code);
    return StatusReply(lang, totalPage, accepted);
}

void CPrintJob::SetPrintSettings(const std::string&, const std::string& dialogStrings,
                                 int totalPage, const std::vector<int32_t>& copies) {
    // Parsing comes first, so malformed text raises before the singleton has been changed. The
    // object is already the one for the wanted language, which is why the language argument has no
    // name.
    CJsonObject strings(dialogStrings);
    // A missing text becomes an empty string instead of an error.
    auto text = [&strings](const char* key) {
        auto value = strings.GetStringValue(key);
        return value ? value->GetValue().get<std::string>() : std::string();
    };
    const std::string printing = text("printing");
    const std::string cancel = text("cancel");
    const std::string canceling = text("canceling");
    PLPrinter& printer = PLPrinter::GetInstance();
    // The order is printing, canceling, cancel. All three are strings, so the compiler would not
    // notice two of them swapped.
    printer.SetDialogStrings(printing, canceling, cancel);
    printer.SetTotalPage(totalPage);
    printer.setCopiesList(copies);
}

std::string CPrintJob::GetPrintDialogSettings(const std::string& lang, bool isLumpCopies) {
    PLPrinter& printer = PLPrinter::GetInstance();
    // Only what the settings set reaches the print path; the rest keeps its value there.
    const std::pair<int, void (PLPrinter::*)(int)> values[] = {
        {printSettings.size, &PLPrinter::SetSize},
        {printSettings.media, &PLPrinter::SetMedia},
        {printSettings.colorMode, &PLPrinter::SetColorMode},
        {printSettings.borderless, &PLPrinter::SetBorderless},
        {printSettings.duplex, &PLPrinter::SetDuplexMode},
    };
    for (const auto& [value, set] : values) {
        // -1 marks a setting that was not given, while 0 counts as a value and is pushed. With
        // size 4 and duplex -1, SetSize(4) is called and SetDuplexMode is not.
        if (value != -1) (printer.*set)(value);
    }
    if (printSettings.copies != 0) printer.SetCopies(printSettings.copies);
    if (!printSettings.lastUsedPrinterFilePath.empty())
        printer.SetLastUsedPrinterFilePath(printSettings.lastUsedPrinterFilePath);
    printer.setLumpCopies(isLumpCopies);

    const std::string answer = printer.GetPrintDialogSettings(kPrintPanelOptions);
    // The error is checked before the answer is looked at, so a failed dialog is reported by its
    // code whatever text came back.
    if (const int code = printer.TakeLastError()) return ErrorReply(lang, code);
    // With exceptions switched off, malformed text gives a discarded value in which nothing is
    // found, so such an answer is returned as it is.
    const auto parsed = CJsonObject::Json::parse(answer, nullptr, false);
    const auto result = parsed.find(K::m_Result);  // end() for anything but an object
    // The type test has to come before get, which throws when the member is not a string.
    if (result != parsed.end() && result->is_string() && result->get<std::string>() == "cancel")
        return StatusReply(lang, printSettings.copies, false);
    return answer;
}

}  // namespace pelor::sdk::rendering::job
