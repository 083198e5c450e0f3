// The logger's file system over CFileUtil.
#include "base/log/LoggerHelper.h"

#include <sys/stat.h>

#include "base/log/CFileUtil.h"

namespace pelor::ubodatamanager::util {

LoggerHelper& LoggerHelper::GetInstance() {
    static LoggerHelper instance;
    return instance;
}

bool LoggerHelper::CreateDirectory(const std::string& path) {
    // Parents first: on the first start not even the data folder exists yet.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        CFileUtil::CreateDirectory(path.substr(0, slash));
    }
    CFileUtil::CreateDirectory(path);
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string LoggerHelper::CombinePath(const std::string& first, const std::string& second) {
    return CFileUtil::Combine(first, second);
}

bool LoggerHelper::GetFileList(const std::string& folder, std::vector<std::string>& list) {
    CFileUtil::GetFileList(list, folder);
    return true;
}

bool LoggerHelper::DeleteFile(const std::string& path) {
    CFileUtil::RemoveFile(path);
    return true;
}

}  // namespace pelor::ubodatamanager::util
