// The data store's layout: its paths forwarded to the path composition, its folders, new ids.
#include "store/UboDataManager.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/error/ErrorResultText.h"
#include "base/log/CFileUtil.h"
#include "base/paths/PathChecks.h"
#include "base/paths/ResourceFolder.h"
#include "base/paths/StorePaths.h"
#include "base/preferences/UboPreferences.h"
#include "core/util/Util.h"
#include "platform/AtomicFile.h"
#include "platform/FileSync.h"
#include "platform/Folders.h"

namespace pelor::ubodatamanager {

namespace {

// Puts exactly one slash between the parts and looks at neither. An empty folder would yield
// "/name", a path at the root of the file system, so callers must rule that out first, as
// resourceFilePath does.
std::string Join(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

// The text a failed folder creation logs.
std::string FailureText(const std::string& path, int error) {
    return "Cannot create the folder " + path + ": " + std::strerror(error);
}

// Answers 0 on success and otherwise an errno value, which FailureText turns into words. Without
// withParents the parent folder has to be there already.
int MakeFolder(const std::string& path, bool withParents) {
    return platform::MakeFolder(path, 0777, withParents);
}

}  // namespace

// The instance is built on the first call, and the language makes that first call thread-safe. The
// constructor is private, so outside code reaches the store through this reference.
UboDataManager& UboDataManager::sharedManager() {
    static UboDataManager instance;
    return instance;
}

std::string UboDataManager::appDataPath() {
    return paths::AppDataPath();
}

std::string UboDataManager::logRootPath() {
    return paths::LogRootPath();
}

std::string UboDataManager::workRootPath() {
    return paths::WorkRootPath();
}

std::string UboDataManager::templateRootPath() {
    return paths::TemplateRootPath();
}

std::string UboDataManager::gaCachePath() {
    return paths::GaCachePath();
}

// The id goes to the path composition without a check here. createWorkDirectory and
// setupTemplateDirectory therefore test it with IsValidFolderId before they ask for a path.
std::string UboDataManager::workDirectoryPath(const std::string& workId) {
    return paths::WorkDirectoryPath(workId);
}

std::string UboDataManager::picturesInWorkDirectoryPath(const std::string& workId) {
    return paths::PicturesInWorkDirectoryPath(workId);
}

std::string UboDataManager::templatesInWorkDirectoryPath(const std::string& workId) {
    return paths::TemplatesInWorkDirectoryPath(workId);
}

std::string UboDataManager::thumbnailInWorkDirectoryPath(const std::string& workId) {
    return paths::ThumbnailInWorkDirectoryPath(workId);
}

std::string UboDataManager::templateDirectoryPath(const std::string& themeId) {
    return paths::TemplateDirectoryPath(themeId);
}

std::string UboDataManager::templateThumbnailPath() {
    return paths::TemplateThumbnailPath();
}

std::string UboDataManager::temporaryPath() {
    return paths::TemporaryPath();
}

std::string UboDataManager::cloudIconThumbnailPath() {
    return paths::CloudIconThumbnailPath();
}

std::string UboDataManager::splitPNGPath() {
    const std::string path = Join(platform::TemporaryFolder(), "ubo/decodedImages/splitPNG");
    const int error = MakeFolder(path, true);
    if (error != 0) {
        LogE("Error %s", FailureText(path, error).c_str());
    }
    // The path is handed out even when the folder could not be made; the failure shows just in the
    // log, and a caller notices it when its own write fails.
    return path;
}

std::string UboDataManager::createErrorJson(int32_t code, const std::string& message) {
    return CreateErrorResultText(kErrorFamilyDataManager, code, message);
}

std::string UboDataManager::resourcePath() const {
    const std::string path = ResourceFolder();
    LogD("resourcePath path=%s", path.c_str());
    return path;
}

std::string UboDataManager::resourceFilePath(const std::string& name) const {
    const std::string folder = resourcePath();
    // An unconfigured resource folder stays an empty path. Joined regardless, "a.json" would
    // become "/a.json" and be looked up at the file system root.
    return folder.empty() ? "" : Join(folder, name);
}

void UboDataManager::setupDirectory() {
    // The flag says whether missing parents are made too. Rows with false rely on their parent
    // being there when their turn comes, so the two roots must stay ahead of them.
    const std::pair<std::string, bool> rows[] = {
        {workRootPath(), true},
        {templateRootPath(), true},
        {templateThumbnailPath(), false},
        {temporaryPath(), false},
        {cloudIconThumbnailPath(), false},
    };
    // A row that fails is logged and the loop goes on, so one bad folder does not keep the others
    // from being made.
    for (const auto& [path, withParents] : rows) {
        std::error_code ignored;
        // Asked before MakeFolder, since afterwards the folder is there in either case and a new
        // one could not be told from an old one. The error_code overload does not throw; a failed
        // query counts as not existing and costs at most an extra sync.
        const bool existed = std::filesystem::is_directory(path, ignored);
        const int error = MakeFolder(path, withParents);
        if (error != 0) {
            LogE("Error %s", FailureText(path, error).c_str());
        } else if (!existed) {
            // A folder made here (with its parents) is on disk before anything goes into it.
            platform::SyncFoldersUpTo(path + "/", platform::ApplicationSupportFolder());
        }
    }
}

void UboDataManager::removeTemporaryFiles() {
    for (const std::string& folder :
         {appDataPath(), temporaryPath(), UboPreferences::preferencesFolder()}) {
        platform::RemoveTemporaryFiles(folder, true);
    }
}

void UboDataManager::createWorkDirectory(const std::string& workId) {
    if (!IsValidFolderId(workId)) {
        return;
    }
    const std::string work = workDirectoryPath(workId);
    // Made without parents, so the work root has to exist, which setupDirectory sees to.
    const bool created = MakeFolder(work, false) == 0;
    bool filled = false;
    for (const std::string& folder :
         {picturesInWorkDirectoryPath(workId), templatesInWorkDirectoryPath(workId),
          thumbnailInWorkDirectoryPath(workId)}) {
        // MakeFolder stands on the left of the || so that it runs for each of the three folders.
        // With filled first, one success would short-circuit the rest and leave their folders
        // unmade.
        filled = MakeFolder(folder, false) == 0 || filled;
    }
    // New folders are on disk before anything is written into them, so that later writes need
    // flush only the folder they write into.
    if (filled) platform::FileSync().SyncFolder(work);
    // The entry of the work folder itself lies in the work root, so syncing the work folder alone
    // would not cover it.
    if (created) platform::FileSync().SyncFolder(workRootPath());
}

void UboDataManager::newEditnigWorkDirectory(const std::string& workId) {
    createWorkDirectory(workId);
}

void UboDataManager::setupTemplateDirectory(const std::string& themeId, const std::string&) {
    if (!IsValidFolderId(themeId)) {
        return;
    }
    const std::string folder = templateDirectoryPath(themeId);
    // Each call makes a single level, so the order runs from the outer folder to the inner one:
    // the theme, then "template", then "template/qzr".
    MakeFolder(folder, false);
    MakeFolder(Join(folder, "template"), false);
    MakeFolder(Join(folder, "template/qzr"), false);
}

std::string UboDataManager::newImageId() const {
    unsigned char bytes[16];
    util::RandomUuidBytes(bytes);
    return util::FormatUuid(bytes, true);
}

std::optional<std::uint64_t> UboDataManager::freeDiskspace() const {
    // No value means the volume could not be read, which callers must keep apart from a full
    // volume that reports 0 free bytes. The log line shows 0 for both.
    const std::optional<platform::VolumeSpace> space =
        platform::VolumeSpaceOf(platform::DocumentsFolder());
    constexpr std::uint64_t kMiB = 1048576;
    // Whole MiB, rounded down: 1572864 free bytes are logged as 1. The casts are needed because
    // uint64_t is unsigned long on some platforms, while the format expects unsigned long long.
    LogD("Memory Capacity of %llu MiB with %llu MiB Free memory available.",
         static_cast<unsigned long long>(space ? space->totalBytes / kMiB : 0),
         static_cast<unsigned long long>(space ? space->freeBytes / kMiB : 0));
    if (!space) {
        return std::nullopt;
    }
    return space->freeBytes;
}

}  // namespace pelor::ubodatamanager
