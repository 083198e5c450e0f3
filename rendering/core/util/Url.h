// The base folder and the paths formed under it.
#pragma once

#include <climits>
#include <cstddef>
#include <string>

namespace pelor::sdk::rendering::util {

// Holds the base folder (set by CApplicationContext) and forms paths under it. Every operation
// raises CTavoException with TAVOSDK_OPEN_FILE_ERROR, after logging, for a path of kMaxPath or more
// characters and for a path that would leave the base folder; nothing is ever cut.
class Url {
public:
    // Longest path, its terminating NUL included.
    static constexpr std::size_t kMaxPath = PATH_MAX;

    // The base folder, taken as it is; a copy, so that clean-up threads can read it while a
    // start-up call sets it.
    static void SetBasePath(const std::string& basePath);
    static std::string GetBasePath();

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
