#pragma once

#include <optional>
#include <string>

namespace pelor::ubodatamanager::platform {

// Loads the whole body of an http or https address with one GET on the calling thread:
// redirects followed (to http and https only), TLS verified, no check of the HTTP status.
// timeoutSeconds bounds the connect and any stretch without data. None when the address is not
// http or https, or the transfer fails.
std::optional<std::string> FetchUrlContents(const std::string& url, long timeoutSeconds = 60);

}  // namespace pelor::ubodatamanager::platform
