// The store's folder layout as free functions: every path of the data folder and of the temporary
// folder that the store, the cloud clients and the log compose.
#pragma once

#include <string>

namespace pelor::ubodatamanager::paths {

// {AS}/Pelor/{applicationName}, {AS} being the user's application-support folder.
std::string AppDataPath();
// The data folder, under which the log files go.
std::string LogRootPath();
// {appData}/WorkData, {appData}/TemplateData, {appData}/ga.
std::string WorkRootPath();
std::string TemplateRootPath();
std::string GaCachePath();
// {workRoot}/{workId} and its pictures, templates and thumbnails folders.
std::string WorkDirectoryPath(const std::string& workId);
std::string PicturesInWorkDirectoryPath(const std::string& workId);
std::string TemplatesInWorkDirectoryPath(const std::string& workId);
std::string ThumbnailInWorkDirectoryPath(const std::string& workId);
// {templateRoot}/{themeId} and {templateRoot}/thumbnails.
std::string TemplateDirectoryPath(const std::string& themeId);
std::string TemplateThumbnailPath();
// {tmp}/ubo, {tmp} being the user's private temporary folder, and {tmp}/ubo/cloudicons.
std::string TemporaryPath();
std::string CloudIconThumbnailPath();

}  // namespace pelor::ubodatamanager::paths
