// The C shell of the library: each export copies its arguments, calls one controller operation
// and hands the answer back as a malloc'ed block. No exception crosses this boundary.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CReply.h"
#include "CTavoController.h"
#include "PLSDKRendering.h"

using pelor::sdk::rendering::CTavoController;
using pelor::sdk::rendering::FailureReply;
using pelor::sdk::rendering::util::CTavoErrorMessage;
using pelor::sdk::rendering::util::CTavoException;
using pelor::sdk::rendering::util::TAVOSDK_ERROR_CODE;

// A copy of the answer in one block of length + 1 bytes; null when memory is exhausted.
PLSDK_EXPORT char* getRetrunValue(const std::string& value) {
    // The extra byte holds the NUL, so "abc" takes 4 bytes. The size comes from the string, so
    // bytes after an embedded NUL are copied too, although a C reader stops at the first one.
    char* block = static_cast<char*>(std::malloc(value.size() + 1));
    if (block) std::memcpy(block, value.c_str(), value.size() + 1);
    return block;
}

// One block: the table of text pointers, then the texts, each with its NUL.
PLSDK_EXPORT char** getRetrunList(const std::vector<std::string>& list) {
    // Counts one pointer per text plus each text with its NUL. With 8-byte pointers, a list of
    // "ab" and "c" needs 16 + 3 + 2 = 21 bytes.
    size_t size = list.size() * sizeof(char*);
    for (const auto& text : list) size += text.size() + 1;
    // An empty list still asks for 1 byte, because malloc(0) may return null and would then look
    // like exhausted memory.
    char** table = static_cast<char**>(std::malloc(size == 0 ? 1 : size));
    if (!table) return nullptr;
    // The texts start right behind the table. In the example above the first lies at offset 16 and
    // the second at 19.
    char* text = reinterpret_cast<char*>(table + list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        table[i] = text;
        std::memcpy(text, list[i].c_str(), list[i].size() + 1);
        text += list[i].size() + 1;
    }
    return table;
}

namespace {

// Turns a null argument into an empty text, since building a std::string from a null pointer is
// undefined. The layers below thus cannot tell null from "".
std::string Arg(const char* text) {
    return text ? std::string(text) : std::string();
}

// The reply for a failure raised beneath the controller: a request that is not JSON text is
// an argument error; other SDK failures keep their code.
std::string ReplyForException() {
    // Must run inside a catch block: the bare throw below raises the current exception again, and
    // with none in flight it ends the process. The system error set here stands for exceptions of
    // types not named below.
    TAVOSDK_ERROR_CODE code = CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR;
    try {
        throw;
    } catch (const CTavoException& e) {
        const int raised = e.GetMessageCode();
        // The unknown-error code becomes an argument error. Of the rest, a code of 1000 or more is
        // kept, such as 2021, and a lower one becomes a system error.
        code =
            raised == CTavoErrorMessage::TAVOSDK_UNKNOWN_ERROR
                ? CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR
                : (raised >= 1000 ? e.GetMessageCode() : CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR);
    } catch (const std::bad_alloc&) {
        code = CTavoErrorMessage::TAVOSDK_MEMORY_ERROR;
    } catch (...) {
    }
    try {
        return FailureReply(code);
    } catch (...) {
        // Building the reply can itself fail, for instance for lack of memory, so this fallback is
        // ready-made JSON that needs no reply object.
        return "{\"code\":2021,\"message\":\"System error\",\"result\":\"false\"}";
    }
}

// Fetching the controller, running the call and copying its answer all lie inside the try. The
// result is null only when malloc fails in getRetrunValue.
template <typename Call>
char* TextCall(Call&& call) {
    try {
        return getRetrunValue(call(CTavoController::GetInstance()));
    } catch (...) {
        return getRetrunValue(ReplyForException());
    }
}

template <typename Call>
int IntCall(Call&& call) {
    try {
        return call(CTavoController::GetInstance()) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

#define PLSDK_TEXT_CALL_0(cname, Op)                                \
    PLSDK_EXPORT char* cname(void) {                                \
        return TextCall([](CTavoController& c) { return c.Op(); }); \
    }

// Arg runs inside the lambda, so a failed allocation while copying the argument is also caught by
// TextCall. Capturing by reference works because the lambda runs before the export returns.
#define PLSDK_TEXT_CALL_1(cname, Op)                                             \
    PLSDK_EXPORT char* cname(const char* request) {                              \
        return TextCall([&](CTavoController& c) { return c.Op(Arg(request)); }); \
    }

extern "C" {

PLSDK_EXPORT int initSdk(const char* config) {
    return IntCall([&](CTavoController& c) { return c.InitSdk(Arg(config)); });
}

PLSDK_EXPORT void termSDK(void) {
    try {
        CTavoController::GetInstance().TermSDK();
    } catch (...) {
    }
}

PLSDK_TEXT_CALL_1(cleanUpGarbage, CleanUpGarbage)
PLSDK_TEXT_CALL_0(getVersion, GetVersion)
PLSDK_TEXT_CALL_1(setLanguage, SetLanguage)
PLSDK_TEXT_CALL_0(getLanguage, GetLanguage)

PLSDK_EXPORT char** startDiscovery(const char* request, int* count) {
    std::vector<std::string> list;
    try {
        list = CTavoController::GetInstance().StartDiscovery(Arg(request));
    } catch (...) {
        // A failure arrives as a list of one JSON text with count 1, so the host has to look into
        // the first entry to tell it from a single result.
        list = {ReplyForException()};
    }
    char** block = getRetrunList(list);
    // A null count pointer is accepted. A null block reports 0 so that the host does not walk a
    // missing table.
    if (count) *count = block ? static_cast<int>(list.size()) : 0;
    return block;
}

PLSDK_TEXT_CALL_0(stopDiscovery, StopDiscovery)
PLSDK_TEXT_CALL_1(setDefaultPrinter, SETDefaultPrinter)
PLSDK_TEXT_CALL_0(getDefaultPrinter, GETDefaultPrinter)
PLSDK_TEXT_CALL_1(setPrinterName, SetPrinterName)
PLSDK_TEXT_CALL_1(getPrinterName, GetPrinterName)
PLSDK_TEXT_CALL_1(getIpAddress, GetIpAddress)
PLSDK_TEXT_CALL_1(getMacAddress, GetMacAddress)
PLSDK_TEXT_CALL_1(getCapability, GetCapability)
PLSDK_TEXT_CALL_1(setCurrentImgSettings, SetCurrentImgSettings)
PLSDK_TEXT_CALL_1(getCurrentImgSettings, GetCurrentImgSettings)
PLSDK_TEXT_CALL_1(setCurrentImgSettings2Default, SetCurrentImgSettings2Default)
PLSDK_TEXT_CALL_1(setCurrentDocSettings, SetCurrentDocSettings)
PLSDK_TEXT_CALL_1(getCurrentDocSettings, GetCurrentDocSettings)
PLSDK_TEXT_CALL_1(setCurrentDocSettings2Default, SetCurrentDocSettings2Default)
PLSDK_TEXT_CALL_1(getAvailableSettingsList, GetAvailableSettingsList)
PLSDK_TEXT_CALL_1(getPrinterStatus, GetPrinterStatus)
PLSDK_TEXT_CALL_1(getPrintableAreaForRollFit, GetPrintableAreaForRollFit)
PLSDK_TEXT_CALL_1(getRollWidthList, GetRollWidthList)
PLSDK_TEXT_CALL_1(executePrint, ExecutePrint)
PLSDK_TEXT_CALL_1(checkJobStatus, CheckJobStatus)
PLSDK_TEXT_CALL_1(cancelPrint, CancelPrint)
PLSDK_TEXT_CALL_1(addPrinter, ADDPrinter)
PLSDK_TEXT_CALL_1(removePrinter, RemovePrinter)
PLSDK_TEXT_CALL_0(getRegisteredPrinterList, GetRegisteredPrinterList)
PLSDK_TEXT_CALL_0(getRegisteredPrinterNumber, GetRegisteredPrinterNumber)
PLSDK_TEXT_CALL_1(createImgJob, CreateImgJob)
PLSDK_TEXT_CALL_1(createDocJob, CreateDocJob)
PLSDK_TEXT_CALL_1(destroyJob, DestroyJob)
PLSDK_TEXT_CALL_1(getPrintDialogSettings, GetPrintDialogSettings)

PLSDK_EXPORT char* rendering(const char* first, const char* second, const char* third) {
    return TextCall(
        [&](CTavoController& c) { return c.Rendering(Arg(first), Arg(second), Arg(third)); });
}

PLSDK_TEXT_CALL_1(getShrinkImages, GetShrinkImages)
PLSDK_TEXT_CALL_1(createImage, CreateImage)
PLSDK_TEXT_CALL_1(saveSVG, SaveSVG)
PLSDK_TEXT_CALL_1(getSavedSVGList, GetSavedSVGList)
PLSDK_TEXT_CALL_1(loadSVG, LoadSVG)
PLSDK_TEXT_CALL_1(deleteSavedSVG, DeleteSavedSVG)
PLSDK_TEXT_CALL_1(imageProcessingExecNormal, ImageProcessingExecNormal)
PLSDK_TEXT_CALL_1(imageProcessingExecFinal, ImageProcessingExecFinal)
PLSDK_TEXT_CALL_1(setAutoImageFixParam, SetAutoImageFixParam)
PLSDK_TEXT_CALL_1(setAutoRedeyeRemovalParam, SetAutoRedeyeRemovalParam)
PLSDK_TEXT_CALL_1(setSepiaTransParam, SetSepiaTransParam)
PLSDK_TEXT_CALL_1(setArtFilterParam, SetArtFilterParam)

PLSDK_EXPORT int launchApplication(const char* unused, const char* request,
                                   const char* resultFilePath) {
    return IntCall([&](CTavoController& c) {
        return c.LaunchApplication(Arg(unused), Arg(request), Arg(resultFilePath));
    });
}

PLSDK_EXPORT int setPrintSettings(const char* request) {
    return IntCall([&](CTavoController& c) { return c.SetPrintSettings(Arg(request)); });
}

// Pairs with the malloc calls above, so memory goes back to the allocator it came from. A list is
// one block: it is released once through its table, and its texts are not freed separately. Null
// does nothing.
PLSDK_EXPORT void freeReturnValue(void* value) {
    std::free(value);
}

}  // extern "C"
