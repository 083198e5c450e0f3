/*
 * Builds the resource folder path and the application folder name from the current configuration
 * at call time; a missing base path gives an empty path, an absent or rejected name a fixed one.
 */
#include "app/store/ResourceFolder.h"

#include "app/config/UBOConfig.h"
#include "app/log/CFileUtil.h"
#include "app/store/PathChecks.h"

namespace pelor::ubodatamanager {

std::string ResourceFolder() {
    const std::optional<std::string> base = UBOConfig::sharedInstance().appBasePath();
    if (!base || base->empty()) {
        return "";
    }
    return util::CFileUtil::Combine(*base, "addons/pelor-ubodt/res");
}

std::string ApplicationFolderName() {
    const std::optional<std::string> name = UBOConfig::sharedInstance().appName();
    return name && IsValidFolderId(*name) ? *name : "UboDataManager";
}

}  // namespace pelor::ubodatamanager
