#include "cloud/CMSConnect.h"

#include <nlohmann/json.hpp>

#include "app/error/ErrorResultText.h"

namespace pelor::ubodatamanager {

namespace {

std::string NotInitialized() {
    return CreateErrorResultText(kErrorFamilyContentService, 0, "LibCMS Not initialized");
}

}  // namespace

CMSConnect& CMSConnect::sharedInstance() {
    static CMSConnect instance;
    return instance;
}

bool CMSConnect::initialize() {
    return false;
}

std::string CMSConnect::getCMSTemplateList(const std::string&, std::int64_t) {
    return NotInitialized();
}

std::string CMSConnect::getNoticeFeed(std::int64_t) {
    return NotInitialized();
}

std::string CMSConnect::getCMSPickupContents(std::int64_t) {
    return NotInitialized();
}

std::string CMSConnect::downloadTemplateThumbnails(const std::string&) {
    return NotInitialized();
}

std::string CMSConnect::downloadTemplate(const std::string&, const std::string&) {
    return NotInitialized();
}

std::string CMSConnect::cancelDownloadTemplate() {
    return NotInitialized();
}

std::string CMSConnect::listContentTypeDownload() {
    nlohmann::json reply = {{"list_type_content", allContentTypeDownloadList()}};
    return reply.dump();
}

std::vector<std::string> CMSConnect::allContentTypeDownloadList() {
    return {};
}

std::string CMSConnect::downloadContent(const std::string&) {
    // The client's "not initialised" code: there is no client to download with.
    return CreateErrorResultText(kErrorFamilyContentService, 1001, "download content error");
}

}  // namespace pelor::ubodatamanager
