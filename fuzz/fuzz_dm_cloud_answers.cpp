// Arbitrary JSON as the cloud-connect client's answers through the wrapper's service-list,
// folder-page and system-version steps, and arbitrary bytes through the HEIC size check that
// decides whether a downloaded photo is decoded.
//
// Input: one byte choosing the step, one byte of parameters, then the answer (JSON text, or
// the file's bytes for the size check).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "FuzzFolder.h"
#include "base/config/UBOConfig.h"
#include "cloud/CloudConnect.h"
#include "cloud/WrapperCall.h"
#include "core/json/JsonText.h"
#include "platform/ImageHeader.h"
#include "platform/OsVersion.h"

namespace {

using namespace pelor::ubodatamanager;
using Json = nlohmann::json;

void Check(bool condition) {
    if (!condition) std::abort();
}

void ServiceList(const cloud::SuccessValue& answer, const Json& parsed) {
    const Json list = CloudConnect::sharedInstance().serviceListFromAnswer(answer);
    Check(list.is_object() && list.contains("services") && list["services"].is_array());
    const bool hasServices =
        parsed.is_object() && parsed.contains("services") && parsed.at("services").is_array();
    Check(list["services"].size() <= (hasServices ? parsed.at("services").size() : 0));
    static const std::set<std::string> kKeys = {"sid", "name", "icon", "function", "path"};
    for (const Json& entry : list["services"]) {
        Check(entry.is_object());
        for (const auto& [key, value] : entry.items()) Check(kKeys.count(key) == 1);
        // No icon can be had: the content client is not set up.
        Check(!entry.contains("path"));
    }
    cloud::WrapperJsonText(list);
}

void FolderPage(const cloud::SuccessValue& answer, const Json& parsed, std::uint8_t parameters) {
    const std::string service = (parameters & 1) != 0 ? "photos" : "drive";
    const std::int64_t dataType = parameters >> 1;
    const Json page = CloudConnect::folderPageFromAnswer(service, dataType, answer);
    Check(page["children"].is_array() && page["paging"].is_object());
    Check(page["hasNextPage"].is_boolean());
    if (!page["children"].empty()) {
        Check(parsed.is_object() && parsed.contains("children") &&
              parsed.at("children").is_array());
        Check(page["children"].size() <= parsed.at("children").size());
    }
    if (page["hasNextPage"] == true) Check(page["paging"].contains("nextToken"));
    if (!parsed.is_object() || !parsed.contains("hasChildren")) {
        Check(page["children"].empty() && page["hasNextPage"] == false);
    }
    cloud::WrapperJsonText(page);
}

void SystemVersion(const std::string& text, std::uint8_t parameters) {
    platform::SetOsVersionOverride(
        platform::OperatingSystemVersion{parameters / 20, parameters % 20, 0});
    const Json service = {{"customData", text}};
    const bool supported = CloudConnect::isSupportedService(service);
    // No piece naming a version: always supported.
    if (text.find('m') == std::string::npos) Check(supported);
    platform::SetOsVersionOverride(std::nullopt);
}

void HeicSize(const std::uint8_t* data, std::size_t size) {
    const platform::PixelSize header = platform::ImageHeaderSize(data, size);
    Check(header.width >= 0 && header.height >= 0);
    if (CloudConnect::heicWithinBudget(header)) {
        Check(static_cast<std::uint64_t>(header.width) *
                  static_cast<std::uint64_t>(header.height) <=
              100000000u);
    }
}

}  // namespace

// The system test of each service writes two console lines: libFuzzer is told to drop the
// target's standard error (its own reports and the sanitizers' still reach the terminal).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::string flag = "-close_fd_mask=2";
    static char** extended = nullptr;
    extended = static_cast<char**>(std::calloc(static_cast<std::size_t>(*argc) + 2, sizeof(char*)));
    if (extended == nullptr) return 0;
    std::memcpy(extended, *argv, static_cast<std::size_t>(*argc) * sizeof(char*));
    extended[(*argc)++] = flag.data();
    *argv = extended;
    setenv("TMPDIR", fuzz::MakeScratchFolder("fuzz_dm_cloud_answers").c_str(), 1);
    UBOConfig::sharedInstance().initialize(Json{{"serviceIdGooglePhotos", "photos"}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t step = data[0] % 4;
    const std::uint8_t parameters = data[1];
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    if (step == 3) {
        HeicSize(data + 2, size - 2);
        return 0;
    }
    if (step == 2) {
        SystemVersion(rest, parameters);
        return 0;
    }
    Json parsed;
    const cloud::SuccessValue answer =
        json::ParseJsonText(rest, parsed) ? cloud::SuccessValue(parsed) : cloud::SuccessValue(rest);
    if (step == 0) {
        ServiceList(answer, parsed);
    } else {
        FolderPage(answer, parsed, parameters);
    }
    return 0;
}
