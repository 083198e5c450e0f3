// Path checks: store folder ids and relative paths that must stay inside their root.
#include "base/paths/PathChecks.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <memory>

namespace pelor::ubodatamanager {

namespace {

// Decides whether names and paths may be used below a root folder. A relative path first passes
// tests on its text alone, then the part of it that exists on disk is resolved and compared with
// the real root, because a link can lead outside although the text looks harmless. The comparison
// demands a separator after the root, so "/a/bc" is not inside "/a/b".
bool Inside(const std::string& path, const std::string& root) {
    return path == root ||
           (path.compare(0, root.size(), root) == 0 &&
            (root == "/" || (path.size() > root.size() && path[root.size()] == '/')));
}

}  // namespace

std::string RealPathOf(const std::string& path) {
    std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool IsValidFolderId(const std::string& id) {
    // The explicit length 3 keeps the NUL in the set, since a plain literal would end before it.
    return !id.empty() && id != "." && id != ".." &&
           id.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool IsSafeRelativePath(const std::string& root, const std::string& relative) {
    return IsSafeRelativePath(root, RealPathOf(root), relative);
}

bool IsSafeRelativePath(const std::string& root, const std::string& realRoot,
                        const std::string& relative) {
    if (relative.empty() || relative.front() == '/' ||
        relative.find_first_of(std::string("\\\0", 2)) != std::string::npos) {
        return false;
    }
    for (std::size_t start = 0; start <= relative.size();) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        // Whole components are compared, so "a/../b" is refused while "a..b" passes.
        if (relative.compare(start, end - start, "..") == 0) {
            return false;
        }
        start = end + 1;
    }
    if (realRoot.empty()) {
        return true;  // nothing exists yet, so nothing can lead outside
    }
    // The longest existing prefix of the path decides where a write would land.
    std::string existing = root + "/" + relative;
    struct stat info {};
    // lstat does not follow links, so a dangling link counts as existing; its real path is then
    // empty and the path is refused.
    while (lstat(existing.c_str(), &info) != 0) {
        const std::size_t slash = existing.rfind('/');
        if (slash == std::string::npos || existing.size() <= root.size()) {
            return true;
        }
        existing.resize(slash);
    }
    const std::string resolved = RealPathOf(existing);
    return !resolved.empty() && Inside(resolved, realRoot);
}

}  // namespace pelor::ubodatamanager
