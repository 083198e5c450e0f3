// Template images of works for the host's screen: data URLs of legacy containers and scrambled
// JPEGs, and the screen size that bounds the decoded JPEGs.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "base/paths/PathChecks.h"
#include "core/image/ExtractPAJpeg.h"
#include "core/image/ExtractVux.h"
#include "core/util/Base64.h"
#include "platform/ScreenInfo.h"
#include "store/TemplateImageHelpers.h"
#include "store/UboDataManager.h"

namespace pelor::ubodatamanager {

namespace {

using Json = nlohmann::json;

constexpr int kIndent = 4;
constexpr std::size_t kDataUrlLineLength = 76;
// The CR LF between two lines of a data URL as it stands inside a JSON string.
constexpr std::string_view kEscapedLineBreak = "\\r\\n";

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string Dump(const Json& value) {
    return value.dump(kIndent, ' ', false, Json::error_handler_t::replace);
}

// value's indented text placed at depth levels of indentation: nlohmann-json's layout with every
// line after the first moved right (a line break never stands inside a JSON string's text).
void AppendIndented(std::string& out, const Json& value, int depth) {
    const std::string text = Dump(value);
    const std::string indent(static_cast<std::size_t>(depth * kIndent), ' ');
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        out.append(text, start, end + 1 - start);
        out += indent;
    }
    out.append(text, start, std::string::npos);
}

// Grows out geometrically for more characters, so that appending many large data URLs copies
// the text a bounded number of times.
void ReserveFor(std::string& out, std::size_t more) {
    const std::size_t needed = out.size() + more;
    if (needed > out.capacity()) out.reserve(std::max(needed, out.capacity() * 2));
}

// A data URL as a JSON string (quotes included): the prefix, then the Base64 lines of the bytes
// with the escaped line breaks between them.
void AppendDataUrlString(std::string& out, const std::string& prefix, const uint8_t* bytes,
                         std::size_t size) {
    ReserveFor(out, prefix.size() + 2 +
                        util::Base64Length(size, kDataUrlLineLength, kEscapedLineBreak.size()));
    out += '"';
    out += prefix;  // ASCII without quote or backslash
    util::AppendBase64(out, bytes, size, kDataUrlLineLength, kEscapedLineBreak);
    out += '"';
}

// An object entry of the list at depth 1 with its "url" member replaced by a data URL.
void AppendEntryWithUrl(std::string& out, const Json& entry, const std::string& prefix,
                        const uint8_t* bytes, std::size_t size) {
    const std::string inner(2 * kIndent, ' ');
    bool first = true;
    bool urlWritten = false;
    auto next = [&](const std::string& key) {
        out += first ? "{\n" : ",\n";
        first = false;
        out += inner;
        out += Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
        out += ": ";
    };
    auto writeUrl = [&] {
        next("url");
        AppendDataUrlString(out, prefix, bytes, size);
        urlWritten = true;
    };
    // Members in nlohmann-json's order (sorted keys), the new "url" at its place among them.
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (it.key() == "url") continue;
        if (!urlWritten && it.key() > "url") writeUrl();
        next(it.key());
        AppendIndented(out, it.value(), 2);
    }
    if (!urlWritten) writeUrl();
    out += "\n";
    out += std::string(kIndent, ' ');
    out += "}";
}

}  // namespace

std::string UboDataManager::base64MimeTypeFromExtension(const std::string& extension) {
    if (extension == "jpeg" || extension == "jpg") return "data:image/jpeg;base64,";
    if (extension == "png") return "data:image/png;base64,";
    return "data:application/octet-stream;base64,";
}

std::optional<std::string> UboDataManager::base64MimeTypeFromFilePath(const std::string& path) {
    if (!Exists(path)) return std::nullopt;
    return base64MimeTypeFromExtension(LowerCasePathExtension(path));
}

bool UboDataManager::isVux(const std::string& path) {
    return Exists(path) && LowerCasePathExtension(path) == "vux";
}

bool UboDataManager::isPAJpeg(const std::string& path) {
    return Exists(path) && LowerCasePathExtension(path) == "pajpeg";
}

double UboDataManager::longestShortEdgeLengthInScreens() const {
    double longest = 0;
    for (const platform::ScreenFrame& frame : platform::ScreenFrames()) {
        LogD("longestShortEdgeLengthInScreens screen: (%f, %f)", frame.width, frame.height);
        const double shortEdge = frame.height > frame.width ? frame.width : frame.height;
        longest = std::max(longest, shortEdge);
    }
    return longest;
}

std::string UboDataManager::getTemplateImages(const Json& workId, const Json& printImgList) const {
    LogD("UBODatamanager. getTemplateImages");
    if (!printImgList.is_array()) return "[]";
    // Only a work id that can name a work folder opens one; any other leaves the list as it is.
    const bool validWork =
        workId.is_string() && IsValidFolderId(workId.get_ref<const std::string&>());
    if (!validWork) return Dump(printImgList);
    const std::string templates =
        templatesInWorkDirectoryPath(workId.get_ref<const std::string&>());

    std::optional<uint32_t> maximumShortEdge;  // asked of the screens once, when first needed
    std::vector<uint8_t> jpeg;
    std::string out = "[";
    bool first = true;
    for (const Json& entry : printImgList) {
        out += first ? "\n" : ",\n";
        first = false;
        out += std::string(kIndent, ' ');
        const auto view = entry.is_object() ? entry.find("viewImagePath") : entry.end();
        // The view image must lie inside the work's templates folder.
        if (!entry.is_object() || view == entry.end() || !view->is_string() ||
            !IsSafeRelativePath(templates, view->get_ref<const std::string&>())) {
            AppendIndented(out, entry, 1);
            continue;
        }
        const std::string file = templates + "/" + view->get_ref<const std::string&>();
        if (isVux(file)) {
            util::ExtractVux vux;
            vux.extract(file);
            if (vux.getLength() > 0) {
                AppendEntryWithUrl(out, entry, base64MimeTypeFromExtension(vux.getExtension()),
                                   vux.getBuffer(), vux.getLength());
                continue;
            }
        } else if (isPAJpeg(file)) {
            if (!maximumShortEdge) {
                maximumShortEdge = MaximumShortEdgeFor(longestShortEdgeLengthInScreens());
            }
            util::ExtractPAJpeg extractor;
            extractor.setMaximumShortEdgeLength(*maximumShortEdge);
            if (extractor.extractToBuffer(file, jpeg)) {
                AppendEntryWithUrl(out, entry, "data:image/jpeg;base64,", jpeg.data(), jpeg.size());
                continue;
            }
            LogE("UBODataManager getTemplateImages failed to extract PA Data.");
        }
        AppendIndented(out, entry, 1);
    }
    out += first ? "]" : "\n]";
    return out;
}

}  // namespace pelor::ubodatamanager
