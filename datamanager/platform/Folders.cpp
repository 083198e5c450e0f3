// The user's folders: home, data, configuration, private temporary and documents.
#include "platform/Folders.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "UBODataManager.h"

namespace pelor::ubodatamanager::platform {

namespace {

// Works out the user's folders from the environment on each call, falling back to places under the
// home folder or to /tmp. Apart from HOME, a variable counts only when it holds an absolute path;
// a relative value is treated as unset. The documents lookup builds on ConfigFolder and
// HomeFolder, so a changed HOME can move its answer too. Only TemporaryFolder keeps state between
// calls. MakeFolder and VolumeSpaceOf work on any path given.
std::string AbsoluteEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return "";
    }
    return value;
}

// lstat examines the entry itself, so a symbolic link fails even if its target would pass. Mode
// 0750 fails as well, since 0750 & 077 leaves 050.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// XDG_DOCUMENTS_DIR="$HOME/..." or an absolute path, from user-dirs.dirs.
std::string UserDirsDocuments(const std::string& home) {
    std::ifstream file(ConfigFolder() + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = "XDG_DOCUMENTS_DIR=\"";
    while (std::getline(file, line)) {
        // The size test makes sure the final quote is not the opening one that ends the prefix.
        if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 1 ||
            line.back() != '"') {
            continue;
        }
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // With home "/home/u", "$HOME/Docs" becomes "/home/u/Docs". A value that is still not
        // absolute is skipped and the search goes on.
        if (value.compare(0, 5, "$HOME") == 0) {
            value = home + value.substr(5);
        }
        if (!value.empty() && value[0] == '/') {
            return value;
        }
    }
    return "";
}

}  // namespace

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return home;
    }
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A missing entry also returns 0, with found left null, hence both tests. pw_dir points into
    // buffer, so the returned string copies it in time.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return "/";
}

std::string ApplicationSupportFolder() {
    const std::string data = AbsoluteEnvironment("XDG_DATA_HOME");
    return data.empty() ? HomeFolder() + "/.local/share" : data;
}

std::string ConfigFolder() {
    const std::string config = AbsoluteEnvironment("XDG_CONFIG_HOME");
    return config.empty() ? HomeFolder() + "/.config" : config;
}

std::string TemporaryFolder() {
    std::string base = AbsoluteEnvironment("TMPDIR");
    if (base.empty()) {
        base = "/tmp";
    }
    // "/tmp//" becomes "/tmp", while a lone "/" stays.
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    const std::string name = base + "/pelor-" + std::to_string(geteuid());

    // The fresh folder a process took instead of a refused one, per temporary base.
    static std::mutex mutex;
    static std::map<std::string, std::string> replacements;
    // Held to the end, so that two threads cannot each make a replacement.
    std::lock_guard<std::mutex> lock(mutex);
    auto replaced = replacements.find(name);
    // A replacement that has since vanished or changed is passed over, and the usual name is tried
    // again.
    if (replaced != replacements.end() && IsPrivateFolder(replaced->second)) {
        return replaced->second;
    }
    if (mkdir(name.c_str(), 0700) != 0 && errno != EEXIST) {
        LogE("Cannot create the temporary folder %s: %s", name.c_str(), std::strerror(errno));
    }
    if (IsPrivateFolder(name)) {
        return name;
    }
    std::string pattern = name + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so pattern is the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        LogE("Cannot create a private temporary folder in %s: %s", base.c_str(),
             std::strerror(errno));
        return name;
    }
    LogE("The temporary folder %s is not a private folder of this user; using %s", name.c_str(),
         pattern.c_str());
    replacements[name] = pattern;
    return pattern;
}

std::string DocumentsFolder() {
    const std::string home = HomeFolder();
    const std::string configured = UserDirsDocuments(home);
    if (!configured.empty()) {
        return configured;
    }
    const std::string documents = home + "/Documents";
    return IsFolder(documents) ? documents : home;
}

int MakeFolder(const std::string& path, unsigned mode, bool withParents) {
    if (withParents) {
        // For "/a/b/c" the loop makes "/a" and "/a/b", leaving "/a/b/c" to the last mkdir. The
        // search starts at 1 to skip the root slash.
        for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            if (mkdir(path.substr(0, slash).c_str(), mode) != 0 && errno != EEXIST) {
                return errno;
            }
        }
        if (IsFolder(path)) {
            return 0;
        }
    }
    return mkdir(path.c_str(), mode) == 0 ? 0 : errno;
}

std::optional<VolumeSpace> VolumeSpaceOf(const std::string& path) {
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // Block counts are in f_frsize units; 1000 blocks of 4096 give 4096000 bytes. The casts widen
    // before multiplying, so a 32-bit count cannot overflow.
    const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    return VolumeSpace{static_cast<std::uint64_t>(info.f_blocks) * unit,
                       static_cast<std::uint64_t>(info.f_bavail) * unit};
}

}  // namespace pelor::ubodatamanager::platform
