// The exported C log functions through which the data store, the locale and the online
// clients write: lines carry an empty source file and line 0.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "UBODataManager.h"
#include "base/log/CLogger.h"

namespace {

using pelor::ubodatamanager::CLogger;

// Turns C calls into entries of the process-wide logger. The plain-text functions hand their
// string straight to Write, while the printf-style ones collect their arguments in a va_list, let
// FormatAndWrite expand them and then take the same route. Write passes the text as an argument of
// "%s", so a percent sign in it is not expanded a second time, and it swallows exceptions so that
// none crosses the C boundary.
void Write(CLogger::LOG_LEVEL level, const char* text) {
    try {
        CLogger::GetInstance().Log("", 0, level, "%s", text != nullptr ? text : "");
    } catch (...) {
        // Logging never fails its caller.
    }
}

void FormatAndWrite(CLogger::LOG_LEVEL level, const char* format, va_list args) {
    if (format == nullptr) {
        return;
    }
    try {
        // The sizing pass uses up the list it reads, so it runs on a copy and leaves args intact
        // for the second pass.
        va_list sizing;
        va_copy(sizing, args);
        const int length = std::vsnprintf(nullptr, 0, format, sizing);
        va_end(sizing);
        if (length < 0) {
            return;
        }
        // One byte is added for the NUL that vsnprintf writes: "id=%d" with 42 has length 5, needs
        // a buffer of 6 and is cut back to 5.
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(length));
        Write(level, text.c_str());
    } catch (...) {
    }
}

}  // namespace

extern "C" {

UBO_EXPORT void log_debug(const char* text) {
    Write(CLogger::LOG_LEVEL_DEBUG, text);
}

UBO_EXPORT void log_info(const char* text) {
    Write(CLogger::LOG_LEVEL_INFO, text);
}

UBO_EXPORT void log_error(const char* text) {
    Write(CLogger::LOG_LEVEL_ERROR, text);
}

UBO_EXPORT void LogD(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatAndWrite(CLogger::LOG_LEVEL_DEBUG, format, args);
    va_end(args);
}

UBO_EXPORT void LogI(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatAndWrite(CLogger::LOG_LEVEL_INFO, format, args);
    va_end(args);
}

UBO_EXPORT void LogE(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatAndWrite(CLogger::LOG_LEVEL_ERROR, format, args);
    va_end(args);
}

}  // extern "C"
