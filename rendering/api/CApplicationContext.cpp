#include "CApplicationContext.h"

#include <unistd.h>

#include <climits>

namespace pelor::sdk::rendering {

CApplicationContext& CApplicationContext::GetInstance() {
    // Never destroyed: a detached clean-up pass may still be running while the process exits.
    static CApplicationContext* const instance = new CApplicationContext();
    return *instance;
}

void CApplicationContext::setApplicationBasePath(const std::string& basePath) {
    std::string path = basePath.empty() ? GetApplicationDirectory() : basePath;
    std::lock_guard<std::mutex> lock(m_BasePathMutex);
    m_BasePath = std::move(path);
}

std::string CApplicationContext::GetApplicationBasePath() const {
    std::lock_guard<std::mutex> lock(m_BasePathMutex);
    return m_BasePath;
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
