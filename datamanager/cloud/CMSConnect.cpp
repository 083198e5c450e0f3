// The blocking front of the content-service client: one call, one operation, one JSON result.
#include "cloud/CMSConnect.h"

#include <filesystem>
#include <memory>

#include "UBODataManager.h"
#include "base/config/UBOConfig.h"
#include "base/error/ErrorResultText.h"
#include "base/locale/UBOLocale.h"
#include "base/paths/StorePaths.h"
#include "cloud/LibCMS.h"
#include "cloud/WrapperCall.h"
#include "core/json/JsonText.h"

namespace pelor::ubodatamanager {

using cloud::ClientError;
using cloud::WrapperCall;
using Json = nlohmann::json;

namespace {

// Longest file name the file systems take.
constexpr std::size_t kMaxFileNameBytes = 255;

// Makes the asynchronous content-service client look synchronous. An operation creates a shared
// WrapperCall, hands the client a completion that finishes it, and blocks in wait until the result
// arrives as JSON. initialize has to succeed before the calls that test isConnectable reach the
// client; until then they answer an error text. List calls share RunListOperation, which also
// records its result for lastData, while the two single-file downloads share
// DownloadToTemporaryFolder.
std::string NotInitialized() {
    return CMSConnect::createErrorJson(0, "LibCMS Not initialized");
}

std::string PathAnswer(const std::string& path) {
    // The path is written as a JSON string: a path may hold a quotation mark.
    return "{\"path\": " + cloud::WrapperJsonText(path) + " }";
}

int ErrorCode(const ClientError& error) {
    return static_cast<int>(error.code);
}

}  // namespace

CMSConnect& CMSConnect::sharedInstance() {
    static CMSConnect instance;
    return instance;
}

// The code is part of the text: NotInitialized passes 0, which gives "10210000".
std::string CMSConnect::createErrorJson(int code, const std::string& message) {
    return CreateErrorResultText(kErrorFamilyContentService, code, message);
}

Json CMSConnect::createErrorInfo(int code, const std::string& message) {
    // The code is a number here, where createErrorJson writes it as text; code 12 becomes
    // 10210012.
    return Json{{"errorCode", 10210000LL + code}, {"errorMessage", message}};
}

// Returns a copy made under the lock, so the caller can read it while another thread stores a
// newer result.
Json CMSConnect::lastData() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_LastData;
}

void CMSConnect::SetLastData(const Json& value) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_LastData = value;
}

void CMSConnect::resetForTesting() {
    m_IsInitialized = false;
    SetLastData(Json());
}

bool CMSConnect::initialize() {
    LogI("CMSConnect. Start Initailize CMS");
    const UBOConfig& config = UBOConfig::sharedInstance();
    LibCMSConnectSettings settings;
    settings.retryCount = config.numberForKey("cmsRetryCount");
    settings.retryInterval = config.numberForKey("cmsRetryInterval");
    settings.connectionTimeout = config.numberForKey("cmsConnectionTimeout");
    settings.logLevel = config.numberForKey("libCMSLogLevel");
    settings.logPath = (std::filesystem::path(paths::LogRootPath()) / "logs").string();
    const UBOLocale& locale = UBOLocale::sharedInstance();
    // The completion shares ownership of the call, so the object exists for as long as either side
    // needs it.
    auto call = std::make_shared<WrapperCall>();
    LibCMS::sharedInstance().initialize(
        config.stringForKey("cmsServer"), config.stringForKey("userAgent"),
        config.appVersion().value_or(""), "UBOE_LIST", locale.REGION(), locale.AREA(),
        locale.LANG(), settings, [call](const std::optional<ClientError>& error) {
            if (error) LogE("CMSConnect Initailize. error=%s", error->description().c_str());
            call->finish(!error);
        });
    LogD("CMSConnect. initialize. wait...");
    // The flag follows the latest attempt, so a failed repeat closes the connectable calls again
    // even after an earlier success.
    m_IsInitialized = call->wait().get<bool>();
    return m_IsInitialized;
}

// ---- list operations ----

struct CMSConnect::ListOperation {
    // These are borrowed pointers, so the texts must outlive the operation; the instances below
    // use string literals.
    const char* entry;
    const char* wait;
    const char* error;  // prefix of the error line
    const char* fixedMessage;
    bool additional;  // the client's additional-list operation
};

Json CMSConnect::RunListOperation(const ListOperation& operation, const std::string& listType,
                                  std::int64_t lastUpdate) {
    LogI("%s", operation.entry);
    auto call = std::make_shared<WrapperCall>();
    // The completion takes this copy by value and so does not depend on the caller's operation
    // object.
    const ListOperation op = operation;
    auto completion = [call, op, lastUpdate](const std::optional<Json>& contents,
                                             const std::optional<LibCMSDate>& updated,
                                             const std::optional<ClientError>& error) {
        if (error) {
            LogE("%s%s", op.error, error->description().c_str());
            // An unchanged list arrives as an error but is answered as a success: the caller gets
            // its own lastUpdate back, without "content_list" or an error code. A request with
            // 1700000000 yields {"lastUpdate": 1700000000}.
            if (error->code == LIBCMS_ERROR_NOT_MODIFIED) {
                call->finish(Json{{"lastUpdate", lastUpdate}});
            } else {
                // The caller gets the operation's fixed message; the client's own description goes
                // to the log only.
                call->finish(createErrorInfo(ErrorCode(*error), op.fixedMessage));
            }
            return;
        }
        Json result = Json::object();
        // Without a date from the client the caller's time is kept, so its next request asks from
        // the same point again.
        result["lastUpdate"] = updated ? cloud::SecondsFromTime(*updated) : lastUpdate;
        if (contents && contents->is_object()) {
            // The list is copied only when it is there, so contents without it give the same shape
            // as an unchanged list.
            const auto it = contents->find("content_list");
            if (it != contents->end()) result["content_list"] = *it;
        }
        call->finish(std::move(result));
    };
    LibCMS& client = LibCMS::sharedInstance();
    const LibCMSDate since = cloud::TimeFromSeconds(lastUpdate);
    if (operation.additional) {
        client.getContentsAdditionalList(listType, since, completion);
    } else {
        client.getContentsList(listType, since, completion);
    }
    LogD("%s", operation.wait);
    Json result = call->wait();
    // Error dictionaries are recorded too, so lastData can hold one. With several list calls at
    // once, the one that gets here last decides what it holds.
    SetLastData(result);
    return result;
}

Json CMSConnect::getUpdateTemplateList(const std::string& listType, std::int64_t lastUpdate) {
    static const ListOperation kOperation = {
        "CMSConnect getUpdateTemplateList.", "CMSConnect. getUpdateTemplateList. wait...",
        "CMSConnect getUpdateTemplateList. error=", "get update template list error", false};
    return RunListOperation(kOperation, listType, lastUpdate);
}

std::string CMSConnect::getCMSTemplateList(const std::string& listType,
                                           std::int64_t lastUpdateTime) {
    LogI("CMSConnect getCMSTemplateList.");
    // This answer comes before any list operation starts, so lastData keeps its earlier value.
    if (!isConnectable()) return NotInitialized();
    // A failure of the operation itself passes through here as the dictionary from
    // createErrorInfo, so its code is a number, while the answer for a missing set-up carries it
    // as text.
    return cloud::WrapperJsonText(getUpdateTemplateList(listType, lastUpdateTime));
}

std::string CMSConnect::getNoticeFeed(std::int64_t lastUpdateTime) {
    static const ListOperation kOperation = {
        "CMSConnect getNoticeFeed.", "CMSConnect getNoticeFeed. wait...",
        "CMSConnect getNoticeFeed. error=", "get notice feed error", true};
    if (!isConnectable()) return NotInitialized();
    return cloud::WrapperJsonText(RunListOperation(kOperation, "info", lastUpdateTime));
}

std::string CMSConnect::getCMSPickupContents(std::int64_t lastUpdateTime) {
    static const ListOperation kOperation = {
        "CMSConnect getCMSPickupContents.", "CMSConnect getCMSPickupContents. wait...",
        "CMSConnect getCMSPickupContents. error=", "get pickup contents error", true};
    if (!isConnectable()) return NotInitialized();
    return cloud::WrapperJsonText(RunListOperation(kOperation, "pickup", lastUpdateTime));
}

// ---- content types ----

std::string CMSConnect::listContentTypeDownload() {
    Json reply = {{"list_type_content", allContentTypeDownloadList()}};
    return cloud::WrapperJsonText(reply);
}

std::vector<std::string> CMSConnect::allContentTypeDownloadList() {
    std::vector<std::string> types;
    const std::optional<Json> list = LibCMS::sharedInstance().getContentsMainList();
    // Without a main list the result is empty rather than an error, and listContentTypeDownload
    // then answers an empty array.
    if (!list) return types;
    for (const Json& element : *list) {
        if (!element.is_object()) continue;
        const auto it = element.find("list_type");
        if (it == element.end() || !it->is_string()) continue;
        const std::string& type = it->get_ref<const std::string&>();
        // "pickup" and "info" are fetched by getCMSPickupContents and getNoticeFeed; the remaining
        // types keep the order of the main list, duplicates included.
        if (type == "common" || type == "pickup" || type == "info") continue;
        types.push_back(type);
    }
    return types;
}

// ---- downloads ----

std::string CMSConnect::downloadTemplateThumbnails(const std::string& thumbnailsJson) {
    LogI("CMSConnect downloadTemplateThumbnails.");
    if (!isConnectable()) return NotInitialized();
    Json list;
    // Text that is not a JSON array counts as an empty list, so nothing is downloaded and the
    // answer is "{}".
    if (!json::ParseJsonText(thumbnailsJson, list) || !list.is_array()) list = Json::array();
    // A missing or non-text member becomes an empty string, and the element is still passed to the
    // client.
    auto text = [](const Json& element, const char* key) {
        if (!element.is_object()) return std::string();
        const auto it = element.find(key);
        return it != element.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // The thumbnails are fetched strictly one after another. The first failure ends the loop: with
    // three elements and an error on the second, the third is never requested and the file of the
    // first is left in place.
    for (const Json& element : list) {
        auto call = std::make_shared<WrapperCall>();
        LibCMS::sharedInstance().getThumbnail(
            text(element, "thumbnailUrl"), text(element, "outputPath"),
            [call](const std::optional<ClientError>& error) {
                if (!error) {
                    // A null result stands for success, because a failure finishes the call with a
                    // string; the test after the wait relies on this difference.
                    call->finish(Json());
                    return;
                }
                LogE("CMSConnect downloadTemplateThumbnails. error=%s",
                     error->description().c_str());
                call->finish(
                    createErrorJson(ErrorCode(*error), "download template thumbnail error"));
            });
        LogD("CMSConnect downloadTemplateThumbnails. wait...");
        const Json failure = call->wait();
        LogD("CMSConnect downloadTemplateThumbnails. done.");
        if (failure.is_string()) return failure.get<std::string>();
    }
    return "{}";
}

std::string CMSConnect::DownloadToTemporaryFolder(const char* name, const char* failure,
                                                  const std::string& url,
                                                  const std::string& fileName) {
    const std::string folder = paths::TemporaryPath();
    // Joining with an absolute file name discards the folder altogether, and one with ".." can
    // climb out of it, so the joined path is tested before the client sees it.
    const std::string path = (std::filesystem::path(folder) / fileName).string();
    if (!cloud::IsDirectlyInside(path, folder)) {
        LogE("%s. error=%s", name, "the file name leaves the temporary folder");
        return createErrorJson(LIBCMS_ERROR_INVALID_PARAM, failure);
    }
    auto call = std::make_shared<WrapperCall>();
    // The completion captures strings of its own rather than the pointers passed in, whose
    // lifetime is the caller's affair.
    const std::string errorPrefix = std::string(name) + ". error=";
    const std::string failureText = failure;
    LibCMS::sharedInstance().getContent(
        url, path, [call, errorPrefix, failureText](const std::optional<ClientError>& error) {
            if (!error) {
                call->finish(Json());
                return;
            }
            LogE("%s%s", errorPrefix.c_str(), error->description().c_str());
            call->finish(createErrorJson(ErrorCode(*error), failureText));
        });
    LogD("%s. wait...", name);
    const Json error = call->wait();
    // The path is reported only after the client has finished without error, so the caller can
    // open the file once it has the answer.
    return error.is_string() ? error.get<std::string>() : PathAnswer(path);
}

std::string CMSConnect::downloadTemplate(const std::string&, const std::string& url) {
    LogI("CMSConnect downloadTemplate.");
    if (!isConnectable()) return NotInitialized();
    // The name comes from the address: only a plain file name is taken as it is.
    std::string name = cloud::LastPathComponentOfUrl(url);
    // The file may thus bear a name unrelated to the address, and the caller has to take the path
    // from the answer instead of deriving it.
    if (!cloud::IsPlainFileName(name, kMaxFileNameBytes)) name = cloud::NewUuidText();
    return DownloadToTemporaryFolder("CMSConnect downloadTemplate", "download template error", url,
                                     name);
}

std::string CMSConnect::cancelDownloadTemplate() {
    LogI("CMSConnect cancelDownloadTemplate.");
    if (!isConnectable()) return NotInitialized();
    // downloadTemplate blocks its thread until its completion runs, so a cancellation has to come
    // from another thread. This call does not wait for the download to end; the blocked call
    // returns through its own completion.
    LibCMS::sharedInstance().cancel();
    return "{}";
}

std::string CMSConnect::downloadContent(const std::string& url) {
    LogI("CMSConnect downloadContent.");
    // A new name for each call keeps repeated downloads of one address in separate files, and the
    // answer is the only place where the caller learns it.
    return DownloadToTemporaryFolder("CMSConnect downloadContent", "download content error", url,
                                     cloud::NewUuidText());
}

}  // namespace pelor::ubodatamanager
