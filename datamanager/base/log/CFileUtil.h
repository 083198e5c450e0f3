// Static file helpers of the data manager's logger.
#pragma once

#include <string>
#include <vector>

namespace pelor::ubodatamanager::util {

// Static file helpers of the data manager's logger.
class CFileUtil {
public:
    // Whether an entry (file, folder or link) stands at path.
    static bool FileExists(const std::string& path);
    // Creates that one folder (mode 0777 before the umask) when nothing stands at path and
    // answers the path; the empty text when something exists there or creation fails.
    static std::string CreateDirectory(const std::string& path);
    // first + second joined by one "/", then "//" replaced by "/" in one pass from the left.
    static std::string Combine(const std::string& first, const std::string& second);
    static std::string GetCurrentDirectory();
    // Appends the names of the folder's entries, "." and ".." left out.
    static void GetFileList(std::vector<std::string>& list, const std::string& folder);
    // Removes the entries of a folder one level deep (a sub-folder only when empty), then the
    // folder; a plain file or a symbolic link is removed itself, never what a link points to.
    static void RemoveFile(const std::string& path);
};

}  // namespace pelor::ubodatamanager::util
