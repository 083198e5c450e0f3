// The host application's read-only resource folder and the application folder name.
#pragma once

#include <string>

namespace pelor::ubodatamanager {

// {appBasePath}/addons/pelor-ubodt/res, the read-only resources of the host application; ""
// when the configuration names no base folder, so that every resource counts as missing.
std::string ResourceFolder();

// The configured application name when it is a single path component, else "UboDataManager":
// the name of the data folder and of the preferences folder.
std::string ApplicationFolderName();

}  // namespace pelor::ubodatamanager
