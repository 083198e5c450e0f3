// The logger's file helpers: folders made, entries listed and removed without following links.
#include "base/log/CFileUtil.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace pelor::ubodatamanager::util {

namespace {

// Removes one entry without following a link: folders with rmdir, everything else with unlink.
void RemoveEntry(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

}  // namespace

bool CFileUtil::FileExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

std::string CFileUtil::CreateDirectory(const std::string& path) {
    if (FileExists(path) || mkdir(path.c_str(), 0777) != 0) {
        return "";
    }
    return path;
}

std::string CFileUtil::Combine(const std::string& first, const std::string& second) {
    const bool joined =
        (!first.empty() && first.back() == '/') || (!second.empty() && second.front() == '/');
    const std::string path = joined ? first + second : first + "/" + second;
    // One pass from the left: a "//" becomes "/" and the scan goes on behind it, so a run of
    // three slashes keeps two.
    std::string result;
    result.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        result += path[i];
        if (path[i] == '/' && i + 1 < path.size() && path[i + 1] == '/') {
            ++i;
        }
    }
    return result;
}

std::string CFileUtil::GetCurrentDirectory() {
    char buffer[1024];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

void CFileUtil::GetFileList(std::vector<std::string>& list, const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            list.emplace_back(entry->d_name);
        }
    }
    closedir(dir);
}

void CFileUtil::RemoveFile(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        std::vector<std::string> names;
        GetFileList(names, path);
        for (const std::string& name : names) {
            RemoveEntry(path + "/" + name);
        }
    }
    RemoveEntry(path);
}

}  // namespace pelor::ubodatamanager::util
