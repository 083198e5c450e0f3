// One blocking GET of an http or https address.
#pragma once

#include <optional>
#include <string>

namespace pelor::ubodatamanager::platform {

// Loads the whole body of an http or https address with one GET, waiting on the calling thread:
// an HTTP session's request (its redirect, size and stall bounds included), no check of the HTTP
// status. timeoutSeconds is the session's time-out. None when the address is not http or
// https, or the transfer fails.
std::optional<std::string> FetchUrlContents(const std::string& url, long timeoutSeconds = 60);

}  // namespace pelor::ubodatamanager::platform
