// Path checks of the store: folder ids and relative paths that stay inside their root.
#pragma once

#include <string>

namespace pelor::ubodatamanager {

// Whether id may name one folder of the store: not empty, ".", or "..", and free of "/", "\"
// and NUL.
bool IsValidFolderId(const std::string& id);

// Whether relative, a path taken from package or work contents, stays inside root: not empty,
// not absolute, no ".." component, no backslash or NUL, and the part of root/relative that
// exists does not resolve through a symbolic link to outside root.
bool IsSafeRelativePath(const std::string& root, const std::string& relative);
// The same with realRoot, the real path of root (empty when root does not exist), known.
bool IsSafeRelativePath(const std::string& root, const std::string& realRoot,
                        const std::string& relative);
// The real path of path, symbolic links followed; empty when it does not exist.
std::string RealPathOf(const std::string& path);

}  // namespace pelor::ubodatamanager
