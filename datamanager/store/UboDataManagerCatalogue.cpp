// The data store's catalogue queries: selection lists, favourites, stamps, frames, fonts, the
// locale and system version, and the calendar and disc-label details.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "base/config/UBOConfig.h"
#include "base/locale/UBOLocale.h"
#include "base/paths/PathChecks.h"
#include "base/preferences/UboPreferences.h"
#include "cloud/OnlineServices.h"
#include "core/document/CUBODataManager.h"
#include "core/util/Utf8.h"
#include "platform/AtomicFile.h"
#include "platform/FontList.h"
#include "platform/OsVersion.h"
#include "store/UboDataManager.h"

namespace pelor::ubodatamanager {

namespace {

// Serves getFontList three times: as name and label of the single "garbageFont" record and as
// "garbageFontKey", so the key matches that record.
constexpr const char* kFallbackFont = "Adobe Blank";

// "favorite.json" is read, changed and rewritten whole: two markings must not interleave.
std::mutex g_FavoritesMutex;

// The UTF-8 text of a regular file; none when it is missing, unreadable or not UTF-8.
std::optional<std::string> ReadUtf8File(const std::string& path) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once instead of hanging; the
    // file type is checked afterwards on the descriptor, so the path cannot change in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> text;
    // The optional doubles as the loop's condition. Anything but a regular file leaves it empty,
    // the loop is skipped and the descriptor is still closed. An empty regular file yields an
    // empty text, not none.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) text.emplace();
    char buffer[65536];
    while (text) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal has delivered nothing and is simply repeated.
        if (got < 0 && errno == EINTR) continue;
        // A read error drops what was gathered so far, so no caller gets half a file.
        if (got < 0) text.reset();
        if (got <= 0) break;
        text->append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // The conversion is used as a test: if it changes the text, the text was not valid UTF-8.
    if (text && util::ToValidUtf8(*text) != *text) text.reset();
    return text;
}

// The text without its first and last character (UTF-8 sequences count as one).
std::string WithoutEnds(const std::string& text) {
    // Bytes of the form 10xxxxxx continue a UTF-8 sequence, so skipping them moves by whole
    // characters.
    auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    std::size_t begin = 1;
    while (begin < text.size() && isContinuation(text[begin])) ++begin;
    // The text must not be empty, or this subtraction wraps around; setFavorite passes at least
    // two bytes. For "[a,b]" begin is 1 and end is 4, giving "a,b"; for "[]" both are 1, giving an
    // empty text.
    std::size_t end = text.size() - 1;
    while (end > begin && isContinuation(text[end])) --end;
    return end > begin ? text.substr(begin, end - begin) : "";
}

// Empty entries are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty entry.
// setFavorite removes them afterwards.
std::vector<std::string> SplitAtCommas(const std::string& text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // After the last comma find answers npos; the count is then larger than what is left, and
        // substr cuts it at the end of the text.
        entries.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return entries;
}

// Compares whole blank-separated words with exact case: "Bold Italic" has the word "Bold", while
// "SemiBold" and "bold" do not.
bool HasWord(const std::string& text, std::initializer_list<const char*> words) {
    std::size_t start = 0;
    // The equality admits a text that ends in a blank, where start equals the size; substr allows
    // that position and gives an empty word.
    while (start <= text.size()) {
        const std::size_t blank = text.find(' ', start);
        const std::string word = text.substr(start, blank - start);
        for (const char* candidate : words) {
            if (word == candidate) return true;
        }
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    return false;
}

// Appends text as a quoted JSON string. The text is made valid UTF-8 first, so a damaged font name
// cannot spoil the whole reply.
void AppendJsonString(std::string& out, const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : util::ToValidUtf8(text)) {
        // Plain char may be signed, and then the bytes of non-ASCII characters would be negative
        // and pass for control characters below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

// One record of the font list, indented as an element of its array.
void AppendFontRecord(std::string& out, const UboDataManager::FontRecord& font) {
    // The keys are written in alphabetical order and the indent is fixed for this depth. No comma
    // or line break follows the closing brace; AppendFontArray puts those between records.
    out += "      {\n        \"bold\": ";
    out += font.bold ? "true" : "false";
    out += ",\n        \"fontFamily\": ";
    AppendJsonString(out, font.fontName);
    out += ",\n        \"fontName\": ";
    AppendJsonString(out, font.fontName);
    out += ",\n        \"italic\": ";
    out += font.italic ? "true" : "false";
    out += ",\n        \"label\": ";
    AppendJsonString(out, font.label);
    out += "\n      }";
}

void AppendFontArray(std::string& out, const std::vector<UboDataManager::FontRecord>& fonts) {
    if (fonts.empty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        if (i > 0) out += ",\n";
        AppendFontRecord(out, fonts[i]);
    }
    out += "\n    ]";
}

}  // namespace

std::string UboDataManager::getTemplateSelectionList(const std::string& categoryId) const {
    // The check covers the complete file name, not the bare id: for id "7" that is
    // "theme-selection-list-7.json".
    const std::string name = "theme-selection-list-" + categoryId + ".json";
    if (!IsValidFolderId(name)) return "{}";
    const std::string path = resourceFilePath("templates_preset/" + name);
    if (path.empty()) return "{}";
    return ReadUtf8File(path).value_or("{}");
}

bool UboDataManager::setFavorite(const std::string& themeId, bool favorite) const {
    const std::string path = templateRootPath() + "/favorite.json";
    // Taken before the read and held until the write is done; otherwise two calls could start from
    // the same list and the later write would lose the other's change.
    std::lock_guard<std::mutex> lock(g_FavoritesMutex);
    const std::optional<std::string> stored = ReadUtf8File(path);
    // A file that is missing, not UTF-8 or shorter than two bytes counts as an empty list. With
    // "[t1,t2]" stored, adding t3 writes "[t1,t2,t3]".
    std::vector<std::string> entries =
        SplitAtCommas(stored && stored->size() >= 2 ? WithoutEnds(*stored) : "");
    if (favorite) {
        entries.push_back(themeId);
    } else {
        std::erase(entries, themeId);
    }
    // Splitting an empty list leaves one empty entry; kept, it would make the first favourite come
    // out as "[,t1]". An empty themeId disappears here too.
    std::erase(entries, std::string());
    std::string text = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) text += ",";
        text += entries[i];
    }
    text += "]";
    if (!platform::WriteFileAtomically(path, text)) {
        LogE("Error JSON Saved. %s", path.c_str());
        return false;
    }
    return true;
}

std::string UboDataManager::getStampList() const {
    return ReadUtf8File(templateRootPath() + "/stamp-list.json").value_or("[]");
}

std::string UboDataManager::getFrameList() const {
    return ReadUtf8File(templateRootPath() + "/frame-list.json").value_or("[]");
}

std::vector<UboDataManager::FontRecord> UboDataManager::getAvailableFonts() const {
    std::vector<FontRecord> fonts;
    for (const platform::FontFamily& family : platform::InstalledFontFamilies()) {
        for (const platform::FontFace& face : family.members) {
            // Only the regular faces of each family are offered.
            if (face.boldTrait || face.italicTrait || face.fullName.empty()) continue;
            // Faces with a bold or italic trait are already skipped, so these flags turn true just
            // for a face whose style name holds the word while its trait is unset. Skia faces are
            // labelled with their PostScript name instead of their full name.
            fonts.push_back({HasWord(face.style, {"Bold"}),
                             HasWord(face.style, {"Italic", "Oblique"}), face.postScriptName,
                             family.name == "Skia" ? face.postScriptName : face.fullName});
        }
    }
    return fonts;
}

// Written out here rather than through a JSON library: the list is asked for often and is the
// one large reply of the catalogue, and its layout (two-blank indent, sorted keys) is fixed.
std::string UboDataManager::getFontList() const {
    const std::vector<FontRecord> fonts = getAvailableFonts();
    std::string out;
    // An estimate that saves regrowing the string, not a limit: ten fonts reserve 256 + 1920 =
    // 2176 bytes, and longer names still fit.
    out.reserve(256 + fonts.size() * 192);
    out += "{\n  \"data\": {\n    \"defaultFontFamily\": ";
    AppendJsonString(out, UBOConfig::sharedInstance().stringForKey("defaultFontMac"));
    out += ",\n    \"fonts\": ";
    AppendFontArray(out, fonts);
    out += ",\n    \"garbageFont\": ";
    AppendFontArray(out, {FontRecord{false, false, kFallbackFont, kFallbackFont}});
    out += ",\n    \"garbageFontKey\": ";
    AppendJsonString(out, kFallbackFont);
    out += "\n  }\n}";
    return out;
}

std::string UboDataManager::getCalendarDetailInfo(const std::string& calendarSettingsJson) const {
    // Read before the core's lock is taken, so the preferences are not accessed while other users
    // of the core wait.
    const std::string holidays = UboPreferences::sharedManager().getPreferences("userHolidays");
    std::lock_guard<std::mutex> lock(CUBODataManager::Lock());
    CUBODataManager& core = CUBODataManager::GetInstance();
    // The core is one shared object, so setting the holidays and asking for the details must
    // happen under the same lock; otherwise another call could swap the holidays in between.
    core.setHolidays(holidays);
    return core.getCalendarDetailInfo(calendarSettingsJson);
}

// Stores the text and leaves the core alone; the two calendar calls read the preference anew each
// time, so the next one picks it up.
void UboDataManager::updateUserCalendar(const std::string& userHolidaysJson) const {
    UboPreferences::sharedManager().setPreferences("userHolidays", userHolidaysJson);
}

std::string UboDataManager::updateCalendarDetail(const std::string& workId,
                                                 const std::string& workJsonStr,
                                                 const std::string& calendarDatailInfo) const {
    const std::string holidays = UboPreferences::sharedManager().getPreferences("userHolidays");
    std::lock_guard<std::mutex> lock(CUBODataManager::Lock());
    CUBODataManager& core = CUBODataManager::GetInstance();
    // Set again for this call, since the core may still hold the holidays of an earlier one.
    core.setHolidays(holidays);
    std::string result;
    core.updateCalendarDetail(result, workId, workJsonStr, calendarDatailInfo);
    return result;
}

std::string UboDataManager::updateDisclabelDetail(const std::string& workId,
                                                  const std::string& workJsonStr,
                                                  const std::string& disclabelDatailInfo) const {
    // No holidays are handed over here, unlike in the calendar calls, but the core is the same
    // shared object and needs the same lock.
    std::lock_guard<std::mutex> lock(CUBODataManager::Lock());
    std::string result;
    CUBODataManager::GetInstance().updateDisclabelDetail(result, workId, workJsonStr,
                                                         disclabelDatailInfo);
    return result;
}

std::string UboDataManager::getLocale() const {
    const UBOLocale& locale = UBOLocale::sharedInstance();
    // The gengo text goes in without quotes and so has to be a JSON value by itself. The other
    // values are placed between quotes as they are, so they must contain no quote or backslash.
    const std::string text = "{\"locale\": \"" + locale.locale() + "\", \"REGION\": \"" +
                             locale.REGION() + "\", \"AREA\": \"" + locale.AREA() +
                             "\", \"LANG\": \"" + locale.LANG() +
                             "\", \"gengo\": " + locale.gengo() + " }";
    LogD("Locale = %s", text.c_str());
    return text;
}

std::string UboDataManager::getOSVersion() const {
    const platform::OperatingSystemVersion version = platform::CurrentOsVersion();
    // Major and minor version share one field and the patch number has its own: 14.5.1 gives
    // "osVersion" "14.5" and "patchVersion" "1". All values are strings, and "arch" is a fixed
    // text.
    return "{\"arch\": \"4\", \"osVersion\": \"" + std::to_string(version.majorVersion) + "." +
           std::to_string(version.minorVersion) + "\" , \"patchVersion\": \"" +
           std::to_string(version.patchVersion) + "\"}";
}

std::vector<std::string> UboDataManager::allContentTypeDownloadList() const {
    return OnlineServices().allContentTypeDownloadList();
}

}  // namespace pelor::ubodatamanager
