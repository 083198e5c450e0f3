// The blocking front of the cloud-connect client: one call, one operation, its result as JSON text.
#include "cloud/CloudConnect.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <unordered_map>

#include "UBODataManager.h"
#include "base/config/UBOConfig.h"
#include "base/error/ErrorResultText.h"
#include "base/locale/UBOLocale.h"
#include "base/paths/StorePaths.h"
#include "cloud/LibCMS.h"
#include "cloud/LibZCS.h"
#include "cloud/WrapperCall.h"
#include "cloud/ZCSTKPRecords.h"
#include "platform/Folders.h"
#include "platform/HeifToJpeg.h"
#include "platform/OsVersion.h"

namespace pelor::ubodatamanager {

using cloud::ClientError;
using cloud::SuccessValue;
using cloud::WrapperCall;
using Json = nlohmann::json;

namespace {

// Entry ids (and service ids naming icon files) longer than this get a UUID file key.
constexpr std::size_t kMaxEntryIdBytes = 128;
constexpr std::size_t kPathKeyCacheLimit = 1000;
// Used by getCloudContent when the download folder cannot be made. It is set here, unlike the
// other codes in results, which come from the client's errors.
constexpr int kFolderFailureCode = 30;
// Largest HEIC/HEIF photo, in pixels, that is decoded for conversion.
constexpr std::uint64_t kMaxHeicPixels = 100000000;

// A missing key, a value that is not a string and an object that is no object at all give the same
// empty text, so callers can read client answers without checking their shape first.
std::string Text(const Json& object, const char* key) {
    if (!object.is_object()) return std::string();
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A member that reads as true: the boolean true or a number other than 0.
bool IsTrue(const Json& object, const char* key) {
    if (!object.is_object()) return false;
    const auto it = object.find(key);
    if (it == object.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0.0;
    return false;
}

// A dictionary answer as it is; any other answer as an empty dictionary.
Json Dictionary(const SuccessValue& value) {
    const auto* dictionary = std::get_if<Json>(&value);
    return dictionary != nullptr && dictionary->is_object() ? *dictionary : Json::object();
}

std::string Lower(std::string text) {
    // The cast to unsigned char is required: std::tolower is undefined for negative values, which
    // bytes of non-ASCII names can be where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The extension of a file name without its dot; empty when it has none (".profile" has none).
std::string ExtensionOf(const std::string& name) {
    const std::string extension = std::filesystem::path(name).extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

// The leading decimal number of a text as a float (white space, sign, digits, fraction and
// exponent), 0 when there is none; independent of the process locale.
float LeadingFloat(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    const std::size_t start = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t digitsStart = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    // Digits before and after the point are counted together, so ".5" and "10." both read as
    // numbers, while a lone sign or point leaves the count at 0 and gives 0.
    std::size_t digits = at - digitsStart;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fraction = ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
        digits += at - fraction;
    }
    if (digits == 0) return 0.0f;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        // The exponent is taken only when at least one digit follows it. In "12em" the 'e' stays
        // outside the number and the result is 12.
        std::size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        const std::size_t exponentDigits = exponent;
        while (exponent < text.size() && std::isdigit(static_cast<unsigned char>(text[exponent])))
            ++exponent;
        if (exponent > exponentDigits) at = exponent;
    }
    std::string number = text.substr(start, at - start);
    // std::from_chars accepts a leading minus but not a leading plus.
    if (!number.empty() && number[0] == '+') number.erase(0, 1);
    float value = 0.0f;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // On this error from_chars leaves value untouched, so the result is chosen from the text: a
    // negative exponent means the magnitude was too small, anything else too large.
    if (result.ec == std::errc::result_out_of_range) {
        // Too small a magnitude reads as 0, too large as infinity.
        const bool tiny =
            number.find("e-") != std::string::npos || number.find("E-") != std::string::npos;
        if (tiny) return 0.0f;
        return number[0] == '-' ? -HUGE_VALF : HUGE_VALF;
    }
    return result.ec == std::errc() ? value : 0.0f;
}

// lstat does not follow links, so a link counts as existing even when its target is gone. Every
// lstat failure, not just a missing file, reads as absent.
bool FileExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

// The file keys of entries whose id cannot name a file: the latest kPathKeyCacheLimit keys,
// the least recently used one dropped first. Safe to use from several threads.
class CloudConnect::PathKeyCache {
public:
    // The key cached under name, a new UUID text (then cached) when there is none.
    std::string keyFor(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const auto it = m_Index.find(name);
        if (it != m_Index.end()) {
            // Moves the entry to the front as the most recently used. splice relinks the list node
            // without copying it, so the iterator stored in m_Index stays valid.
            m_Order.splice(m_Order.begin(), m_Order, it->second);
            return it->second->second;
        }
        m_Order.emplace_front(name, cloud::NewUuidText());
        m_Index[name] = m_Order.begin();
        // Checked after the insertion, so the list briefly holds 1001 entries before the oldest
        // goes. The index entry is erased first because its name is read from the list's last
        // node. A dropped name gets a different UUID the next time it is asked for.
        if (m_Order.size() > kPathKeyCacheLimit) {
            m_Index.erase(m_Order.back().first);
            m_Order.pop_back();
        }
        return m_Order.front().second;
    }

private:
    using Entry = std::pair<std::string, std::string>;
    std::mutex m_Mutex;
    // The most recently used entry comes first. Each name in this list has exactly one entry in
    // m_Index pointing at its node, and both are changed only under m_Mutex.
    std::list<Entry> m_Order;
    std::unordered_map<std::string, std::list<Entry>::iterator> m_Index;
};

// The texts of one blocking operation.
struct CloudConnect::Operation {
    // Logged before the operation starts; wait is logged just before the calling thread blocks.
    const char* entry;
    const char* wait;
};

CloudConnect& CloudConnect::sharedInstance() {
    static CloudConnect instance;
    return instance;
}

std::string CloudConnect::createErrorJson(int code, const std::string& message) {
    return CreateErrorResultText(kErrorFamilyCloudConnect, code, message);
}

// Returns a JSON object for use as an operation's result, while createErrorJson returns finished
// text. The client's code is added to a fixed base: code 5 becomes 10220005.
Json CloudConnect::createErrorInfo(int code, const std::string& message) {
    return Json{{"errorCode", 10220000LL + code}, {"errorMessage", message}};
}

// Returns a copy made under the lock, so a caller can keep reading it while another operation
// stores a new result.
Json CloudConnect::lastData() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_LastData;
}

void CloudConnect::SetLastData(const Json& value) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_LastData = value;
}

void CloudConnect::resetForTesting() {
    m_IsInitialized = false;
    m_InitializingErrorCode = 0;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_LastData = Json();
    // A thread that already took the shared pointer in FileKey keeps its cache alive. The next
    // FileKey call that needs a cache creates a new one.
    m_DownloadImagePathCache.reset();
}

// Turns an asynchronous client call into a blocking one. start launches the operation and its
// completion hands the result to finish(), which wait() then returns. Each path through a
// completion therefore has to call finish() once. The result, error or not, becomes the last data
// before it is returned.
Json CloudConnect::Blocking(const Operation& operation,
                            const std::function<void(std::shared_ptr<WrapperCall>)>& start) {
    LogI("%s", operation.entry);
    // Shared, because the completion keeps its own reference to the call and may still hold it
    // when this function has returned.
    auto call = std::make_shared<WrapperCall>();
    start(call);
    LogD("%s", operation.wait);
    Json result = call->wait();
    SetLastData(result);
    return result;
}

// Reads the configuration, starts the client and blocks until it answers. Returns whether the
// client came up; on failure the client's code is kept in m_InitializingErrorCode.
bool CloudConnect::initialize() {
    LogI("CloudConnect. Start Initailize ZCS");
    {
        // The lock covers only the exchange of the cache and is released before the client is
        // called. A repeated initialize starts with an empty cache, so ids that cannot name a file
        // get new keys from then on.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_DownloadImagePathCache = std::make_shared<PathKeyCache>();
    }
    const UBOConfig& config = UBOConfig::sharedInstance();
    // Starts from the client's defaults, so settings not assigned below keep their default values.
    LibZCSConnectSettings settings = LibZCS::getDefaultConnectSetting();
    settings.retryCount = config.numberForKey("zcsRetryCount");
    settings.retryInterval = config.numberForKey("zcsRetryInterval");
    settings.connectionTimeout = config.numberForKey("zcsConnectionTimeout");
    settings.logLevel = config.numberForKey("libZCSLogLevel");
    settings.logPath = (std::filesystem::path(paths::LogRootPath()) / "logs").string();
    LibZCSServerConfig server;
    server.zcsServerUrl = config.stringForKey("zcsServerUrl");
    server.nhbAuthRegistrationServerUrl = config.stringForKey("nhbAuthRegistrationServerUrl");
    server.nhbAuthTokenServerUrl = config.stringForKey("nhbAuthTokenServerUrl");
    // The account service and its digest credential are deployment settings without built-in
    // values: the configuration is their only source.
    tkp::ZCSTKPConfig::setAccountServiceAddress(config.stringForKey("nhbAuthServerUrl"));
    tkp::ZCSTKPConfig::setRealm(config.stringForKey("nhbAuthRealm"));
    tkp::ZCSTKPConfig::setDigestName(config.stringForKey("nhbAuthDigestName"));
    tkp::ZCSTKPConfig::setDigestKey(config.stringForKey("nhbAuthDigestKey"));

    // Waits on its own call instead of going through Blocking, so initialization leaves the last
    // data as it was.
    auto call = std::make_shared<WrapperCall>();
    LibZCS::sharedInstance().initialize(
        config.stringForKey("zcsApplicationId"), config.stringForKey("userAgent"),
        UBOLocale::sharedInstance().ZCS_LANG(), server, settings,
        [call](const std::optional<ClientError>& error) {
            if (!error) {
                // A null result stands for success and a number for the client's error code. The
                // is_number() test after the wait relies on this.
                call->finish(Json());
                return;
            }
            LogE("CloudConnect. initialize. error=%s", error->description().c_str());
            call->finish(static_cast<int>(error->code));
        });
    LogD("CloudConnect. initialize. wait...");
    const Json failure = call->wait();
    if (failure.is_number()) {
        m_InitializingErrorCode = failure.get<int>();
        m_IsInitialized = false;
    } else {
        m_IsInitialized = true;
    }
    return m_IsInitialized;
}

// ---- service list ----

std::string CloudConnect::getCloudServiceList() {
    // The completion keeps the answer aside: the icons are fetched on the calling thread.
    auto answer = std::make_shared<std::optional<SuccessValue>>();
    // On success the completion finishes with null and leaves the real answer in the shared
    // optional; on failure the optional stays empty and result holds the error. downloadIcon waits
    // for a completion of its own, so calling it inside this one could hold up the thread that
    // delivers answers.
    Json result = Blocking(
        {"CloudConnect. getCloudServiceList", "CloudConnect. getCloudServiceList. wait..."},
        [answer](std::shared_ptr<WrapperCall> call) {
            LibZCS::sharedInstance().getServiceList(
                [call, answer](const std::optional<SuccessValue>& value,
                               const std::optional<ClientError>& error) {
                    if (error) {
                        LogE("CloudConnect. getCloudServiceList. error=%s",
                             error->description().c_str());
                        call->finish(createErrorInfo(static_cast<int>(error->code),
                                                     "LibZCS getServiceList Failed."));
                        return;
                    }
                    *answer = value.value_or(SuccessValue(Json::object()));
                    call->finish(Json());
                });
        });
    // Set only on success. The list then replaces the null that Blocking has just stored as the
    // last data.
    if (*answer) {
        result = serviceListFromAnswer(**answer);
        SetLastData(result);
    }
    return cloud::WrapperJsonText(result);
}

// Builds the list handed to the caller: the terms as received, and for each supported service the
// selected members plus the local path of its icon. A missing or malformed services member gives
// an empty array, not an error.
Json CloudConnect::serviceListFromAnswer(const SuccessValue& value) {
    const Json answer = Dictionary(value);
    Json result = {{"services", Json::array()}};
    if (const auto terms = answer.find("terms"); terms != answer.end()) result["terms"] = *terms;
    const auto services = answer.find("services");
    if (services == answer.end() || !services->is_array()) return result;
    for (const Json& element : *services) {
        if (!element.is_object()) continue;
        Json entry = Json::object();
        // Only these members are passed on. customData is left out of the entry, so the support
        // check below has to read the original element.
        for (const char* key : {"sid", "name", "icon", "function"}) {
            if (const auto it = element.find(key); it != element.end()) entry[key] = *it;
        }
        const std::optional<std::string> icon =
            downloadIcon(Text(element, "icon"), Text(element, "sid"));
        // A service whose icon could not be fetched stays in the list, just without a path.
        if (icon) entry["path"] = *icon;
        if (isSupportedService(element)) result["services"].push_back(std::move(entry));
    }
    return result;
}

std::optional<std::string> CloudConnect::downloadIcon(const std::string& iconUrl,
                                                      const std::string& serviceId) {
    // The service id names the file: only an id that is a plain file name gets one.
    if (!cloud::IsPlainFileName(serviceId, kMaxEntryIdBytes)) return std::nullopt;
    const std::string path =
        (std::filesystem::path(paths::CloudIconThumbnailPath()) / serviceId).string();
    // An icon file already on disk is used whatever iconUrl says, so an icon is fetched once per
    // service id until its file is removed.
    if (FileExists(path)) return path;
    auto call = std::make_shared<WrapperCall>();
    LibCMS::sharedInstance().getContent(
        iconUrl, path, [call](const std::optional<ClientError>& error) {
            if (error) {
                LogE("CloudConnect. downloadIcon. error=%s", error->description().c_str());
            }
            // Finishes with a plain boolean, true when there was no error, so the get<bool>()
            // after the wait finds the type it expects.
            call->finish(!error);
        });
    LogD("CloudConnect. downloadIcon. wait...");
    if (!call->wait().get<bool>()) return std::nullopt;
    return path;
}

std::string CloudConnect::getOSVersion() {
    const platform::OperatingSystemVersion version = platform::CurrentOsVersion();
    // A system that reports 10.16 or a higher 10.x is treated as "11", without a minor part.
    // Others keep both numbers: 10.15 gives "10.15" and 14.2 gives "14.2".
    if (version.majorVersion == 10 && version.minorVersion >= 16) return "11";
    return std::to_string(version.majorVersion) + "." + std::to_string(version.minorVersion);
}

// Splits the customData text at its commas and rejects the service when a piece starting with 'm'
// carries a number above the system version. "m12" on system "11" gives 12 > 11 and false; on
// "12.1" it passes. Without a customData text every service is supported.
bool CloudConnect::isSupportedService(const Json& service) {
    const std::string osVersion = getOSVersion();
    std::fprintf(stderr, "CloudConnect osVersion %s\n", osVersion.c_str());
    const auto it = service.is_object() ? service.find("customData") : service.end();
    const bool hasText = service.is_object() && it != service.end() && it->is_string();
    const std::string customData = hasText ? it->get<std::string>() : std::string();
    // The temporary string made by WrapperJsonText lives until the end of this statement, so its
    // c_str() is still valid while fprintf reads it.
    std::fprintf(stderr, "CloudConnect osVersionInfo %s\n",
                 hasText                                      ? customData.c_str()
                 : service.is_object() && it != service.end() ? cloud::WrapperJsonText(*it).c_str()
                                                              : "(null)");
    if (customData.empty()) return true;
    const float system = LeadingFloat(osVersion);
    std::size_t start = 0;
    // The last piece has no comma, so the end of the text stands in for one. For "m12" that is
    // position 3, start then becomes 4 and the loop ends. An empty piece after a trailing comma is
    // harmless.
    while (start <= customData.size()) {
        std::size_t comma = customData.find(',', start);
        if (comma == std::string::npos) comma = customData.size();
        const std::string piece = customData.substr(start, comma - start);
        // The 'm' must be the very first character, so a piece with a space before it is ignored.
        // An 'm' without a number after it reads as 0 and rejects nothing.
        if (!piece.empty() && piece[0] == 'm' && LeadingFloat(piece.substr(1)) > system) {
            return false;
        }
        start = comma + 1;
    }
    return true;
}

// ---- folder pages ----

bool CloudConnect::isSupportImageType(const std::string& mimeType) {
    // The HEIC/HEIF decoder is always part of the library.
    return mimeType == "image/jpeg" || mimeType == "image/png" || mimeType == "image/heic" ||
           mimeType == "image/heif";
}

// A name without an extension passes here, which leaves the decision to the MIME type that
// folderPageFromAnswer checks alongside. Case does not matter: "A.PNG" passes.
bool CloudConnect::isSupportExtention(const std::string& fileName) {
    const std::string extension = Lower(ExtensionOf(fileName));
    return extension.empty() || extension == "jpeg" || extension == "jpg" || extension == "png" ||
           extension == "heic" || extension == "heif";
}

bool CloudConnect::isSupportWorkData(const std::string& fileName, std::int64_t) {
    // Compared without lowering the case, unlike the image extensions above, so "a.UBOA" does not
    // match.
    return ExtensionOf(fileName) == "uboa";
}

// The suffix matters beyond the name: convertHEIF recognizes photos by their extension, so both
// HEIC and HEIF get ".heic" here. An unlisted type gives no suffix, and such a file is not
// converted.
std::string CloudConnect::extensionFromMimeType(const std::string& mimeType) {
    if (mimeType == "image/jpeg") return ".jpg";
    if (mimeType == "image/png") return ".png";
    if (mimeType == "image/heic" || mimeType == "image/heif") return ".heic";
    if (mimeType == "x-ubo-extension/pa") return ".uboa";
    if (mimeType == "x-ubo-extension/uboeditor") return ".uboeditor";
    if (mimeType == "x-ubo-extension/uboplus") return ".uboplus";
    return "";
}

// Turns a client answer into the page handed to the caller: paging members are copied, hasNextPage
// is derived and the children are filtered by dataType. It works only on its arguments and the
// configuration, so the completion in getCloudDataList can call it on whichever thread delivers
// the answer.
Json CloudConnect::folderPageFromAnswer(const std::string& serviceId, std::int64_t dataType,
                                        const SuccessValue& value) {
    const Json answer = Dictionary(value);
    // For this service the status members are copied as well and, when dataType is 0, no child is
    // filtered out.
    const bool photoService =
        serviceId == UBOConfig::sharedInstance().stringForKey("serviceIdGooglePhotos");
    Json result = {{"children", Json::array()}, {"paging", Json::object()}};
    if (photoService) {
        for (const char* key : {"status", "pollInterval"}) {
            if (const auto it = answer.find(key); it != answer.end()) result[key] = *it;
        }
    }
    // Read as a truth value for the decisions below, while the result passes on the member exactly
    // as received, be it a boolean or a number.
    const bool hasChildren = IsTrue(answer, "hasChildren");
    if (const auto it = answer.find("hasChildren"); it != answer.end()) {
        result["hasChildren"] = *it;
    } else {
        result["hasChildren"] = false;
    }
    const auto paging = answer.find("paging");
    const bool hasPaging = paging != answer.end() && paging->is_object();
    if (hasPaging) {
        for (const char* key : {"startIndex", "endIndex"}) {
            if (const auto it = paging->find(key); it != paging->end()) result["paging"][key] = *it;
        }
    }
    const auto nextToken = hasPaging ? paging->find("nextToken") : answer.end();
    // hasPaging has to be tested first. Without a paging object nextToken comes from answer, and
    // comparing it with an iterator of another JSON value is not allowed. A token that is null
    // counts as no further page.
    if (hasPaging && nextToken != paging->end() && !nextToken->is_null()) {
        result["paging"]["nextToken"] = *nextToken;
        result["hasNextPage"] = true;
    } else {
        result["hasNextPage"] = false;
    }
    // Overrides a token found above: a folder without children reports no next page and an empty
    // children array, even if the answer carried a nextToken.
    if (!hasChildren) {
        result["hasNextPage"] = false;
        return result;
    }
    if (const auto it = answer.find("entryId"); it != answer.end()) result["entryId"] = *it;
    const auto children = answer.find("children");
    if (children == answer.end() || !children->is_array()) return result;
    for (const Json& child : *children) {
        const std::string name = Text(child, "name");
        const bool folder = IsTrue(child, "hasChildren");
        bool passes = false;
        // A dataType other than 0 keeps only ".uboa" files and folders; 0 keeps images and
        // folders.
        if (dataType != 0) {
            passes = isSupportWorkData(name, dataType) || folder;
        } else {
            // MIME type and extension must both fit: "a.png" with "image/png" passes, "a.gif" with
            // "image/png" does not, and "a" with "image/jpeg" does. Folders pass in either mode so
            // that the user can still browse into them.
            passes = photoService ||
                     (isSupportImageType(Text(child, "mimeType")) && isSupportExtention(name)) ||
                     folder;
        }
        // Filtering leaves the paging members alone, so a page can hold fewer children than its
        // indexes suggest, or none at all while hasNextPage is true.
        if (passes) result["children"].push_back(child);
    }
    return result;
}

std::string CloudConnect::getCloudDataList(std::int64_t serviceId, std::int64_t parent,
                                           std::int64_t pageNo, std::int64_t dataType) {
    // The ids go on as decimal text, so service 3 with parent 0 asks for "3" and "0".
    return getCloudDataList(std::to_string(serviceId), std::to_string(parent),
                            static_cast<int>(pageNo), dataType);
}

std::string CloudConnect::getCloudDataList(const std::string& serviceId, const std::string& parent,
                                           int pageNo, std::int64_t dataType) {
    // Clears the previous answer first, so that lastData() read while this call is still waiting
    // shows an empty page instead of the folder listed before.
    SetLastData(Json{{"children", Json::array()}, {"paging", Json::object()}});
    const int pageSize = UBOConfig::sharedInstance().numberForKey("zcsPageCount");
    const Json result = Blocking(
        {"CloudConnect. getCloudImageList", "CloudConnect. getCloudImageList. wait..."},
        [&](std::shared_ptr<WrapperCall> call) {
            // The outer lambda may capture by reference because Blocking runs it before returning.
            // The completion may run later on another thread, so it keeps its own copies of what
            // it needs.
            LibZCS::sharedInstance().getContentsList(
                serviceId, parent, pageNo, pageSize,
                [call, serviceId, dataType](const std::optional<SuccessValue>& value,
                                            const std::optional<ClientError>& error) {
                    if (error) {
                        LogE("CloudConnect. getCloudImageList. error=%s",
                             error->description().c_str());
                        call->finish(createErrorInfo(static_cast<int>(error->code),
                                                     "getCloudImageList error"));
                        return;
                    }
                    call->finish(folderPageFromAnswer(
                        serviceId, dataType, value.value_or(SuccessValue(Json::object()))));
                });
        });
    return cloud::WrapperJsonText(result);
}

// ---- local files ----

std::string CloudConnect::FileKey(const std::string& entryId, std::int64_t updateTime) {
    // An id that can name a file is its own key, so the file is found again after a restart. Other
    // ids get a UUID known only to the cache in memory; once that is gone, the entry is downloaded
    // again under a new name.
    if (cloud::IsPlainFileName(entryId, kMaxEntryIdBytes)) return entryId;
    std::shared_ptr<PathKeyCache> cache;
    {
        // The lock covers only fetching or creating the pointer. The copy keeps the cache alive if
        // initialize replaces it meanwhile, and keyFor does its own locking.
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_DownloadImagePathCache) m_DownloadImagePathCache = std::make_shared<PathKeyCache>();
        cache = m_DownloadImagePathCache;
    }
    // The update time is part of the cache name, so a changed entry gets a key of its own.
    return cache->keyFor(entryId + "_" + std::to_string(updateTime));
}

// Answers from the local file when there is one and downloads it otherwise. Either way the result
// holds the local path, after a possible conversion to JPEG, and the entry id as originalUri.
// Errors come back as JSON text as well.
std::string CloudConnect::getCloudContent(const std::string& serviceId, const std::string& entryId,
                                          std::int64_t updateTime, const std::string& mimeType) {
    const std::string key = FileKey(entryId, updateTime);
    LogD("CloudConnect. getCloudContent fileKey=%s", key.c_str());
    const std::string folder =
        (std::filesystem::path(paths::TemporaryPath()) / "CloudData").string();
    // The update time in the name makes a newer version of an entry miss the older file. Key
    // "abc", time 7 and "image/jpeg" give "abc_7.jpg" in the CloudData folder.
    const std::string path =
        folder + "/" + key + "_" + std::to_string(updateTime) + extensionFromMimeType(mimeType);
    // Must come before the download, which writes into this folder. On failure the error text is
    // returned directly and the last data stays as it was.
    if (const int error = platform::MakeFolder(folder, 0700, true); error != 0) {
        LogE("CloudConnect. create cloud contents download directory failed. error=%s",
             std::strerror(error));
        return createErrorJson(kFolderFailureCode,
                               "create cloud contents download directory failed");
    }
    if (FileExists(path)) {
        // No client call is needed here. convertHEIF still runs, since the stored file is the
        // original photo; it returns the JPEG made earlier if that is there, and otherwise tries
        // the conversion again.
        const Json result = {{"path", convertHEIF(path)}, {"originalUri", entryId}};
        SetLastData(result);
        return cloud::WrapperJsonText(result);
    }
    const Json result = Blocking(
        {"CloudConnect. getCloudContent", "CloudConnect. getCloudContent. wait..."},
        [&](std::shared_ptr<WrapperCall> call) {
            LibZCS::sharedInstance().getContent(
                serviceId, entryId, path,
                [call, path, entryId](const std::optional<ClientError>& error) {
                    if (!error) {
                        call->finish(Json());
                        return;
                    }
                    LogE("CloudConnect. getCloudContent. error=%s", error->description().c_str());
                    // A failed download leaves nothing, so that the next request downloads
                    // again.
                    if (FileExists(path)) ::unlink(path.c_str());
                    call->finish(
                        createErrorInfo(static_cast<int>(error->code), "getCloudContent error"));
                });
        });
    // Anything but null is the error from the completion, which Blocking has already stored as the
    // last data. On success Blocking stored null, so the real result is stored below.
    if (!result.is_null()) return cloud::WrapperJsonText(result);
    // Converted on the calling thread, never on the one that delivers the client's answers.
    const Json local = {{"path", convertHEIF(path)}, {"originalUri", entryId}};
    SetLastData(local);
    return cloud::WrapperJsonText(local);
}

// The product is taken in 64 bits because 50000 x 50000 would overflow an int. Negative sides
// count as 0, since the cast would turn them into huge values. 10000 x 10000 is exactly the limit
// and passes; 20000 x 20000 is four times over it.
bool CloudConnect::heicWithinBudget(const platform::PixelSize& size) {
    return static_cast<std::uint64_t>(std::max(size.width, 0)) *
               static_cast<std::uint64_t>(std::max(size.height, 0)) <=
           kMaxHeicPixels;
}

// Returns the path of a JPEG next to a HEIC/HEIF file, or the path it was given when the file is
// of another type, cannot be read, is too large or fails to convert. Callers therefore get a
// usable path in each case and no error.
std::string CloudConnect::convertHEIF(const std::string& path) {
    const std::string extension = Lower(ExtensionOf(path));
    if (extension != "heic" && extension != "heif") return path;
    // Only the extension changes, so "abc_7.heic" leads to "abc_7.jpg" in the same folder. A JPEG
    // found there is taken as the result of an earlier conversion.
    const std::string jpeg = std::filesystem::path(path).replace_extension("jpg").string();
    if (FileExists(jpeg)) return jpeg;
    // The download is outside input: its header decides whether it is decoded at all.
    const platform::PixelSize size = platform::ImageFileSize(path);
    // Has to come before the budget check, which counts a side of 0 or less as 0 pixels and would
    // let it pass.
    if (size.width <= 0 || size.height <= 0) {
        LogE("HEIF Read Error@");
        return path;
    }
    if (!heicWithinBudget(size)) {
        LogE("HEIF Read Error@ %dx%d is beyond the decoding budget", size.width, size.height);
        return path;
    }
    const platform::HeifConversion conversion = platform::ConvertHeifToJpeg(path, jpeg);
    if (!conversion.ok) {
        LogE("HEIF Read Error@ %s", conversion.error.c_str());
        return path;
    }
    return jpeg;
}

// ---- account operations ----

namespace {

// The start of a client operation on one service whose answer dictionary is handed on as it is
// (any other answer as an empty one).
std::function<void(std::shared_ptr<WrapperCall>)> ServiceOperation(
    void (LibZCS::*operation)(const std::string&, LibZCS::ValueCompletion),
    const std::string& serviceId, const std::string& errorLine, const std::string& fixedMessage) {
    // Captures by value, since the parameters are gone once this function returns. The completion
    // inside copies them again, so it does not depend on the outer lambda still existing.
    return [=](std::shared_ptr<WrapperCall> call) {
        (LibZCS::sharedInstance().*operation)(
            serviceId,
            [=](const std::optional<SuccessValue>& value, const std::optional<ClientError>& error) {
                if (error) {
                    // finish() may wake the waiting thread before the error is logged below. The
                    // log line uses only captured copies and the error argument, so that order
                    // does no harm.
                    call->finish(
                        CloudConnect::createErrorInfo(static_cast<int>(error->code), fixedMessage));
                    LogE("%s. service=%s, error=%s", errorLine.c_str(), serviceId.c_str(),
                         error->description().c_str());
                    return;
                }
                call->finish(Dictionary(value.value_or(SuccessValue(Json::object()))));
            });
    };
}

}  // namespace

// The member function passed to ServiceOperation selects the client call; waiting, storing the
// last data and building the error are the same as in getUserId. The two differ only in their
// texts and in that pointer.
std::string CloudConnect::logoutCloudService(const std::string& serviceId) {
    return cloud::WrapperJsonText(
        Blocking({"CloudConnect. logoutCloudService", "CloudConnect. logoutCloudService. wait..."},
                 ServiceOperation(&LibZCS::logout, serviceId, "CloudConnect. logoutCloudService",
                                  "logoutCloudService error")));
}

std::string CloudConnect::getUserId(const std::string& serviceId) {
    return cloud::WrapperJsonText(
        Blocking({"CloudConnect. getUserId", "CloudConnect. getUserId. wait..."},
                 ServiceOperation(&LibZCS::getUserId, serviceId, "CloudConnect. getUserId",
                                  "getUserId error")));
}

// Asks the client for the address at which the user grants access. The result tells whether that
// step is needed and, if so, carries the address as authUrl.
std::string CloudConnect::authorizeCloudService(const std::string& serviceId,
                                                const std::string& redirectUrl) {
    const Json result = Blocking(
        {"CloudConnect. authorizeCloudService", "CloudConnect. authorizeCloudService. wait..."},
        [&](std::shared_ptr<WrapperCall> call) {
            LibZCS::sharedInstance().authorize(
                serviceId, redirectUrl,
                [call](const std::optional<std::string>& url,
                       const std::optional<ClientError>& error) {
                    if (error) {
                        LogE("CloudConnect. authorizeCloudService. error=%s",
                             error->description().c_str());
                        // The client reports an existing authorization as an error, but for the
                        // caller it is a normal outcome: the result says that no authorization is
                        // required and has no errorCode.
                        if (error->code == LIBZCS_ERROR_ALREADY_AUTHORIZED) {
                            call->finish(Json{{"authRequired", false}});
                        } else {
                            call->finish(
                                createErrorInfo(static_cast<int>(error->code),
                                                "authorizeCloudService get auth url error"));
                        }
                        return;
                    }
                    // A success without an address still gives an authUrl member, as an empty
                    // string, so the shape of the result does not change.
                    call->finish(Json{{"authRequired", true}, {"authUrl", url.value_or("")}});
                });
        });
    return cloud::WrapperJsonText(result);
}

// maxItemCount is handed to the client as text, without being parsed or checked here. As with
// authUrl, a success that brings no address gives an empty filePickerUrl.
std::string CloudConnect::getFilePickerUrl(const std::string& serviceId,
                                           const std::string& maxItemCount) {
    const Json result = Blocking(
        {"CloudConnect. getFilePickerUrl", "CloudConnect. getFilePickerUrl. wait..."},
        [&](std::shared_ptr<WrapperCall> call) {
            LibZCS::sharedInstance().getFilePicker(
                serviceId, maxItemCount,
                [call](const std::optional<std::string>& url,
                       const std::optional<ClientError>& error) {
                    if (error) {
                        LogE("CloudConnect. getFilePickerUrl. error=%s",
                             error->description().c_str());
                        call->finish(createErrorInfo(static_cast<int>(error->code),
                                                     "getFilePickerUrl get filePickerUrl error"));
                        return;
                    }
                    call->finish(Json{{"filePickerUrl", url.value_or("")}});
                });
        });
    return cloud::WrapperJsonText(result);
}

// Passes the request to the client and returns an empty JSON object. It does not go through
// Blocking, so the last data is untouched, and a thread waiting in another operation still gets
// its result from that operation's own completion.
std::string CloudConnect::cancel() {
    LogI("CloudConnect. cancel");
    LibZCS::sharedInstance().cancel();
    return "{}";
}

}  // namespace pelor::ubodatamanager
