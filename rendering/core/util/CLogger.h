// The library's process-wide logger over spdlog: standard output and a daily file.
#pragma once

#include <spdlog/spdlog.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "util/CTavoException.h"

namespace pelor::sdk::rendering::util {

// The library's process-wide logger over spdlog: standard output and/or a daily file in the
// folder "log" under the base folder. Lines read
// "<time with zone>,<pid>,<level letter>,<file>,<line>,\"<text>\"".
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

    bool Create(const std::string& name, LOG_LEVEL level, int channels, const char* fileName);
    void Rotate(const char* fileName);
    bool Log(const char* file, int line, LOG_LEVEL level, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    bool OutputLog(const char* file, int line, LOG_LEVEL level, const std::string& text);
    bool Log(const char* file, int line, LOG_LEVEL level, const CTavoException& exception);
    void DestroyImpl();

    static spdlog::level::level_enum ConvertSpdLogLevel(int level);

private:
    CLogger();
    ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    std::shared_ptr<spdlog::logger> Current() const;

    // Published whole: a concurrent Log sees either no logger or a complete one.
    std::atomic<std::shared_ptr<spdlog::logger>> m_Logger;
    std::atomic<int> m_Channels{0};
    std::mutex m_CreateMutex;  // serialises Create and Rotate
};

}  // namespace pelor::sdk::rendering::util

// Logs with the caller's source file name and line.
#define TAVO_LOG(level, ...)                                   \
    ::pelor::sdk::rendering::util::CLogger::GetInstance().Log( \
        __FILE_NAME__, __LINE__, ::pelor::sdk::rendering::util::CLogger::level, __VA_ARGS__)
