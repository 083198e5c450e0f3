// The controller behind the C interface: locks, initialised state, managers and replies.
#include "CTavoController.h"

#include <cstdio>
#include <functional>

#include "CApplicationContext.h"
#include "CReply.h"
#include "config/CConfig.h"
#include "image/CImageManager.h"
#include "imageprocessing/CIBWrapper.h"
#include "job/CPrintJob.h"
#include "util/CFileUtil.h"
#include "wrapper/face/PLFaceDetector.h"
#include "wrapper/host/PLBundle.h"

namespace pelor::sdk::rendering {

using json::CJsonObject;
using K = json::CJsonKeyConstants;
using Dev = json::CJsonKeyConstants::CKeyOfPrinterDevice;
using Cap = json::CJsonKeyConstants::CKeyOfPrinterCapability;
using Set = json::CJsonKeyConstants::CKeyOfPrinterSettings;
using util::CFileUtil;
using util::CLogger;
using util::CTavoErrorMessage;
using util::CTavoException;
using E = util::CTavoErrorMessage;

// Answers interface calls by testing the initialised flag, taking the lock of the area concerned,
// passing the request to a manager and returning its reply, usually as JSON text. InitSdk prepares
// the base folder, application context, face detector and logger before it raises the flag; calls
// that test the flag answer with an init error while it is down. Discovery, printer and
// job-creation calls share the printer lock, language calls use the settings lock, and
// saved-layout calls the SVG lock. GetCapability and ExecutePrint also read the language under the
// printer lock, relying on the settings manager's own mutex.
std::mutex g_settingsManagerMutex;
std::mutex g_printerManagerMutex;
std::mutex g_svgManagerMutex;

namespace {

const char* const kSdkVersion = "4.0.6";
bool loggerCreate = false;  // the logger is created at most once per process

using Extras = std::function<void(CJsonObject&)>;

// The engine finds faces through the platform's detector: one instance for the process, never
// destroyed, so a photo still being corrected at exit keeps it.
void InstallFaceDetector() {
    // A function-local static is initialised once even when several threads arrive together, so a
    // repeated InitSdk neither creates a second detector nor replaces the one the engine holds.
    static const bool installed = [] {
        static auto* detector = new OCWrapper::PLFaceDetector(
            OCWrapper::PLFaceDetector::kDefaultModelPath,
            [](const std::string& line) { TAVO_LOG(LOG_LEVEL_ERROR, "%s", line.c_str()); });
        IB_SetFaceDetector(detector);
        return true;
    }();
    (void)installed;
}

// Every failure answer: the reason goes to the log, the reply carries the code's message.
std::string Fail(const char* operation, const char* reason, util::TAVOSDK_ERROR_CODE code,
                 const Extras& extras = {}) {
    TAVO_LOG(LOG_LEVEL_ERROR, "%s : %s", operation, reason);
    CJsonObject reply;
    reply.SetStringValue(K::m_Result, false);
    // Extras add the members a caller expects even on failure, and run before the error members
    // are written. The test is needed because calling an empty std::function throws
    // std::bad_function_call.
    if (extras) extras(reply);
    CTavoErrorMessage::SetErrorMessage(code, reply);
    return reply.ToJsonString();
}

// The shared answer for a call made while m_Initialized is false. Extras let a getter keep its
// usual members, present but empty, so the host finds the same keys in either outcome.
std::string InitError(const char* operation, const Extras& extras = {}) {
    return Fail(operation, "Init error", E::TAVOSDK_INIT_ERROR, extras);
}

// Adds no extra members; a refusal that needs placeholders goes through Fail directly, as in
// GetSavedSVGList.
std::string NotSupported(const char* operation) {
    return Fail(operation, "Not supported.", E::TAVOSDK_NOT_SUPPORTED);
}

void SetEmpty(CJsonObject& reply, std::initializer_list<const char*> keys) {
    for (const char* key : keys) reply.SetStringValue(key, "");
}

void DeviceMembers(CJsonObject& r) {
    SetEmpty(r, {Dev::m_PrinterId, Dev::m_PrinterModelName});
}

// Used by both the image and the document settings getters, so a key added here appears in the
// init error of each.
void SettingsMembers(CJsonObject& r) {
    SetEmpty(r, {Set::m_Size,
                 Set::m_Media,
                 Set::m_ColorMode,
                 Set::m_Duplex,
                 Set::m_Borderless,
                 Set::m_PrintQuality,
                 Set::m_Inputbinid,
                 Set::m_Papergap,
                 Set::m_Loadmedia,
                 Set::m_Copies,
                 Set::m_CustomPapertype,
                 Set::m_PrintPurpose,
                 Set::m_PrintcolormodeIntent,
                 Set::m_PaperOrient,
                 Set::m_Rollfit,
                 Set::m_PaperSave,
                 Set::m_GrayscaleThroughMode,
                 Set::m_Rotate,
                 Set::m_FitPage,
                 Set::m_RenderingResolution,
                 Set::m_PapersizeCustomWidth,
                 Set::m_PapersizeCustomHeight});
}

}  // namespace

CTavoController& CTavoController::GetInstance() {
    // Constructed on the first call, and only once even if several threads make that call
    // together. The managers and the initialised flag are therefore shared by the whole process.
    static CTavoController instance;
    return instance;
}

CTavoController::CTavoController() = default;
CTavoController::~CTavoController() = default;

// ---- life cycle and language ----

bool CTavoController::InitSdk(const std::string& configText) {
    // If reading the configuration throws part-way, these starting values stand in for what was
    // not yet read. A throw at "Version", for instance, keeps the basePath already read and goes
    // on with version 0, error-level logging, channels 2 and the file name TAVOSDK.
    std::string basePath;
    int settingsVersion = 0;
    int logLevel = CLogger::LOG_LEVEL_ERROR;
    int logChannels = 2;
    std::string logFileName = "TAVOSDK";

    CConfig& config = CConfig::GetInstance();
    try {
        config.SetConfig(configText);
        // Read ahead of the other values because it is the one that initialisation cannot do
        // without: a later throw is survivable once the base folder is known.
        config.GetValue("basePath", basePath);
        // Without a base folder every file would land in the working folder of the host.
        if (basePath.empty() ||
            (!CFileUtil::Exists(basePath) && CFileUtil::CreateDirectory(basePath) == -1)) {
            // Goes to standard output because on a first call the logger does not exist yet; its
            // own settings are read further down.
            std::printf("!! basePath(%s) Create error !! \n", basePath.c_str());
            return false;
        }
        config.GetValue("Version", settingsVersion);
        // Reading into a local means that a throw skips the assignment below and the member keeps
        // its current value.
        int disable = disableCleanUpGarbageAPI;
        config.GetValue("disableCleanUpGarbageAPI", disable);
        disableCleanUpGarbageAPI = disable;
        config.GetTavoLoggerValue("logLevel", logLevel);
        config.GetTavoLoggerValue("logChannels", logChannels);
        config.GetTavoLoggerValue("logFileName", logFileName);
    } catch (const CTavoException&) {
        std::printf("!! in_config error !! \n");
    }
    if (basePath.empty()) {
        return false;  // a configuration that could not be read names no base folder either
    }

    // A repeated InitSdk passes its new folder and version on here, whereas the logger below keeps
    // the settings of the call that created it.
    CApplicationContext::GetInstance().Initialize(basePath, settingsVersion);
    InstallFaceDetector();

    if (!loggerCreate) {
        CLogger& logger = CLogger::GetInstance();
        // A failed creation leaves loggerCreate false and m_Initialized unchanged, so a later
        // InitSdk tries again. The context and face detector set up above stay in place.
        if (!logger.Create("Logger", static_cast<CLogger::LOG_LEVEL>(logLevel), logChannels,
                           logFileName.c_str()))
            return false;
        loggerCreate = true;
        logger.Rotate(logFileName.c_str());
        TAVO_LOG(LOG_LEVEL_TRACE, "InitSdk");
    }
    // Set last: an early return above leaves the flag as it was, so a failed first initialisation
    // does not open the other calls.
    m_Initialized = true;
    return true;
}

void CTavoController::TermSDK() {
    m_Initialized = true;
}

std::string CTavoController::CleanUpGarbage(const std::string& requestText) {
    if (!m_Initialized) return InitError("CleanUpGarbage");
    TAVO_LOG(LOG_LEVEL_TRACE, "CleanUpGarbage in_parameter=%s", requestText.c_str());
    CJsonObject request(requestText);
    // Mode 0 applies when the request has no cleanUpMode.
    int mode = 0;
    if (auto v = request.GetIntValue("cleanUpMode"))
        mode = static_cast<int>(v->GetValue().get<int64_t>());
    // A non-zero switch from the configuration skips the clean-up, yet the reply is still a
    // success, so a host needs no special case for it.
    if (disableCleanUpGarbageAPI == 0)
        CApplicationContext::GetInstance().CleanUp(
            static_cast<CApplicationContext::CLEANUP_MODE>(mode));
    const std::string reply = SuccessReply().ToJsonString();
    TAVO_LOG(LOG_LEVEL_TRACE, "CleanUpGarbage result=%s", reply.c_str());
    return reply;
}

std::string CTavoController::GetVersion() {
    if (!m_Initialized) {
        return InitError("GetVersion",
                         [](CJsonObject& r) { r.SetStringValue(K::m_TavoSDKVersion, ""); });
    }
    CJsonObject reply = SuccessReply();
    // The member is present in both outcomes: "4.0.6" once initialised, an empty string before.
    reply.SetStringValue(K::m_TavoSDKVersion, kSdkVersion);
    return reply.ToJsonString();
}

std::string CTavoController::SetLanguage(const std::string& request) {
    // Two locks are taken in a fixed order: this one, then the manager's own mutex. Calls under
    // the printer lock that read the language take only the manager's mutex, so this lock alone
    // would not protect the cached code.
    std::lock_guard<std::mutex> lock(g_settingsManagerMutex);
    if (!m_Initialized) return InitError("SetLanguage");
    return m_SettingsManager.SetLanguage(request);
}

// Does not test the initialised flag, so it can answer before InitSdk. If a newly found language
// cannot be stored, the CTavoException passes through to the caller instead of becoming a reply.
std::string CTavoController::GetLanguage() {
    std::lock_guard<std::mutex> lock(g_settingsManagerMutex);
    CJsonObject reply = SuccessReply();
    reply.SetStringValue(K::m_Lang, m_SettingsManager.GetLanguage());
    return reply.ToJsonString();
}

// ---- printers, settings, jobs and printing ----

#define PLSDK_PRINTER_CALL(Name, ...)                        \
    std::lock_guard<std::mutex> lock(g_printerManagerMutex); \
    if (!m_Initialized) return InitError(Name __VA_OPT__(, ) __VA_ARGS__)

std::vector<std::string> CTavoController::StartDiscovery(const std::string& requestText) {
    std::lock_guard<std::mutex> lock(g_printerManagerMutex);
    std::vector<std::string> list;
    if (!m_Initialized) {
        // Uses the discovery error code where other calls use the general init code. The reply is
        // wrapped in a one-element list because discovery returns its answers as a vector.
        list.push_back(Fail("StartDiscovery", "Init error", E::TAVOSDK_START_DISCOVERY_ERROR));
        return list;
    }
    CJsonObject request(requestText);
    // A missing time stays at -1 and so meets the same refusal as a negative one; 0 is accepted.
    int64_t time = -1;
    if (auto v = request.GetIntValue("time")) {
        const auto value = v->GetValue();
        // The JSON library keeps signed and unsigned numbers apart, so each is read as its own
        // type. An unsigned value beyond the signed range turns negative in the cast:
        // 18446744073709551615 becomes -1 and is refused below.
        time = value.is_number_unsigned() ? static_cast<int64_t>(value.get<uint64_t>())
                                          : value.get<int64_t>();
    }
    if (time < 0) {
        // This refusal is answered without a log line.
        list.push_back(FailureReply(E::TAVOSDK_ARGUMENT_ERROR));
        return list;
    }
    // The printer lock stays held throughout, so other calls that need it wait until this one
    // returns.
    m_PrinterManager.StartDiscovery(static_cast<unsigned int>(time), list);
    return list;
}

std::string CTavoController::StopDiscovery() {
    // The macro declares the lock and then tests the flag, so the lock lasts until the function
    // returns and covers the manager call. It expands to several statements and must stand at
    // function level, ahead of any use of the manager.
    PLSDK_PRINTER_CALL("StopDiscovery");
    return m_PrinterManager.StopDiscovery();
}
std::string CTavoController::SETDefaultPrinter(const std::string& r) {
    PLSDK_PRINTER_CALL("SETDefaultPrinter");
    return m_PrinterManager.SETDefaultPrinter(r);
}
std::string CTavoController::GETDefaultPrinter() {
    // The second argument becomes the Extras of the init error; __VA_OPT__ supplies the comma only
    // when such an argument is given.
    PLSDK_PRINTER_CALL("GETDefaultPrinter", DeviceMembers);
    return m_PrinterManager.GETDefaultPrinter();
}
std::string CTavoController::GetPrinterName(const std::string& r) {
    PLSDK_PRINTER_CALL("GetPrinterName");
    return m_PrinterManager.GetPrinterName(r);
}
std::string CTavoController::SetPrinterName(const std::string& r) {
    PLSDK_PRINTER_CALL("SetPrinterName");
    return m_PrinterManager.SetPrinterName(r);
}
std::string CTavoController::GetIpAddress(const std::string& r) {
    PLSDK_PRINTER_CALL("GetIpAddress",
                       [](CJsonObject& o) { o.SetStringValue(Dev::m_IPAddress, ""); });
    return m_PrinterManager.GetIpAddress(r);
}
std::string CTavoController::GetMacAddress(const std::string& r) {
    PLSDK_PRINTER_CALL("GetMacAddress",
                       [](CJsonObject& o) { o.SetStringValue(Dev::m_MacAddress, ""); });
    return m_PrinterManager.GetMacAddress(r);
}
std::string CTavoController::GetCapability(const std::string& r) {
    std::lock_guard<std::mutex> lock(g_printerManagerMutex);
    // The macro does not fit here because the init error also reports the language, which must be
    // read before the flag test. The settings manager's mutex is taken inside the printer lock;
    // code taking them in the opposite order could deadlock.
    const std::string lang = m_SettingsManager.GetLanguage();
    if (!m_Initialized) {
        // Capturing lang by reference works because InitError runs the callback before it returns.
        return InitError("GetCapability", [&lang](CJsonObject& o) {
            SetEmpty(o, {Cap::m_SizeList, Cap::m_MediaList, Cap::m_ColorModeList, Cap::m_DuplexList,
                         Cap::m_BorderlessList, Cap::m_PrintQualityList, Cap::m_InputbinidList,
                         Cap::m_PapergapList, Cap::m_LoadmediaList, Cap::m_PrintableArea});
            o.SetStringValue(K::m_Lang, lang);
        });
    }
    return m_PrinterManager.AcquirePrinterCapability(r, lang);
}
std::string CTavoController::SetCurrentImgSettings(const std::string& r) {
    PLSDK_PRINTER_CALL("SetCurrentImgSettings");
    return m_PrinterManager.SetCurrentImgSettings(r);
}
std::string CTavoController::GetCurrentImgSettings(const std::string& r) {
    PLSDK_PRINTER_CALL("GetCurrentImgSettings", SettingsMembers);
    return m_PrinterManager.GetCurrentImgSettings(r);
}
std::string CTavoController::SetCurrentImgSettings2Default(const std::string& r) {
    PLSDK_PRINTER_CALL("SetCurrentImgSettings2Default");
    return m_PrinterManager.SetCurrentImgSettings2Default(r);
}
std::string CTavoController::SetCurrentDocSettings(const std::string& r) {
    PLSDK_PRINTER_CALL("SetCurrentDocSettings");
    return m_PrinterManager.SetCurrentDocSettings(r);
}
std::string CTavoController::GetCurrentDocSettings(const std::string& r) {
    PLSDK_PRINTER_CALL("GetCurrentDocSettings", SettingsMembers);
    return m_PrinterManager.GetCurrentDocSettings(r);
}
std::string CTavoController::SetCurrentDocSettings2Default(const std::string& r) {
    PLSDK_PRINTER_CALL("SetCurrentDocSettings2Default");
    return m_PrinterManager.SetCurrentDocSettings2Default(r);
}
// The parameter is unnamed because the request is not read. The macro still runs first, so the
// answer is an init error before initialisation and a not-supported error after it.
std::string CTavoController::GetAvailableSettingsList(const std::string&) {
    PLSDK_PRINTER_CALL("GetAvailableSettingsList");
    return NotSupported("GetAvailableSettingsList");
}
std::string CTavoController::GetPrinterStatus(const std::string& r) {
    PLSDK_PRINTER_CALL("GetPrinterStatus");
    return m_PrinterManager.GetPrinterStatus(r);
}
std::string CTavoController::GetPrintableAreaForRollFit(const std::string&) {
    PLSDK_PRINTER_CALL("GetPrintableAreaForRollFit");
    return NotSupported("GetPrintableAreaForRollFit");
}
std::string CTavoController::GetRollWidthList(const std::string&) {
    PLSDK_PRINTER_CALL("GetRollWidthList");
    return NotSupported("GetRollWidthList");
}
std::string CTavoController::ExecutePrint(const std::string& r) {
    std::lock_guard<std::mutex> lock(g_printerManagerMutex);
    // Read before the flag test so that the refusal can carry it. The job manager receives this
    // same local copy, so a SetLanguage running meanwhile does not change the language of a print
    // already started.
    const std::string lang = m_SettingsManager.GetLanguage();
    if (!m_Initialized) {
        return InitError("ExecutePrint", [&lang](CJsonObject& o) {
            job::CPrintJob::SetErrorJsonObject("", lang, o);
        });
    }
    return m_JobManager.ExecutePrint(r, lang);
}
std::string CTavoController::CheckJobStatus(const std::string&) {
    PLSDK_PRINTER_CALL("CheckJobStatus");
    return NotSupported("CheckJobStatus");
}
std::string CTavoController::CancelPrint(const std::string&) {
    PLSDK_PRINTER_CALL("CancelPrint");
    return NotSupported("CancelPrint");
}
std::string CTavoController::ADDPrinter(const std::string& r) {
    PLSDK_PRINTER_CALL("ADDPrinter");
    return m_PrinterManager.ADDPrinter(r);
}
std::string CTavoController::RemovePrinter(const std::string& r) {
    PLSDK_PRINTER_CALL("RemovePrinter");
    return m_PrinterManager.RemovePrinter(r);
}
std::string CTavoController::GetRegisteredPrinterList() {
    // Placeholders keep the type of the real member: an empty array here, the number 0 in the
    // count call below.
    PLSDK_PRINTER_CALL("GetRegisteredPrinterList",
                       [](CJsonObject& o) { o.SetObjectArrayValue(K::m_PrinterDeviceList, {}); });
    return m_PrinterManager.GetResisterPrinterList();
}
std::string CTavoController::GetRegisteredPrinterNumber() {
    PLSDK_PRINTER_CALL("GetRegisteredPrinterNumber", [](CJsonObject& o) {
        o.SetIntValue(K::CKeyOfPrinterManagerFile::m_RegisteredPrinterNumber, 0);
    });
    return m_PrinterManager.GetRegisteredPrinterNumber();
}

// The common path of image and document jobs. Printer id, print images and printer lookup are
// checked in that order, which decides the error reported when several are wrong. Each refusal
// carries an empty job id and returns before a job is requested from the job manager.
std::string CTavoController::JobCreate(const std::string& requestText, bool image,
                                       const char* name) {
    std::lock_guard<std::mutex> lock(g_printerManagerMutex);
    auto jobIdMember = [](CJsonObject& o) { o.SetStringValue(K::CKeyOfJob::m_JobId, ""); };
    if (!m_Initialized) return InitError(name, jobIdMember);
    TAVO_LOG(LOG_LEVEL_TRACE, "%s in_PrinterInfo=%s", name, requestText.c_str());

    CJsonObject request(requestText);
    auto printerId = request.GetStringValue(Dev::m_PrinterId);
    if (!printerId) return Fail(name, "PrinterId error", E::TAVOSDK_ARGUMENT_ERROR, jobIdMember);

    std::vector<std::string> paths;
    // The array form is tried first, then a single string: ["a.jpg", "b.jpg"] gives two paths, and
    // "a.jpg" gives one.
    if (auto list = request.GetStringArrayValue(K::CKeyOfJob::m_PrintImage)) {
        for (const auto& element : list->GetValue()) {
            // One element that is not a string refuses the whole request, so no job is made from
            // part of a list.
            if (!element.is_string())
                return Fail(name, "PrintImage error", E::TAVOSDK_ARGUMENT_ERROR, jobIdMember);
            paths.push_back(element.get<std::string>());
        }
    } else if (auto one = request.GetStringValue(K::CKeyOfJob::m_PrintImage)) {
        paths.push_back(one->GetValue().get<std::string>());
    } else {
        return Fail(name, "PrintImage error", E::TAVOSDK_ARGUMENT_ERROR, jobIdMember);
    }

    // The lock taken at the top is held from this lookup until the job is created, so a
    // RemovePrinter call cannot come between them while the pointer is in use.
    const printer::CPrinterDevice* printer =
        m_PrinterManager.GetPrinterObject(printerId->GetValue().get<std::string>());
    if (!printer) return Fail(name, "Unknown printer", E::TAVOSDK_ARGUMENT_ERROR, jobIdMember);

    std::string reply = image ? m_JobManager.CreateImgJob(printer, paths)
                              : m_JobManager.CreateDocJob(printer, paths);
    // Only image jobs trace their result; the request is traced for both kinds.
    if (image) TAVO_LOG(LOG_LEVEL_TRACE, "CreateImgJob result=%s", reply.c_str());
    return reply;
}

std::string CTavoController::CreateImgJob(const std::string& r) {
    return JobCreate(r, true, "CreateImgJob");
}
std::string CTavoController::CreateDocJob(const std::string& r) {
    return JobCreate(r, false, "CreateDocJob");
}

// The flag is not tested, so the answer is the same before and after initialisation.
std::string CTavoController::DestroyJob(const std::string&) {
    std::lock_guard<std::mutex> lock(g_printerManagerMutex);
    return NotSupported("DestroyJob");
}

std::string CTavoController::GetPrintDialogSettings(const std::string& r) {
    std::lock_guard<std::mutex> lock(g_printerManagerMutex);
    // Same order as in ExecutePrint: the language comes before the flag test because the refusal
    // reports it.
    const std::string lang = m_SettingsManager.GetLanguage();
    if (!m_Initialized) {
        return InitError("GetPrintDialogSettings", [&lang](CJsonObject& o) {
            job::CPrintJob::SetErrorJsonObject("", lang, o);
        });
    }
    return m_JobManager.GetPrintDialogSettings(r, lang);
}

#undef PLSDK_PRINTER_CALL

// ---- images, correction, saved layouts and launching ----

std::string CTavoController::Rendering(const std::string&, const std::string&, const std::string&) {
    // Both refusals below carry these empty members. Once initialised, the call answers with the
    // system error code, unlike the calls that go through NotSupported.
    auto members = [](CJsonObject& o) {
        o.SetStringValue(K::CKeyOfPrinterImage::m_Path, "");
        o.SetStringValue(K::CKeyOfPrinterImage::m_ThumbnailData, "");
    };
    if (!m_Initialized) return InitError("Rendering", members);
    return Fail("Rendering", "Not supported.", E::TAVOSDK_SYSTEM_ERROR, members);
}

std::string CTavoController::GetShrinkImages(const std::string& request) {
    if (!m_Initialized) return InitError("GetShrinkImages");
    // The manager lives for this one call, so concurrent image calls share no manager object and
    // the controller takes no lock for them.
    image::CImageManager manager;
    return manager.GetShrinkImages(request);
}

std::string CTavoController::CreateImage(const std::string& request) {
    if (!m_Initialized) return InitError("CreateImage");
    // Two conditions share the init error code: the flag raised by InitSdk and the readiness of
    // the application context. The logged reason, "Init error" or "Not Ready", tells them apart.
    if (!CApplicationContext::GetInstance().IsReady())
        return Fail("CreateImage", "Not Ready", E::TAVOSDK_INIT_ERROR);
    image::CImageManager manager;
    return manager.CreateImage(request);
}

std::string CTavoController::SaveSVG(const std::string&) {
    std::lock_guard<std::mutex> lock(g_svgManagerMutex);
    TAVO_LOG(LOG_LEVEL_ERROR, "Not supported.");
    TAVO_LOG(LOG_LEVEL_ERROR, "SaveSVG : %s", "Not supported.");
    // A bare "0" rather than a JSON object, so callers cannot look for a result member or an error
    // code in it.
    return "0";
}

std::string CTavoController::GetSavedSVGList(const std::string&) {
    std::lock_guard<std::mutex> lock(g_svgManagerMutex);
    TAVO_LOG(LOG_LEVEL_ERROR, "Not supported.");
    // Zero counts and an empty item list accompany the error, so code that walks the list finds
    // nothing to visit.
    return Fail("GetSavedSVGList", "Not supported.", E::TAVOSDK_NOT_SUPPORTED, [](CJsonObject& o) {
        o.SetIntValue(K::CKeyOfSVG::m_offset, 0);
        o.SetIntValue(K::CKeyOfSVG::m_count, 0);
        o.SetIntValue(K::CKeyOfSVG::m_totalCount, 0);
        o.SetObjectArrayValue(K::CKeyOfSVG::m_items, {});
    });
}

std::string CTavoController::LoadSVG(const std::string&) {
    std::lock_guard<std::mutex> lock(g_svgManagerMutex);
    TAVO_LOG(LOG_LEVEL_ERROR, "LoadSVG : Not supported.");
    // Plain text instead of a JSON reply; DeleteSavedSVG returns the same words.
    return "svg doesn't exist";
}

std::string CTavoController::DeleteSavedSVG(const std::string&) {
    std::lock_guard<std::mutex> lock(g_svgManagerMutex);
    TAVO_LOG(LOG_LEVEL_ERROR, "DeleteSavedSVG : Not supported.");
    return "svg doesn't exist";
}

// Runs both readiness checks before the correction function is called, then traces its reply. The
// first name labels failures in the log and traceName labels the trace lines; traceRequest decides
// whether the argument is traced too.
std::string CTavoController::CorrectionCall(const char* name, const char* traceName,
                                            const std::string& argument,
                                            std::string (*call)(const std::string&),
                                            bool traceRequest) {
    if (!m_Initialized) return InitError(name);
    if (!CApplicationContext::GetInstance().IsReady())
        return Fail(name, "Not Ready", E::TAVOSDK_INIT_ERROR);
    if (traceRequest)
        TAVO_LOG(LOG_LEVEL_TRACE, "%s in_ImageProcessInfo=%s", traceName, argument.c_str());
    // A plain function pointer accepts only lambdas that capture nothing, so whatever a correction
    // needs must arrive through the argument.
    std::string reply = call(argument);
    TAVO_LOG(LOG_LEVEL_TRACE, "%s result=%s", traceName, reply.c_str());
    return reply;
}

using imageprocessing::CIBWrapper;

// Passes false for traceRequest, so the result is traced but the request is not. The wrapper is a
// temporary that ends with the lambda; the reply is returned by value and outlives it.
std::string CTavoController::ImageProcessingExecNormal(const std::string& r) {
    return CorrectionCall(
        "ImageProcessingExecNormal", "ImageProcessingExecNormal", r,
        [](const std::string& a) { return CIBWrapper().execNormalToIB(a); }, false);
}
std::string CTavoController::ImageProcessingExecFinal(const std::string& id) {
    return CorrectionCall(
        "ImageProcessingExecFinal", "ImageProcessingExecFinal", id,
        [](const std::string& a) { return CIBWrapper().execFinalToIB(a); }, false);
}
// The parameter setters pass true at the end, so their request is traced before the call and their
// result after it.
std::string CTavoController::SetAutoImageFixParam(const std::string& r) {
    return CorrectionCall(
        "setAutoImageFixParam", "setAutoImageFixParam", r,
        [](const std::string& a) { return CIBWrapper().setAutoImageFixParam(a); }, true);
}
std::string CTavoController::SetAutoRedeyeRemovalParam(const std::string& r) {
    return CorrectionCall(
        "setAutoRedeyeRemovalParam", "setAutoRedeyeRemovalParam", r,
        [](const std::string& a) { return CIBWrapper().setAutoRedeyeRemovalParam(a); }, true);
}
// The log shows this call under two spellings, SetSepiaTransParam for failures and
// setSepiaTransParam for traces, so a search for it needs to ignore case.
std::string CTavoController::SetSepiaTransParam(const std::string& r) {
    return CorrectionCall(
        "SetSepiaTransParam", "setSepiaTransParam", r,
        [](const std::string& a) { return CIBWrapper().setSepiaTransParam(a); }, true);
}
std::string CTavoController::SetArtFilterParam(const std::string& r) {
    return CorrectionCall(
        "setArtFilterParam", "setArtFilterParam", r,
        [](const std::string& a) { return CIBWrapper().setArtFilterParam(a); }, true);
}

// Passes its three arguments on unchanged and returns the bundle's bool; it takes no controller
// lock and does not consult m_Initialized.
bool CTavoController::LaunchApplication(const std::string& first, const std::string& request,
                                        const std::string& resultFilePath) {
    OCWrapper::PLBundle bundle;
    return bundle.LaunchSync(first, request, resultFilePath);
}

// Reports through a bool, not a JSON reply. The language lookup is guarded by the settings
// manager's own mutex, and a CTavoException from it passes to the caller before the job manager is
// reached.
bool CTavoController::SetPrintSettings(const std::string& request) {
    const std::string lang = m_SettingsManager.GetLanguage();
    return m_JobManager.SetPrintSettings(request, lang);
}

}  // namespace pelor::sdk::rendering
