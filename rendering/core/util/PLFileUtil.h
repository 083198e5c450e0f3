// The platform's file and folder operations under CFileUtil.
#pragma once

#include <string>
#include <vector>

namespace pelor::sdk::rendering::OCWrapper {

// The platform's file operations under the folder and file calls of CFileUtil. Holds no state;
// callers make one for the duration of a call. Failures are reported only through the result.
class PLFileUtil {
public:
    // Creates the folder with its missing parents unless something exists at the path; true when
    // the path exists afterwards.
    bool CreateDirectory(const std::string& path);
    // Whether a file or folder exists at the path (symbolic links are followed).
    bool FileExistsAtPath(const std::string& path);
    // Copies the item (a folder with its content); an existing destination is replaced.
    bool CopyFile(const std::string& source, const std::string& destination);
    // Appends the names (without the folder) of the items directly in the folder, unsorted: the
    // sub-folders when folders is set, otherwise the non-folders whose extension (the text after
    // the last ".") equals the given one, or all of them for an empty extension. False, with the
    // list unchanged, when the folder cannot be listed.
    bool EnumeratorAtPath(const std::string& folder, const std::string& extension, bool folders,
                          std::vector<std::string>& list);
    // Removes the file, or the folder with its content; false when nothing was there.
    bool DeleteFile(const std::string& path);
};

}  // namespace pelor::sdk::rendering::OCWrapper
