// The desktop's credential store.
#pragma once

// The desktop's credential store (the Secret Service, through libsecret): texts kept under a
// name in the default collection, with an item schema of our own whose one attribute "key"
// holds the name.
#include <optional>
#include <string>

namespace pelor::ubodatamanager::platform {

struct KeychainResult {
    bool ok = false;
    // The store's message when it failed; never holds the value.
    std::string message;
};

// Stores value under key, replacing an older value.
KeychainResult KeychainStore(const std::string& key, const std::string& value);

// The value stored under key; none when there is none or the store cannot be reached (message
// then says why).
std::optional<std::string> KeychainLookup(const std::string& key, std::string* message = nullptr);

}  // namespace pelor::ubodatamanager::platform
