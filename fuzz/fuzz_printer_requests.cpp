// Arbitrary texts as requests of the printer, settings and job calls of the controller, over
// the placeholder printer. An input is
//   byte 0   the call (taken modulo the number of calls)
//   byte 1   bits 0-1: what the print panel answers (cancelled, accepted, another text, not
//            JSON); bit 2: whether the print run accepts pages
//   the rest the request; "$PAGE" in it stands for an existing page file.
// A call may refuse its request with the library's exception (the C shell answers it); nothing
// else may escape, crash or trip a sanitizer, and every reply must be JSON with "result".
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "CTavoController.h"
#include "util/CTavoException.h"
#include "wrapper/print/PLPrinter.h"

using pelor::sdk::rendering::CTavoController;
using pelor::sdk::rendering::OCWrapper::IPLPrintPath;
using pelor::sdk::rendering::OCWrapper::PLPrinter;
using pelor::sdk::rendering::OCWrapper::PLPushedSettings;

namespace {

std::string g_Page;
uint8_t g_Mode = 0;

// A print path that answers at once as the mode byte says.
class ImmediatePrintPath : public IPLPrintPath {
public:
    std::string GetPrintDialogSettings(uint32_t, const PLPushedSettings& s) override {
        switch (g_Mode & 3) {
            case 0:
                return "{\n  \"result\": \"cancel\"\n}";
            case 1:
                return nlohmann::json{{"paperWidth", 595.2},
                                      {"firstPageIndex", 0},
                                      {"lastPageIndex", s.totalPage - 1},
                                      {"isOutOfRange", false}}
                    .dump(2);
            case 2:
                return "{\"result\":\"" + s.printingText + "\"}";
            default:
                return s.cancelText;
        }
    }
    bool ExecutePrint(const std::string& path, const std::string&, bool, bool,
                      const PLPushedSettings&) override {
        return !path.empty() && (g_Mode & 4) != 0;
    }
};

// The library's own replies are JSON objects with "result"; a dialog the panel did not cancel
// answers the panel's text as it is.
void ExpectReply(const std::string& reply, bool panelText = false) {
    if (panelText) return;
    const auto parsed = nlohmann::json::parse(reply, nullptr, false);
    if (parsed.is_discarded() || !parsed.contains("result")) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/fuzz-printer-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    const std::string folder = pattern;
    g_Page = folder + "/page.jpg";
    FILE* file = std::fopen(g_Page.c_str(), "wb");
    if (file == nullptr) abort();
    std::fputs("x", file);
    std::fclose(file);
    const std::string config =
        nlohmann::json{{"basePath", folder + "/base"}, {"tavoLogger", {{"logChannels", 0}}}}.dump();
    CTavoController& controller = CTavoController::GetInstance();
    if (!controller.InitSdk(config)) abort();
    controller.StartDiscovery("{\"time\":0}");
    PLPrinter::GetInstance().SetPrintPath(std::make_unique<ImmediatePrintPath>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::string request(reinterpret_cast<const char*>(data) + 2, size - 2);
    for (size_t at = request.find("$PAGE"); at != std::string::npos;
         at = request.find("$PAGE", at + g_Page.size()))
        request.replace(at, 5, g_Page);
    g_Mode = data[1];

    CTavoController& c = CTavoController::GetInstance();
    using Call = std::string (CTavoController::*)(const std::string&);
    static const Call calls[] = {
        &CTavoController::GetCapability,          &CTavoController::SetCurrentImgSettings,
        &CTavoController::GetCurrentImgSettings,  &CTavoController::SetCurrentDocSettings,
        &CTavoController::GetCurrentDocSettings,  &CTavoController::CreateImgJob,
        &CTavoController::CreateDocJob,           &CTavoController::ExecutePrint,
        &CTavoController::GetPrintDialogSettings, &CTavoController::GetPrinterName,
        &CTavoController::GetIpAddress,           &CTavoController::SetPrinterName,
    };
    constexpr size_t kCalls = sizeof(calls) / sizeof(calls[0]);
    try {
        const size_t which = data[0] % (kCalls + 2);
        if (which == kCalls) {
            c.SetPrintSettings(request);
        } else if (which == kCalls + 1) {
            for (const auto& text : c.StartDiscovery(request)) ExpectReply(text);
        } else {
            const Call call = calls[which];
            const std::string reply = (c.*call)(request);
            ExpectReply(reply,
                        call == &CTavoController::GetPrintDialogSettings && (g_Mode & 3) != 0);
        }
    } catch (const pelor::sdk::rendering::util::CTavoException&) {
        // A request that is not JSON text: the C shell answers it.
    }
    return 0;
}
