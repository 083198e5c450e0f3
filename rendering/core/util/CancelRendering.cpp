// The cancel flag file that stops the final render, the shrinking and the print run.
#include "util/CancelRendering.h"

#include <filesystem>
#include <mutex>

#include "config/CConfig.h"
#include "util/CTavoException.h"
#include "util/Url.h"

namespace pelor::sdk::rendering::util {

namespace {
std::mutex g_cancelPathMutex;
std::string g_cancelFlagFilePath;
}  // namespace

std::string CancelRendering::cancelRenderingFilePath() {
    std::lock_guard<std::mutex> lock(g_cancelPathMutex);
    if (!g_cancelFlagFilePath.empty()) return g_cancelFlagFilePath;
    std::string configured;
    CConfig::GetInstance().GetPrintImageRenderingValue("cancelRenderingFilePath", configured);
    if (configured.empty()) return "";
    try {
        g_cancelFlagFilePath = Url::GetDirectory(configured);
    } catch (const CTavoException&) {
        // A path that leaves the base folder names no flag.
        return "";
    }
    return g_cancelFlagFilePath;
}

bool CancelRendering::cancelRenderingCheck() {
    const std::string path = cancelRenderingFilePath();
    if (path.empty()) return false;
    // Only a file counts: a folder at that place (such as the base folder itself) is no flag.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace pelor::sdk::rendering::util
