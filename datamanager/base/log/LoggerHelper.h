// The logger's default file system over CFileUtil; one per process.
#pragma once

#include "base/log/CLoggerHelper.h"

namespace pelor::ubodatamanager::util {

// The logger's file system over CFileUtil; one per process.
class LoggerHelper : public CLoggerHelper {
public:
    static LoggerHelper& GetInstance();

    // Creates the folder with its missing parents; true when a folder stands there afterwards.
    bool CreateDirectory(const std::string& path) override;
    std::string CombinePath(const std::string& first, const std::string& second) override;
    bool GetFileList(const std::string& folder, std::vector<std::string>& list) override;
    bool DeleteFile(const std::string& path) override;

private:
    LoggerHelper() = default;
};

}  // namespace pelor::ubodatamanager::util
