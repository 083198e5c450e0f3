#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace pelor::sdk::rendering {

// The process-wide owner of the base folder under which every file of the library lives.
class CApplicationContext {
public:
    static CApplicationContext& GetInstance();

    // A non-empty path is taken unchanged; an empty one selects the working folder.
    void setApplicationBasePath(const std::string& basePath);
    // A copy, so that clean-up threads can read it while a start-up call sets it.
    std::string GetApplicationBasePath() const;
    // The process's working folder ending in "/", or empty text when it cannot be read.
    static std::string GetApplicationDirectory();

private:
    CApplicationContext() = default;
    ~CApplicationContext() = default;
    CApplicationContext(const CApplicationContext&) = delete;
    CApplicationContext& operator=(const CApplicationContext&) = delete;

    mutable std::mutex m_BasePathMutex;
    std::string m_BasePath;
    std::atomic<bool> m_Ready{false};  // set once the first folder clean-up pass has finished
};

}  // namespace pelor::sdk::rendering
