// The platform's file and folder operations under CFileUtil.
#include "util/PLFileUtil.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace pelor::sdk::rendering::OCWrapper {

namespace {

// Creates, tests, copies, lists and deletes files and folders with the error_code forms of
// std::filesystem, so that a file system failure comes back as false. Copying takes two steps:
// CopyItem refuses an existing destination with file_exists, and only on that answer does CopyFile
// remove the destination and try again.
bool CopyItem(const fs::path& source, const fs::path& destination, std::error_code& ec) {
    ec.clear();
    if (fs::is_directory(source, ec)) {
        // A folder is copied under its new name, never merged into an existing one.
        if (fs::exists(destination, ec)) {
            ec = std::make_error_code(std::errc::file_exists);
            return false;
        }
        // Without the recursive option only the files directly in the folder would be copied, not
        // its sub-folders.
        fs::copy(source, destination, fs::copy_options::recursive, ec);
    } else if (!ec) {
        // With no option set, an existing destination is an error, file_exists, which CopyFile
        // relies on to decide about replacing.
        fs::copy_file(source, destination, fs::copy_options::none, ec);
    }
    return !ec;
}

}  // namespace

bool PLFileUtil::CreateDirectory(const std::string& path) {
    std::error_code ec;
    if (fs::exists(path, ec)) {
        return true;
    }
    fs::create_directories(path, ec);
    // The path is looked at again because create_directories also returns false when another
    // thread made the folder in the meantime.
    return fs::exists(path, ec);
}

bool PLFileUtil::FileExistsAtPath(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool PLFileUtil::CopyFile(const std::string& source, const std::string& destination) {
    std::error_code ec;
    // Replacing the destination first would destroy the source when both name the same item.
    if (fs::equivalent(source, destination, ec)) {
        return false;
    }
    if (CopyItem(source, destination, ec)) {
        return true;
    }
    // Any other failure, such as an unreadable source, ends here with the destination still in
    // place.
    if (ec != std::errc::file_exists) {
        return false;
    }
    fs::remove_all(destination, ec);
    if (ec) {
        return false;
    }
    return CopyItem(source, destination, ec);
}

bool PLFileUtil::EnumeratorAtPath(const std::string& folder, const std::string& extension,
                                  bool folders, std::vector<std::string>& list) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return false;
    }
    // Names are gathered aside so that a failure halfway leaves the caller's list as it was.
    std::vector<std::string> found;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            return false;
        }
        const std::string name = it->path().filename().string();
        // A separate error code keeps one entry whose type cannot be read from ending the listing;
        // such an entry counts as a non-folder.
        std::error_code typeError;
        const bool isFolder = fs::is_directory(it->path(), typeError);
        if (folders) {
            if (isFolder) {
                found.push_back(name);
            }
            continue;
        }
        if (isFolder) {
            continue;
        }
        if (!extension.empty()) {
            const auto dot = name.rfind('.');
            // The extension is given without its dot and compared case-sensitively: "a.tar.gz"
            // matches "gz" but neither "tar.gz" nor "GZ".
            if (dot == std::string::npos ||
                name.compare(dot + 1, std::string::npos, extension) != 0) {
                continue;
            }
        }
        found.push_back(name);
    }
    // A failing increment turns the iterator into the end iterator, which ends the loop, so the
    // error has to be picked up here.
    if (ec) {
        return false;
    }
    list.insert(list.end(), found.begin(), found.end());
    return true;
}

bool PLFileUtil::DeleteFile(const std::string& path) {
    std::error_code ec;
    const auto removed = fs::remove_all(path, ec);
    return !ec && removed != 0 && removed != static_cast<std::uintmax_t>(-1);
}

}  // namespace pelor::sdk::rendering::OCWrapper
