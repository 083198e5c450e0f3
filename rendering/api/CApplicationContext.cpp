// The process-wide owner of the base folder: initSdk's set-up and termSDK's tear-down.
#include "CApplicationContext.h"

#include <unistd.h>

#include <climits>

#include "util/Url.h"

namespace pelor::sdk::rendering {

CApplicationContext& CApplicationContext::GetInstance() {
    // Never destroyed: a detached clean-up pass may still be running while the process exits.
    static CApplicationContext* const instance = new CApplicationContext();
    return *instance;
}

void CApplicationContext::setApplicationBasePath(const std::string& basePath) {
    util::Url::SetBasePath(basePath.empty() ? GetApplicationDirectory() : basePath);
}

std::string CApplicationContext::GetApplicationBasePath() const {
    return util::Url::GetBasePath();
}

std::string CApplicationContext::GetApplicationDirectory() {
    char buffer[PATH_MAX] = {};
    if (getcwd(buffer, sizeof buffer) == nullptr) {
        return std::string();
    }
    std::string directory(buffer);
    if (directory.empty() || directory.back() != '/') {
        directory += '/';
    }
    return directory;
}

}  // namespace pelor::sdk::rendering
