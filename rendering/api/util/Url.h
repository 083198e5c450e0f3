#pragma once

#include <climits>
#include <cstddef>
#include <string>

namespace pelor::sdk::rendering::util {

// Forms paths under the base folder of CApplicationContext. Every operation raises
// CTavoException with TAVOSDK_OPEN_FILE_ERROR, after logging, for a path of kMaxPath or more
// characters and for a path that would leave the base folder; nothing is ever cut.
class Url {
public:
    // Longest path, its terminating NUL included.
    static constexpr std::size_t kMaxPath = PATH_MAX;

    // The path itself when it lies inside the base folder (compared by whole components after
    // collapsing ".", ".." and doubled "/"), otherwise base + "/" + path, refused when the
    // path climbs out of the base folder with "..". An empty base path takes every path as it is.
    static std::string GetDirectory(const std::string& relativePath);
    // GetDirectory(folder) + "/" + name + extension; a name that climbs out of its folder is
    // refused.
    static std::string GetFilePath(const std::string& folder, const std::string& name,
                                   const std::string& extension);
    // folder + "/" + name, without the base folder.
    static std::string CombinePath(const std::string& folder, const std::string& name);
    // folder + "/" + name + extension, without the base folder.
    static std::string CombinePathAddExtension(const std::string& folder, const std::string& name,
                                               const std::string& extension);
};

}  // namespace pelor::sdk::rendering::util
