// What the two blocking online wrappers share: the result slot and the JSON writer.
#include "cloud/WrapperCall.h"

#include <algorithm>
#include <filesystem>

#include "core/util/Util.h"

namespace pelor::ubodatamanager::cloud {

std::string WrapperJsonText(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string NewUuidText() {
    unsigned char bytes[16];
    util::RandomUuidBytes(bytes);
    return util::FormatUuid(bytes, true);
}

bool IsPlainFileName(const std::string& text, std::size_t maxBytes) {
    if (text.empty() || text.size() > maxBytes || text == "." || text == "..") return false;
    // The NUL search covers the whole std::string; a C file call would end the name at the first
    // NUL.
    return text.find('/') == std::string::npos && text.find('\0') == std::string::npos;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist before they are read: "%41" becomes "A", while a cut-off "%4"
        // stays as text.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                // With the loop's own step this passes the whole escape, so output is never
                // decoded again: "%2541" gives "%41", not "A".
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::string LastPathComponentOfUrl(const std::string& url) {
    std::string rest = url.substr(0, url.find_first_of("?#"));
    const std::size_t scheme = rest.find("://");
    if (scheme != std::string::npos) {
        const std::size_t pathStart = rest.find('/', scheme + 3);
        rest = pathStart == std::string::npos ? std::string() : rest.substr(pathStart);
    }
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    const std::size_t slash = rest.rfind('/');
    // Splitting comes before decoding, so "a%2Fb" stays one component and returns as "a/b". The
    // result can therefore hold a "/", which IsPlainFileName rejects.
    return PercentDecode(slash == std::string::npos ? rest : rest.substr(slash + 1));
}

bool IsDirectlyInside(const std::string& path, const std::string& folder) {
    const std::filesystem::path file = std::filesystem::path(path).lexically_normal();
    std::filesystem::path base = std::filesystem::path(folder).lexically_normal();
    // A folder "/a/b/" normalizes with its trailing slash; dropping it lets the base equal the
    // parent "/a/b" of "/a/b/c".
    if (!base.has_filename()) base = base.parent_path();
    // Only one level matches: "/a/b/c/d" and "/a/b/../c" both fail for "/a/b". Symbolic links are
    // not followed.
    return file.has_filename() && file.filename() != ".." && file.parent_path() == base;
}

std::chrono::system_clock::time_point TimeFromSeconds(std::int64_t seconds) {
    using Clock = std::chrono::system_clock;
    // Converting to the clock's finer ticks multiplies the count and could overflow. With 64-bit
    // nanosecond ticks the limit is 9223372036 - 1 = 9223372035 seconds.
    const std::int64_t limit =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max()).count() - 1;
    const std::int64_t held = std::max(-limit, std::min(limit, seconds));
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(held)));
}

std::int64_t SecondsFromTime(std::chrono::system_clock::time_point time) {
    // The cast truncates toward zero: 1.9 seconds gives 1 and -1.5 gives -1.
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

}  // namespace pelor::ubodatamanager::cloud
