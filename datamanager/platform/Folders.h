// The user's folders: home, data, configuration, private temporary and documents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pelor::ubodatamanager::platform {

// The user's home folder: $HOME, or the password database's entry when HOME is unset or empty.
std::string HomeFolder();

// The per-user data folder: $XDG_DATA_HOME when set and absolute, else ~/.local/share.
std::string ApplicationSupportFolder();

// The per-user configuration folder: $XDG_CONFIG_HOME when set and absolute, else ~/.config.
std::string ConfigFolder();

// The user's private temporary folder ${TMPDIR:-/tmp}/pelor-<uid>, made with mode 0700. An
// existing entry of that name is used only when it is a real folder (not a link) owned by the
// user with no group or other permission bits; otherwise the process takes a fresh private
// folder from mkdtemp beside it (logged as an error) and keeps using that one.
std::string TemporaryFolder();

// The user's Documents folder: XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents when it
// exists, else the home folder.
std::string DocumentsFolder();

// Creates the folder at path with mode (before the umask); with parents, the missing folders
// above it first and an existing folder counts as made. Answers 0 or the errno of the failure.
int MakeFolder(const std::string& path, unsigned mode, bool withParents);

struct VolumeSpace {
    std::uint64_t totalBytes;
    std::uint64_t freeBytes;
};

// The size and the space available to the user of the volume holding path (statvfs).
std::optional<VolumeSpace> VolumeSpaceOf(const std::string& path);

}  // namespace pelor::ubodatamanager::platform
