// Test code run in a child process with a small private tmpfs over one folder.
#pragma once

// Runs test code in a child process with a small tmpfs of its own mounted over one folder, so
// that writes there meet a full disk.
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace dm_test {

struct TmpfsRun {
    // The system refused the private mount namespace or the mount; why tells which.
    bool refused = false;
    std::string why;
    // What the body answered; null when the child died.
    nlohmann::json result;
    // A test assertion failed inside the child.
    bool failed = false;
};

// Forks a child that enters a mount namespace of its own (a user namespace as well where that
// is needed), mounts a tmpfs of sizeBytes over folder (made first) and answers body's value.
// Processes the body starts see the same tmpfs; it vanishes with the child, so the body checks
// the files in it itself. Nothing outside folder is changed for other processes.
TmpfsRun RunWithTmpfs(const std::string& folder, std::size_t sizeBytes,
                      const std::function<nlohmann::json()>& body);

// Fills the file system holding folder with a file there until nothing more fits.
void FillFileSystem(const std::string& folder);

}  // namespace dm_test
