// The base folder and the paths formed under it.
#include "util/Url.h"

#include <mutex>
#include <vector>

#include "util/CLogger.h"
#include "util/CTavoException.h"

namespace pelor::sdk::rendering::util {

namespace {

// The base folder is read by clean-up threads while a start-up call may set it.
std::mutex g_BasePathMutex;
// Hands out a reference to the shared string, so g_BasePathMutex must be held while it is used.
// SetBasePath and GetBasePath do so; other code works on the copy that GetBasePath returns.
std::string& BasePathStore() {
    static std::string* const path = new std::string();  // outlives detached clean-up passes
    return *path;
}

// The components of a path with "." and empty ones (doubled "/") dropped and ".." applied
// lexically; ".." above the root of an absolute path stays at the root, above the start of a
// relative one it is kept.
std::vector<std::string> NormalComponents(const std::string& path) {
    std::vector<std::string> parts;
    const bool absolute = !path.empty() && path.front() == '/';
    std::size_t start = 0;
    // The bound includes size() so that the text after the last "/" gets its turn; for "a/" that
    // is an empty part, which is dropped.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // A ".." that was kept is not cancelled by the next one: "../../x" keeps both, while
            // "a/../x" becomes "x".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
            continue;
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

bool LiesUnder(const std::string& path, const std::string& base) {
    const bool pathAbsolute = !path.empty() && path.front() == '/';
    const bool baseAbsolute = !base.empty() && base.front() == '/';
    // The components do not show a leading "/", so "/a" and "a" would look equal without this
    // test.
    if (pathAbsolute != baseAbsolute) {
        return false;
    }
    const auto pathParts = NormalComponents(path);
    const auto baseParts = NormalComponents(base);
    if (pathParts.size() < baseParts.size()) {
        return false;
    }
    for (std::size_t i = 0; i < baseParts.size(); ++i) {
        // Whole components are compared, so "/data/app2" is not under "/data/app", though its text
        // begins the same. A base that still starts with ".." matches nothing, as its real place
        // cannot be told from the text.
        if (baseParts[i] != pathParts[i] || baseParts[i] == "..") {
            return false;
        }
    }
    return true;
}

// Whether walking the components of a relative part ever goes above its starting folder.
bool ClimbsOut(const std::string& relative) {
    long depth = 0;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        const std::string_view part(relative.data() + start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        depth += part == ".." ? -1 : 1;
        // Tested after each step, not at the end: "../app/x" runs through -1, 0, 1 and would look
        // harmless by its final depth.
        if (depth < 0) {
            return true;
        }
    }
    return false;
}

std::string CheckLength(std::string path) {
    // size() leaves out the terminating NUL, so with a limit of 4096 the longest accepted path has
    // 4095 characters.
    if (path.size() >= Url::kMaxPath) {
        TAVO_LOG(LOG_LEVEL_ERROR, "Too long path(%s)\n", path.c_str());
        throw CTavoException(CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR, "Too long path");
    }
    return path;
}

// Never returns, so callers need no return of their own after it.
[[noreturn]] void RefuseOutside(const std::string& path) {
    TAVO_LOG(LOG_LEVEL_ERROR, "Path outside the base folder(%s)\n", path.c_str());
    throw CTavoException(CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR,
                         "Path outside the base folder");
}

}  // namespace

void Url::SetBasePath(const std::string& basePath) {
    std::lock_guard<std::mutex> lock(g_BasePathMutex);
    BasePathStore() = basePath;
}

std::string Url::GetBasePath() {
    std::lock_guard<std::mutex> lock(g_BasePathMutex);
    return BasePathStore();
}

std::string Url::GetDirectory(const std::string& relativePath) {
    // One copy serves both the test and the join, so a concurrent SetBasePath cannot mix two base
    // folders in one path.
    const std::string base = GetBasePath();
    // A path already formed under the base passes unchanged, so calling this twice does not add
    // the base twice. With base "/data/app", "img" becomes "/data/app/img", and "/data/app/img"
    // stays.
    if (base.empty() || (!relativePath.empty() && LiesUnder(relativePath, base))) {
        return CheckLength(relativePath);
    }
    std::string path = CheckLength(base + "/" + relativePath);
    // Only the caller's part is walked; a ".." inside the base folder's own text is accepted.
    if (ClimbsOut(relativePath)) {
        RefuseOutside(path);
    }
    return path;
}

std::string Url::GetFilePath(const std::string& folder, const std::string& name,
                             const std::string& extension) {
    std::string path = CheckLength(GetDirectory(folder) + "/" + name + extension);
    // Name and extension are tested joined, because two harmless pieces can form ".." together.
    // Depth counts from the given folder, so "../x" is refused even where it would still end
    // inside the base.
    if (ClimbsOut(name + extension)) {
        RefuseOutside(path);
    }
    return path;
}

// Joins the texts as given, without reading the base folder; the length limit is the only test.
std::string Url::CombinePath(const std::string& folder, const std::string& name) {
    return CheckLength(folder + "/" + name);
}

std::string Url::CombinePathAddExtension(const std::string& folder, const std::string& name,
                                         const std::string& extension) {
    return CheckLength(folder + "/" + name + extension);
}

}  // namespace pelor::sdk::rendering::util
