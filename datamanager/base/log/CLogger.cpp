// The data manager's logger over spdlog: console and rotating log file, levels and channels.
#include "base/log/CLogger.h"

#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <vector>

namespace pelor::ubodatamanager {

// A const at namespace scope is local to its file by default; this declaration gives the
// definition below external linkage.
extern const char g_logExtension[];
const char g_logExtension[] = "log";

namespace {

// %P is the process id, %L the one-letter level, and %v the file, line and quoted text joined by
// OutputLog.
constexpr const char* kPattern = "%Y-%m-%dT%H:%M:%S%z,%P,%L,%v";
constexpr const char* kLogFolder = "logs";
constexpr std::size_t kKeptFiles = 7;
// Texts below the error level are formatted into this much stack, terminating NUL included.
constexpr std::size_t kTextBuffer = 1024;

// The daily file of a base path: "<base>_YYYY-MM-DD.log", local date.
struct DailyFileName {
    static spdlog::filename_t calc_filename(const spdlog::filename_t& base, const tm& now) {
        // tm_year counts from 1900 and tm_mon from 0, hence the additions. The zero padding makes
        // the order of names the order of dates, which Rotate relies on.
        return fmt::format("{}_{:04d}-{:02d}-{:02d}.{}", base, now.tm_year + 1900, now.tm_mon + 1,
                           now.tm_mday, g_logExtension);
    }
};
using DailyFileSink = spdlog::sinks::daily_file_sink<std::mutex, DailyFileName>;

// Whether name is exactly "<fileName>_YYYY-MM-DD.log". The online clients keep their own files
// in the same folder; only our daily files may be counted and deleted.
bool IsDailyFile(const std::string& name, const std::string& fileName) {
    const std::string prefix = fileName + "_";
    const std::string suffix = std::string(".") + g_logExtension;
    constexpr std::size_t kDate = 10;  // YYYY-MM-DD
    // The length is compared first, so the positions used below lie inside the name: for "app" it
    // must be 4 + 10 + 4 = 18.
    if (name.size() != prefix.size() + kDate + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    for (std::size_t i = 0; i < kDate; ++i) {
        const auto c = static_cast<unsigned char>(name[prefix.size() + i]);
        // Positions 4 and 7 hold the hyphens, the others digits; whether the date exists is not
        // checked.
        if (i == 4 || i == 7 ? c != '-' : !std::isdigit(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

CLogger& CLogger::GetInstance() {
    static CLogger instance;
    return instance;
}

CLogger::~CLogger() {
    DestroyImpl();
}

int CLogger::ConvertSpdLogLevel(int level) {
    switch (level) {
        case LOG_LEVEL_TRACE:
            return spdlog::level::trace;
        case LOG_LEVEL_DEBUG:
            return spdlog::level::debug;
        case LOG_LEVEL_INFO:
            return spdlog::level::info;
        case LOG_LEVEL_WARNING:
            return spdlog::level::warn;
        case LOG_LEVEL_ERROR:
            return spdlog::level::err;
        // Any other value, such as an unset level of a configuration, silences the logger instead
        // of failing.
        default:
            return spdlog::level::off;
    }
}

// Comes before a Create with file output, which fails without a helper. The helper is kept as a
// plain pointer and used by Create and Rotate, so it must outlive those calls.
void CLogger::Initialize(const std::string& root, CLoggerHelper* fileSystem) {
    std::lock_guard<std::mutex> lock(m_SetUpMutex);
    m_FileSystem = fileSystem;
    m_Folder = fileSystem != nullptr ? fileSystem->CombinePath(root, kLogFolder) : "";
}

bool CLogger::Create(const std::string& name, LOG_LEVEL level, int channels, const char* fileName) {
    std::lock_guard<std::mutex> lock(m_SetUpMutex);
    // Stored even if the set-up fails below: Log then answers false for a logger that is wanted
    // but missing, and true when logging is switched off with 0.
    m_Channels.store(channels);
    // A logger of an earlier configuration no longer applies, whatever happens next.
    m_Logger.store(nullptr);
    if (channels == 0) {
        return true;
    }
    // Bit 1 selects the console and bit 2 the file, so 3 means both; 4 alone selects neither and
    // is refused below.
    const bool toStdout = (channels & 1) != 0;
    const bool toFile = (channels & 2) != 0;
    if (name.empty() || (!toStdout && !toFile) ||
        (toFile && (fileName == nullptr || *fileName == '\0'))) {
        return false;
    }
    try {
        std::vector<spdlog::sink_ptr> sinks;
        if (toStdout) {
            sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
        }
        if (toFile) {
            if (m_FileSystem == nullptr || !m_FileSystem->CreateDirectory(m_Folder)) {
                return false;
            }
            const std::string path = m_FileSystem->CombinePath(m_Folder, fileName);
            // The two zeros are hour and minute: a new file starts at local midnight. The sink
            // deletes no old files by default; Rotate does that.
            sinks.push_back(std::make_shared<DailyFileSink>(path, 0, 0));
        }
        auto logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
        logger->set_pattern(kPattern);
        logger->set_level(static_cast<spdlog::level::level_enum>(ConvertSpdLogLevel(level)));
        // Published last, so a thread that logs meanwhile finds no logger or a fully configured
        // one.
        m_Logger.store(std::move(logger));
        return true;
    } catch (const spdlog::spdlog_ex&) {
        return false;
    }
}

void CLogger::Rotate(const char* fileName) {
    std::lock_guard<std::mutex> lock(m_SetUpMutex);
    if (m_Channels.load() == 0 || m_FileSystem == nullptr) {
        return;
    }
    const std::string base = fileName != nullptr ? fileName : "";
    std::vector<std::string> names;
    m_FileSystem->GetFileList(m_Folder, names);
    // Descending order puts the newest date first among names with the same prefix: of ten daily
    // files the first seven stay and the last three are deleted.
    std::sort(names.begin(), names.end(), std::greater<>());
    std::size_t counted = 0;
    for (const std::string& name : names) {
        if (!IsDailyFile(name, base)) {
            continue;
        }
        if (counted >= kKeptFiles) {
            m_FileSystem->DeleteFile(m_FileSystem->CombinePath(m_Folder, name));
        }
        ++counted;
    }
}

bool CLogger::Log(const char* file, int line, LOG_LEVEL level, const char* format, ...) {
    if (m_Channels.load() == 0) {
        return true;
    }
    if (!m_Logger.load()) {
        return false;
    }
    va_list args;
    va_start(args, format);
    if (level == LOG_LEVEL_ERROR) {
        // Error texts are written whole: measured first, then formatted once more.
        va_list sizing;
        // Measuring uses up an argument list, so it runs on a copy and args stays fresh for the
        // real formatting.
        va_copy(sizing, args);
        const int length = std::vsnprintf(nullptr, 0, format, sizing);
        va_end(sizing);
        std::string text;
        if (length > 0) {
            // vsnprintf also writes a terminating NUL; the extra byte holds it and is cut off
            // again afterwards.
            text.resize(static_cast<std::size_t>(length) + 1);
            std::vsnprintf(text.data(), text.size(), format, args);
            text.resize(static_cast<std::size_t>(length));
        }
        va_end(args);
        return OutputLog(file, line, level, text.c_str());
    }
    char buffer[kTextBuffer];
    buffer[0] = '\0';
    // A longer text is cut to 1023 characters, which is no error; only a negative result empties
    // the buffer.
    if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0) {
        buffer[0] = '\0';
    }
    va_end(args);
    return OutputLog(file, line, level, buffer);
}

bool CLogger::OutputLog(const char* file, int line, LOG_LEVEL level, const char* text) {
    if (m_Channels.load() == 0) {
        return true;
    }
    // The local copy keeps the logger alive to the end of the call even if Create replaces it
    // meanwhile. It is tested again because it may have gone since the check in Log.
    const std::shared_ptr<spdlog::logger> logger = m_Logger.load();
    if (!logger) {
        return false;
    }
    // Keeps the cast below in range. The log levels must follow spdlog's order one higher, trace
    // being 0 there, so that level - 1 agrees with ConvertSpdLogLevel.
    if (level < LOG_LEVEL_TRACE || level > LOG_LEVEL_ERROR) {
        return false;
    }
    // Gives, for example, store.cpp,12,"ready" as the message part of the line.
    std::string built = file != nullptr ? file : "";
    built += ',';
    built += std::to_string(line);
    built += ",\"";
    built += text != nullptr ? text : "";
    built += '"';
    // Written as a plain message: the text is never taken as a format.
    logger->log(static_cast<spdlog::level::level_enum>(level - 1), spdlog::string_view_t(built));
    // Flushed per message, so a line does not wait in a buffer. The answer is true even when the
    // logger's level filtered the message out.
    logger->flush();
    return true;
}

void CLogger::DestroyImpl() {
    // With channels at 0 there is nothing to release, as Create has already dropped the logger.
    if (m_Channels.load() != 0) {
        m_Logger.store(nullptr);
    }
}

}  // namespace pelor::ubodatamanager
