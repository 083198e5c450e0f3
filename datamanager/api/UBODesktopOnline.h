// The host's content-service, cloud-connect and plain-fetch commands.
#pragma once

#include <string>

#include "cloud/OnlineServices.h"

namespace pelor::ubodatamanager {

namespace commands {

// The host's content-service, cloud-connect and plain-fetch commands, from the argument text to
// the reply text. The wrappers' answers are passed on unchanged.
std::string getCMSTemplateList(const std::string& arguments);
std::string getNoticeFeed(const std::string& arguments);
std::string getCMSPickupContents(const std::string& arguments);
std::string downloadTemplateThumbnails(const std::string& arguments);
std::string downloadTemplate(const std::string& arguments);
std::string cancelDownloadTemplate(const std::string& arguments);
std::string getAllTypeContentDownload(const std::string& arguments);
std::string getHttpContent(const std::string& arguments);
// {"url"}: the body of an http or https address when it is UTF-8, else "".
std::string getHttpJsonContent(const std::string& arguments);

std::string getCloudServiceList(const std::string& arguments);
std::string authorizeCloudService(const std::string& arguments);
// Runs under uboMutex (the dispatcher takes it).
std::string getCloudDataList(const std::string& arguments);
// Runs under uboMutex (the dispatcher takes it).
std::string getCloudContent(const std::string& arguments);
std::string logoutCloudService(const std::string& arguments);
std::string getUserId(const std::string& arguments);
std::string cancelGetCloudContent(const std::string& arguments);
std::string getFilePickerUrl(const std::string& arguments);

}  // namespace commands

}  // namespace pelor::ubodatamanager
