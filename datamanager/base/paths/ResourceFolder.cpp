// The host application's resource folder and the data folder's application name.
#include "base/paths/ResourceFolder.h"

#include "base/config/UBOConfig.h"
#include "base/log/CFileUtil.h"
#include "base/paths/PathChecks.h"

namespace pelor::ubodatamanager {

// Reads the shared configuration at each call and falls back to a fixed answer when a value is
// absent or unusable.
std::string ResourceFolder() {
    const std::optional<std::string> base = UBOConfig::sharedInstance().appBasePath();
    if (!base || base->empty()) {
        return "";
    }
    return util::CFileUtil::Combine(*base, "addons/pelor-ubodt/res");
}

std::string ApplicationFolderName() {
    const std::optional<std::string> name = UBOConfig::sharedInstance().appName();
    // The name becomes one component of a path, so "a/b" or ".." gives way to the default.
    return name && IsValidFolderId(*name) ? *name : "UboDataManager";
}

}  // namespace pelor::ubodatamanager
