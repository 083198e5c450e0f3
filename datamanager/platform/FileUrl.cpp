// file:// addresses of absolute paths.
#include "platform/FileUrl.h"

#include "core/util/PercentEncode.h"

namespace pelor::ubodatamanager::platform {

std::string FileUrl(const std::string& absolutePath) {
    // Unreserved characters, sub-delimiters, ":", "@" and "/" (RFC 3986) stay.
    return "file://" + util::PercentEncode(absolutePath, "-._~!$&'()*+,;=:@/");
}

}  // namespace pelor::ubodatamanager::platform
