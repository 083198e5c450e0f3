// The controller behind the C interface and the call groups whose locks serialise the host's calls.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "CSettingsManager.h"
#include "job/CJobManager.h"
#include "printer/CPrinterManager.h"

namespace pelor::sdk::rendering {

// Serialise the host's calls by group; no operation holds two of them at once.
extern std::mutex g_settingsManagerMutex;
// Separate mutexes let calls of different groups run at the same time. State reached from two
// groups is therefore not guarded by holding just one of these locks.
extern std::mutex g_printerManagerMutex;
extern std::mutex g_svgManagerMutex;

// The one object behind the C interface: tests the initialised state, takes the call's lock,
// hands the call to a manager and turns the outcome into a reply.
class CTavoController {
public:
    // The C shell calls this inside its try blocks, so an exception thrown while the object is
    // being set up ends in the shell's handler. Callers get a reference to the shared object and
    // do not own it.
    static CTavoController& GetInstance();

    // Life cycle and language.
    bool InitSdk(const std::string& config);
    void TermSDK();
    std::string CleanUpGarbage(const std::string& request);
    std::string GetVersion();
    std::string SetLanguage(const std::string& request);
    std::string GetLanguage();

    // Printers, settings, jobs and printing.
    std::vector<std::string> StartDiscovery(const std::string& request);
    std::string StopDiscovery();
    std::string SETDefaultPrinter(const std::string& request);
    std::string GETDefaultPrinter();
    std::string SetPrinterName(const std::string& request);
    std::string GetPrinterName(const std::string& request);
    std::string GetIpAddress(const std::string& request);
    std::string GetMacAddress(const std::string& request);
    std::string GetCapability(const std::string& request);
    std::string SetCurrentImgSettings(const std::string& request);
    std::string GetCurrentImgSettings(const std::string& request);
    std::string SetCurrentImgSettings2Default(const std::string& request);
    std::string SetCurrentDocSettings(const std::string& request);
    std::string GetCurrentDocSettings(const std::string& request);
    std::string SetCurrentDocSettings2Default(const std::string& request);
    std::string GetAvailableSettingsList(const std::string& request);
    std::string GetPrinterStatus(const std::string& request);
    std::string GetPrintableAreaForRollFit(const std::string& request);
    std::string GetRollWidthList(const std::string& request);
    std::string ExecutePrint(const std::string& request);
    std::string CheckJobStatus(const std::string& request);
    std::string CancelPrint(const std::string& request);
    std::string ADDPrinter(const std::string& request);
    std::string RemovePrinter(const std::string& request);
    std::string GetRegisteredPrinterList();
    std::string GetRegisteredPrinterNumber();
    std::string CreateImgJob(const std::string& request);
    std::string CreateDocJob(const std::string& request);
    std::string DestroyJob(const std::string& request);
    std::string GetPrintDialogSettings(const std::string& request);

    // Images, correction, saved layouts and launching.
    std::string Rendering(const std::string& first, const std::string& second,
                          const std::string& third);
    std::string GetShrinkImages(const std::string& request);
    std::string CreateImage(const std::string& request);
    std::string SaveSVG(const std::string& request);
    std::string GetSavedSVGList(const std::string& request);
    std::string LoadSVG(const std::string& request);
    std::string DeleteSavedSVG(const std::string& request);
    std::string ImageProcessingExecNormal(const std::string& request);
    // Takes an image id where the call above takes a request, yet both pass through the same
    // one-argument macro in the shell. Nothing there tells the two kinds of text apart.
    std::string ImageProcessingExecFinal(const std::string& imageId);
    std::string SetAutoImageFixParam(const std::string& request);
    std::string SetAutoRedeyeRemovalParam(const std::string& request);
    std::string SetSepiaTransParam(const std::string& request);
    std::string SetArtFilterParam(const std::string& request);
    // The bool becomes 1 or 0 in the shell. An exception also becomes 0, so the host receives no
    // error code from this call.
    bool LaunchApplication(const std::string& first, const std::string& request,
                           const std::string& resultFilePath);
    bool SetPrintSettings(const std::string& request);

private:
    // Construction and destruction are private so that no second object, with its own flags and
    // managers, can come into being outside the class.
    CTavoController();
    ~CTavoController();
    CTavoController(const CTavoController&) = delete;
    CTavoController& operator=(const CTavoController&) = delete;

    std::string JobCreate(const std::string& request, bool image, const char* name);
    // The correction is handed over as a plain function pointer, so a free or static function or a
    // lambda without captures fits, while a capturing lambda does not compile.
    std::string CorrectionCall(const char* name, const char* traceName, const std::string& argument,
                               std::string (*call)(const std::string&), bool traceRequest);

    // Starts false, so obtaining the object does not by itself make the library initialised. Being
    // atomic, it can be tested before a group lock is taken without a data race.
    std::atomic<bool> m_Initialized{false};
    std::atomic<int> disableCleanUpGarbageAPI{0};
    // The managers are built in the order written and destroyed in reverse: the job manager goes
    // first, then the printer manager, then the settings manager. Reordering these lines changes
    // both sequences.
    CSettingsManager m_SettingsManager;
    printer::CPrinterManager m_PrinterManager;
    job::CJobManager m_JobManager;
};

}  // namespace pelor::sdk::rendering
