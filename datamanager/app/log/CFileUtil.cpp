/*
 * Checks, creates, joins, lists and removes paths through POSIX calls, keeping no state between
 * calls. Failures are not explained to the caller: they show as false, an empty string, an
 * unchanged list or nothing. Removal builds on listing, emptying a folder's direct entries before
 * the folder itself. Existence and type are judged with lstat, so a symbolic link counts as itself
 * and not as its target.
 */
#include "app/log/CFileUtil.h"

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
        // rmdir refuses a folder that still has entries, so such a folder stays in place; the
        // result is not reported.
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

}  // namespace

bool CFileUtil::FileExists(const std::string& path) {
    struct stat info {};
    // A link whose target is gone still counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

std::string CFileUtil::CreateDirectory(const std::string& path) {
    // A path that already exists also answers "", so an empty result does not mean that the folder
    // is absent. mkdir makes one level, so the parent must exist, and the umask narrows the 0777.
    if (FileExists(path) || mkdir(path.c_str(), 0777) != 0) {
        return "";
    }
    return path;
}

std::string CFileUtil::Combine(const std::string& first, const std::string& second) {
    // A slash on either side is enough: "a" and "b" give "a/b", as do "a/" and "b". With "a/" and
    // "/b" the joined "a//b" is reduced to "a/b" below. An empty first part gives "/b".
    const bool joined =
        (!first.empty() && first.back() == '/') || (!second.empty() && second.front() == '/');
    std::string path = joined ? first + second : first + "/" + second;
    for (std::size_t at = path.find("//"); at != std::string::npos; at = path.find("//", at + 1)) {
        path.replace(at, 2, "/");
    }
    return path;
}

std::string CFileUtil::GetCurrentDirectory() {
    char buffer[1024];
    // getcwd fails when the path and its terminator don't fit into the buffer, and the answer is
    // then "".
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

void CFileUtil::GetFileList(std::vector<std::string>& list, const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        // Without this test the folder itself and its parent would be among the names RemoveFile()
        // goes on to delete. Bare names are appended, without the folder, and what the list held
        // before is kept.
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
        // The names are collected and the folder closed before anything is deleted, so entries
        // don't vanish during the reading. This goes one level deep: a subfolder with content
        // stays, and so does the folder around it.
        std::vector<std::string> names;
        GetFileList(names, path);
        for (const std::string& name : names) {
            RemoveEntry(path + "/" + name);
        }
    }
    RemoveEntry(path);
}

}  // namespace pelor::ubodatamanager::util
