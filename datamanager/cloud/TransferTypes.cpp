// The transfer layer's requests, errors and answer descriptions.
#include "cloud/TransferTypes.h"

#include <strings.h>

namespace pelor::ubodatamanager::cloud {

// Domain "D", code 5 and none of the three texts give "Error Domain=D Code=5".
std::string ClientError::description() const {
    std::string text = "Error Domain=" + domain + " Code=" + std::to_string(code);
    // A fixed key list keeps the order of the texts stable and keeps other entries, such as the
    // raw body, out of logs.
    for (const char* key :
         {kNSLocalizedDescriptionKey, kErrorDescriptionKey, kNSErrorFailingURLStringKey}) {
        if (auto it = userInfo.find(key); it != userInfo.end()) {
            // A query can carry request parameters, so each text goes through UrlWithoutQuery
            // before it is logged.
            text += std::string(" ") + key + "=\"" + platform::UrlWithoutQuery(it->second) + "\"";
        }
    }
    return text;
}

ClientError ErrorFromHttpError(const platform::HttpError& error) {
    ClientError result{error.domain, error.code, {}};
    result.userInfo[kNSLocalizedDescriptionKey] = error.description;
    // Without an address the key stays absent, so description() prints no empty text for it.
    if (!error.failingUrl.empty()) result.userInfo[kNSErrorFailingURLStringKey] = error.failingUrl;
    return result;
}

std::string DescribeValue(const SuccessValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    // The default error handler would throw on invalid UTF-8; replace writes U+FFFD instead.
    return std::get<nlohmann::json>(value).dump(2, ' ', false,
                                                nlohmann::json::error_handler_t::replace);
}

void URLRequest::setValue(const std::string& value, const std::string& field) {
    for (auto& [name, held] : headers) {
        // Setting "content-type" over a held "Content-Type" changes the value but keeps the held
        // spelling and position.
        if (strcasecmp(name.c_str(), field.c_str()) == 0) {
            held = value;
            return;
        }
    }
    headers.emplace_back(field, value);
}

}  // namespace pelor::ubodatamanager::cloud
