// The data manager's process-wide logger over spdlog.
#pragma once

#include <spdlog/logger.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "base/log/CLoggerHelper.h"

namespace pelor::ubodatamanager {

// The data manager's process-wide logger over spdlog: standard output (channel bit 0) and/or a
// daily file "<fileName>_YYYY-MM-DD.log" in the folder "logs" under the data folder (bit 1).
// Lines read "<local time with zone>,<pid>,<level letter>,<file>,<line>,\"<text>\"".
class CLogger {
public:
    enum LOG_LEVEL : int {
        LOG_LEVEL_TRACE = 1,
        LOG_LEVEL_DEBUG = 2,
        LOG_LEVEL_INFO = 3,
        LOG_LEVEL_WARNING = 4,
        LOG_LEVEL_ERROR = 5,
    };

    static CLogger& GetInstance();

    // Stores the file system and sets the log folder to root/"logs"; touches no file.
    void Initialize(const std::string& root, CLoggerHelper* fileSystem);
    bool Create(const std::string& name, LOG_LEVEL level, int channels, const char* fileName);
    // Deletes all but the 7 newest daily files of fileName; other files are never touched.
    void Rotate(const char* fileName);
    bool Log(const char* file, int line, LOG_LEVEL level, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    bool OutputLog(const char* file, int line, LOG_LEVEL level, const char* text);
    // Releases this library's logger. spdlog's registry is left alone: it is shared with the
    // host and every other library in the process.
    void DestroyImpl();

    static int ConvertSpdLogLevel(int level);

private:
    CLogger() = default;
    ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    // Published whole, so that a concurrent Log sees either no logger or a complete one.
    std::atomic<std::shared_ptr<spdlog::logger>> m_Logger;
    std::atomic<int> m_Channels{0};
    std::string m_Folder;
    CLoggerHelper* m_FileSystem = nullptr;
    std::mutex m_SetUpMutex;  // serialises Initialize, Create and Rotate
};

}  // namespace pelor::ubodatamanager

// Logs with the caller's source file name and line.
#define UBO_LOG(level, ...)                              \
    ::pelor::ubodatamanager::CLogger::GetInstance().Log( \
        __FILE_NAME__, __LINE__, ::pelor::ubodatamanager::CLogger::level, __VA_ARGS__)
