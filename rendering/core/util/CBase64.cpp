// Base64 texts and the JPEG data URLs of thumbnails and previews.
#include "util/CBase64.h"

#include <cstdint>
#include <fstream>
#include <iterator>

#include "util/CFileUtil.h"
#include "util/CLogger.h"

namespace pelor::sdk::rendering::util {

// The bytes are read in groups of three as one 24-bit number, and each group is cut into four
// 6-bit indexes into the alphabet. Earlier content of out is dropped, and empty input gives empty
// text.
void CBase64::Encode(std::string_view bytes, std::string& out) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.clear();
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46 and gives "TWFu".
        const uint32_t v = uint32_t{p[i]} << 16 | uint32_t{p[i + 1]} << 8 | p[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest == 1) {
        // The missing low bits count as zero: "M" gives 19 and 16, so "TQ==".
        const uint32_t v = uint32_t{p[i]} << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        // Two bytes fill three indexes: "Ma" gives 19, 22 and 4, so "TWE=".
        const uint32_t v = uint32_t{p[i]} << 16 | uint32_t{p[i + 1]} << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
}

bool CBase64::EncodeFile(const std::string& path, std::string& out) {
    std::ifstream stream;
    CFileUtil::StreamOpen(stream, path, std::ios::in | std::ios::binary);
    if (!stream.is_open()) {
        TAVO_LOG(LOG_LEVEL_ERROR, "ConvertToBase64Data : stream.open error(%s)", path.c_str());
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(stream)),
                            std::istreambuf_iterator<char>());
    if (stream.bad()) {
        return false;
    }
    Encode(bytes, out);
    return true;
}

bool CBase64::FileToDataUrl(const std::string& path, std::string_view prefix, std::string& out) {
    std::string encoded;
    // Encoding into a local keeps out untouched on failure.
    if (!EncodeFile(path, encoded) || encoded.empty()) {
        return false;
    }
    out = std::string(prefix) + encoded;
    return true;
}

}  // namespace pelor::sdk::rendering::util
