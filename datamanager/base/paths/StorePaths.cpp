// The store's folder layout composed from the platform's folders: the data folder, the work and
// template roots and their subfolders, and the temporary folders.
#include "base/paths/StorePaths.h"

#include "base/paths/ResourceFolder.h"
#include "platform/Folders.h"

namespace pelor::ubodatamanager::paths {

namespace {

// Builds paths by plain concatenation, each function extending its parent folder's function, so a
// change to AppDataPath or TemporaryPath moves everything below it. Nothing is cached, created or
// checked for existence here. Ids are joined as given and must therefore be single path
// components.
std::string Join(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

}  // namespace

std::string AppDataPath() {
    return Join(Join(platform::ApplicationSupportFolder(), "Pelor"), ApplicationFolderName());
}

std::string LogRootPath() {
    return AppDataPath();
}

std::string WorkRootPath() {
    return Join(AppDataPath(), "WorkData");
}

std::string TemplateRootPath() {
    return Join(AppDataPath(), "TemplateData");
}

std::string GaCachePath() {
    return Join(AppDataPath(), "ga");
}

std::string WorkDirectoryPath(const std::string& workId) {
    return Join(WorkRootPath(), workId);
}

// With the work id "w1" and the default application name this gives
// {AS}/Pelor/UboDataManager/WorkData/w1/pictures.
std::string PicturesInWorkDirectoryPath(const std::string& workId) {
    return Join(WorkDirectoryPath(workId), "pictures");
}

std::string TemplatesInWorkDirectoryPath(const std::string& workId) {
    return Join(WorkDirectoryPath(workId), "templates");
}

std::string ThumbnailInWorkDirectoryPath(const std::string& workId) {
    return Join(WorkDirectoryPath(workId), "thumbnails");
}

std::string TemplateDirectoryPath(const std::string& themeId) {
    return Join(TemplateRootPath(), themeId);
}

// This folder sits among the theme folders, so a listing of the template root can contain it
// besides the theme ids.
std::string TemplateThumbnailPath() {
    return Join(TemplateRootPath(), "thumbnails");
}

// Unlike the data folder, this path does not contain the application name.
std::string TemporaryPath() {
    return Join(platform::TemporaryFolder(), "ubo");
}

std::string CloudIconThumbnailPath() {
    return Join(TemporaryPath(), "cloudicons");
}

}  // namespace pelor::ubodatamanager::paths
