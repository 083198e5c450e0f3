// file:// addresses of absolute paths.
#include "platform/FileUrl.h"

#include <cstring>

namespace pelor::ubodatamanager::platform {

std::string FileUrl(const std::string& absolutePath) {
    static const char kKept[] = "-._~!$&'()*+,;=:@/";
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : absolutePath) {
        const bool alphanumeric =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alphanumeric || (c != '\0' && std::strchr(kKept, c) != nullptr)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

}  // namespace pelor::ubodatamanager::platform
