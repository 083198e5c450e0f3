// The file-system operations the logger needs, as an interface tests can replace.
#pragma once

#include <string>
#include <vector>

namespace pelor::ubodatamanager {

// The file-system operations the logger needs, so that tests can replace them.
class CLoggerHelper {
public:
    virtual ~CLoggerHelper() = default;
    virtual bool CreateDirectory(const std::string& path) = 0;
    virtual std::string CombinePath(const std::string& first, const std::string& second) = 0;
    virtual bool GetFileList(const std::string& folder, std::vector<std::string>& list) = 0;
    virtual bool DeleteFile(const std::string& path) = 0;
};

}  // namespace pelor::ubodatamanager
