// Stand-in until the logger lands: writes nothing.
#include "util/CLogger.h"

namespace pelor::sdk::rendering::util {

CLogger& CLogger::GetInstance() {
    static CLogger instance;
    return instance;
}
CLogger::~CLogger() = default;
bool CLogger::Create(const std::string&, LOG_LEVEL, int, const char*) { return true; }
void CLogger::Rotate(const char*) {}
// Ignores the format and the variable arguments but reports success, so callers carry on as if the
// line had been written.
bool CLogger::Log(const char*, int, LOG_LEVEL, const char*, ...) { return true; }
bool CLogger::OutputLog(const char*, int, LOG_LEVEL, const std::string&) { return true; }
bool CLogger::Log(const char*, int, LOG_LEVEL, const CTavoException&) { return true; }
void CLogger::DestroyImpl() {}
// Always null here, so a caller has to test the pointer before using it.
std::shared_ptr<spdlog::logger> CLogger::Current() const { return nullptr; }
spdlog::level::level_enum CLogger::ConvertSpdLogLevel(int) { return spdlog::level::off; }

}  // namespace pelor::sdk::rendering::util
