// file:// addresses of absolute paths.
#pragma once

#include <string>

namespace pelor::ubodatamanager::platform {

// "file://" + the absolute path, every byte but the unreserved and sub-delimiter characters,
// ":", "@" and "/" written as %XX.
std::string FileUrl(const std::string& absolutePath);

}  // namespace pelor::ubodatamanager::platform
