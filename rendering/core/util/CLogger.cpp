// The library's process-wide logger over spdlog: standard output and a daily file.
#include "util/CLogger.h"

#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "util/CFileUtil.h"
#include "util/Url.h"

namespace pelor::sdk::rendering::util {

// A const at namespace scope is local to its file by default; this declaration gives the
// definition below external linkage.
extern const char g_logExtension[];
const char g_logExtension[] = "log";

namespace {

// Gives the time with its UTC offset, the process id, the one-letter level and then the message.
// OutputLog builds the message as file, line and quoted text, so an entry is one comma-separated
// row.
constexpr const char* kPattern = "%Y-%m-%dT%H:%M:%S%z,%P,%L,%v";
// Create writes to this folder and Rotate cleans it, so both must use the same name.
constexpr const char* kLogFolder = "log";
constexpr std::size_t kMaxFiles = 7;
// Texts below the error level are formatted into this much stack, terminating NUL included.
constexpr std::size_t kTextBuffer = 1024;

// The daily file of a stem: "<stem>_YYYY-MM-DD.log", local date.
struct DailyFileNameCalculator {
    // tm_year counts from 1900 and tm_mon from 0, so January, 0, is written as "01". The zero
    // padding makes name order equal date order, which the sort in Rotate relies on. A change of
    // this form must be repeated in IsDailyFileName, or Rotate no longer finds the files.
    static spdlog::filename_t calc_filename(const spdlog::filename_t& stem, const tm& now) {
        return fmt::format("{}_{:04d}-{:02d}-{:02d}.{}", stem, now.tm_year + 1900, now.tm_mon + 1,
                           now.tm_mday, g_logExtension);
    }
};
using DailyFileSink = spdlog::sinks::daily_file_sink<std::mutex, DailyFileNameCalculator>;

// Whether the name is exactly "<stem>_YYYY-MM-DD.log", the form of our daily files; other files
// in the log folder are never counted, so they are never deleted.
bool IsDailyFileName(const std::string& name, const std::string& stem) {
    const std::string prefix = stem + "_";
    const std::string suffix = std::string(".") + g_logExtension;
    constexpr std::size_t kDateLength = 10;  // YYYY-MM-DD
    // For the stem "app" the length must be 4 + 10 + 4 = 18. The length is tested first, so the
    // subtraction and the indexes below stay within the name.
    if (name.size() != prefix.size() + kDateLength + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    for (std::size_t i = 0; i < kDateLength; ++i) {
        // isdigit is undefined for negative values, which a plain char can hold.
        const unsigned char c = static_cast<unsigned char>(name[prefix.size() + i]);
        // Positions 4 and 7 must be dashes and the others digits. The date itself is not checked,
        // so month 99 passes.
        if (i == 4 || i == 7 ? c != '-' : !std::isdigit(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

CLogger& CLogger::GetInstance() {
    // Built on the first call; the language makes that safe when several threads arrive together.
    static CLogger instance;
    return instance;
}

CLogger::CLogger() = default;

CLogger::~CLogger() {
    if (m_Channels.load() != 0) {
        DestroyImpl();
    }
}

// The caller gets its own reference, so a logger in use stays alive when Create or DestroyImpl
// takes it out of m_Logger.
std::shared_ptr<spdlog::logger> CLogger::Current() const {
    return m_Logger.load();
}

spdlog::level::level_enum CLogger::ConvertSpdLogLevel(int level) {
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
        default:
            // Given to set_level in Create, an unknown level silences the logger.
            return spdlog::level::off;
    }
}

bool CLogger::Create(const std::string& name, LOG_LEVEL level, int channels, const char* fileName) {
    // Create and Rotate exclude each other; log calls do not take this lock and rely on the atomic
    // members.
    std::lock_guard<std::mutex> lock(m_CreateMutex);
    // Stored before the checks, so a failed Create leaves channels set without a logger. Log then
    // answers false, whereas with channels 0 it answers true because logging is switched off.
    m_Channels.store(channels);
    // Whatever happens next, a logger of an earlier configuration no longer applies.
    m_Logger.store(nullptr);
    if (channels == 0) {
        return true;
    }
    // Bit 1 selects standard output and bit 2 the file, so 3 selects both. A value such as 4
    // selects neither and fails below.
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
            const std::string folder = Url::GetDirectory(kLogFolder);
            if (CFileUtil::CreateDirectory(folder) == -1) {
                // No logger is in place at this point, so the failure goes straight to standard
                // output.
                std::printf("CreateDirectory(%s) error", folder.c_str());
                std::fflush(stdout);
                return false;
            }
            // The extension stays empty because DailyFileNameCalculator adds the date and the
            // extension.
            const std::string stem = Url::GetFilePath(kLogFolder, fileName, "");
            // The two zeros are the hour and minute at which a new file begins: midnight.
            sinks.push_back(std::make_shared<DailyFileSink>(stem, 0, 0));
        }
        auto logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
        logger->set_pattern(kPattern);
        logger->set_level(ConvertSpdLogLevel(level));
        // Published last, so that no log call meets a logger without its pattern and level.
        m_Logger.store(std::move(logger));
        return true;
    } catch (const spdlog::spdlog_ex&) {
        return false;
    } catch (const CTavoException&) {
        return false;  // a log path the library refuses, already reported
    }
}

// Deletes the oldest daily files of one stem beyond kMaxFiles. It does nothing while logging is
// switched off or when the log folder's path is refused.
void CLogger::Rotate(const char* fileName) {
    std::lock_guard<std::mutex> lock(m_CreateMutex);
    if (m_Channels.load() == 0) {
        return;
    }
    const std::string stem = fileName != nullptr ? fileName : "";
    std::string folder;
    try {
        folder = Url::GetDirectory(kLogFolder);
    } catch (const CTavoException&) {
        return;
    }
    std::vector<std::string> names;
    CFileUtil::GetFileList(folder, "", names);
    // Descending order puts the newest date of a stem first.
    std::sort(names.begin(), names.end(), std::greater<>());
    std::size_t counted = 0;
    for (const auto& name : names) {
        if (!IsDailyFileName(name, stem)) {
            continue;
        }
        // Names of another form were skipped before this count and use up no place. With nine
        // matching files, 1 to 7 stay and 8 and 9 are deleted.
        if (++counted <= kMaxFiles) {
            continue;
        }
        // The name already carries its extension. A failed deletion is printed and the loop goes
        // on.
        if (!CFileUtil::DeleteFile(folder, name, "")) {
            std::printf("DeleteFile(%s) error\n", name.c_str());
            std::fflush(stdout);
        }
    }
}

// Both early returns come before the formatting, so a call that cannot be logged costs little.
// Errors are formatted at full length; other levels use a fixed buffer on the stack.
bool CLogger::Log(const char* file, int line, LOG_LEVEL level, const char* format, ...) {
    if (m_Channels.load() == 0) {
        return true;
    }
    if (!Current()) {
        return false;
    }
    va_list args;
    va_start(args, format);
    std::string text;
    if (level == LOG_LEVEL_ERROR) {
        va_list sizing;
        // An argument list can be walked just once, so the measuring pass works on a copy.
        va_copy(sizing, args);
        const int length = std::vsnprintf(nullptr, 0, format, sizing);
        va_end(sizing);
        if (length > 0) {
            // One more for the NUL that vsnprintf writes: a length of 5 needs 6, and the second
            // resize drops the NUL again. A length of 0 or less leaves the text empty.
            text.resize(static_cast<std::size_t>(length) + 1);
            std::vsnprintf(text.data(), text.size(), format, args);
            text.resize(static_cast<std::size_t>(length));
        }
        va_end(args);
        return OutputLog(file, line, level, text);
    }
    char buffer[kTextBuffer];
    buffer[0] = '\0';
    // Longer text is cut to 1023 characters.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return OutputLog(file, line, level, buffer);
}

bool CLogger::OutputLog(const char* file, int line, LOG_LEVEL level, const std::string& text) {
    if (m_Channels.load() == 0) {
        return true;
    }
    // Fetched again because Create may have replaced or removed the logger since the check in Log.
    // The local reference keeps it alive to the end of the call.
    const auto logger = Current();
    if (!logger) {
        return false;
    }
    if (level < LOG_LEVEL_TRACE || level > LOG_LEVEL_ERROR) {
        return false;
    }
    std::string message = file != nullptr ? file : "";
    message += ',';
    message += std::to_string(line);
    message += ",\"";
    message += text;
    message += '"';
    try {
        // Passed as a finished text: braces in it are not format fields.
        logger->log(ConvertSpdLogLevel(level), spdlog::string_view_t(message));
        // Flushed after each message, so that an entry does not wait in a buffer if the process
        // ends abruptly.
        logger->flush();
    } catch (...) {
        // The logging library reports its own write errors; a log call never raises.
    }
    return true;
}

// The finished text goes directly to OutputLog and not through the formatting overload, so percent
// signs in the exception's messages are not taken as format fields.
bool CLogger::Log(const char* file, int line, LOG_LEVEL level, const CTavoException& exception) {
    if (m_Channels.load() == 0) {
        return true;
    }
    if (!Current()) {
        return false;
    }
    // Holds 1024 characters and the NUL; snprintf cuts what is longer.
    char buffer[kTextBuffer + 1];
    const std::string result = exception.GetResultMessage();
    const std::string additional = exception.GetAdditionalMessage();
    if (!additional.empty()) {
        std::snprintf(buffer, sizeof buffer, "exception: %s(%d) %s", result.c_str(),
                      static_cast<int>(exception.GetMessageCode()), additional.c_str());
    } else {
        std::snprintf(buffer, sizeof buffer, "exception: %s(%d)", result.c_str(),
                      static_cast<int>(exception.GetMessageCode()));
    }
    return OutputLog(file, line, level, buffer);
}

// The library's logger is never registered with spdlog, and spdlog's registry is left alone:
// the host and the other library of the process may keep their own loggers there.
void CLogger::DestroyImpl() {
    // The channels stay as they are, so a later Log answers false. A call that already holds the
    // logger can still finish with it.
    m_Logger.store(nullptr);
}

}  // namespace pelor::sdk::rendering::util
