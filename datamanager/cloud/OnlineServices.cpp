// The default online services: forwards to the content-service and cloud-connect wrappers.
#include "cloud/OnlineServices.h"

#include <mutex>

#include "cloud/CMSConnect.h"
#include "cloud/CloudConnect.h"

namespace pelor::ubodatamanager {

namespace {

// Passes online-services calls on to the singletons of two wrappers and hands their results back
// unchanged. The forwarder keeps no state of its own, so one static instance serves every caller.
// OnlineServices() chooses between that instance and a replacement, and both it and the setter
// take the same mutex around the pointer. A replacement has to be installed before the code under
// test fetches its reference, because a reference already handed out does not change.
class WrapperServices : public IOnlineServices {
public:
    std::string getCMSTemplateList(const std::string& typeList, std::int64_t lastUpdate) override {
        return CMSConnect::sharedInstance().getCMSTemplateList(typeList, lastUpdate);
    }
    std::string getNoticeFeed(std::int64_t lastUpdate) override {
        return CMSConnect::sharedInstance().getNoticeFeed(lastUpdate);
    }
    std::string getCMSPickupContents(std::int64_t lastUpdate) override {
        return CMSConnect::sharedInstance().getCMSPickupContents(lastUpdate);
    }
    std::string downloadTemplateThumbnails(const std::string& thumbnailsJson) override {
        return CMSConnect::sharedInstance().downloadTemplateThumbnails(thumbnailsJson);
    }
    std::string downloadTemplate(const std::string& themeId, const std::string& url) override {
        return CMSConnect::sharedInstance().downloadTemplate(themeId, url);
    }
    std::string cancelDownloadTemplate() override {
        return CMSConnect::sharedInstance().cancelDownloadTemplate();
    }
    std::string listContentTypeDownload() override {
        return CMSConnect::sharedInstance().listContentTypeDownload();
    }
    std::vector<std::string> allContentTypeDownloadList() override {
        return CMSConnect::sharedInstance().allContentTypeDownloadList();
    }
    std::string downloadContent(const std::string& url) override {
        return CMSConnect::sharedInstance().downloadContent(url);
    }
    std::string getCloudServiceList() override {
        return CloudConnect::sharedInstance().getCloudServiceList();
    }
    std::string authorizeCloudService(const std::string& service,
                                      const std::string& redirectUrl) override {
        return CloudConnect::sharedInstance().authorizeCloudService(service, redirectUrl);
    }
    std::string getCloudDataList(const std::string& service, const std::string& entryId, int pageNo,
                                 int dataType) override {
        // The ids are the service's texts ("0001" is not 1).
        return CloudConnect::sharedInstance().getCloudDataList(service, entryId, pageNo, dataType);
    }
    std::string getCloudContent(const std::string& service, const std::string& entryId,
                                std::int64_t datetime, const std::string& mimeType) override {
        return CloudConnect::sharedInstance().getCloudContent(service, entryId, datetime, mimeType);
    }
    std::string logoutCloudService(const std::string& service) override {
        return CloudConnect::sharedInstance().logoutCloudService(service);
    }
    std::string getUserId(const std::string& service) override {
        return CloudConnect::sharedInstance().getUserId(service);
    }
    // The wrapper's cancel() takes no service or entry, so a caller cannot say here which request
    // it means.
    std::string cancelGetCloudContent() override { return CloudConnect::sharedInstance().cancel(); }
    std::string getFilePickerUrl(const std::string& service,
                                 const std::string& maxItemCount) override {
        return CloudConnect::sharedInstance().getFilePickerUrl(service, maxItemCount);
    }
};

// Guards the pointer below, not the calls made on the object it points to.
std::mutex g_ServicesMutex;
// Not owned: the setter stores the bare pointer and nothing here deletes it.
IOnlineServices* g_Replacement = nullptr;

}  // namespace

IOnlineServices& OnlineServices() {
    // Built on the first call, which C++ makes thread-safe by itself, so it needs no lock.
    static WrapperServices wrappers;
    std::lock_guard<std::mutex> lock(g_ServicesMutex);
    // The lock ends with this return while the caller goes on using the reference. A replacement
    // must therefore stay alive until its last user is done, even after it has been swapped out.
    return g_Replacement != nullptr ? *g_Replacement : wrappers;
}

void SetOnlineServicesForTesting(IOnlineServices* services) {
    std::lock_guard<std::mutex> lock(g_ServicesMutex);
    g_Replacement = services;
}

}  // namespace pelor::ubodatamanager
