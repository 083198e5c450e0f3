// Arbitrary HTTP answers (status, headers, body) through the transfer layer's response rule of
// both copies, the content client's typed-list filter and its update-time parser.
//
// Input: two bytes of status (modulo 1000), then header lines up to an empty line, then the
// body. The first three header values are the area, language and region of the filter.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cloud/LibCMS.h"
#include "cloud/TransferClient.h"

namespace {

using namespace pelor::ubodatamanager;

void Check(bool condition) {
    if (!condition) std::abort();
}

bool Contains(const std::string& text, const std::string& needle) {
    return !needle.empty() && text.find(needle) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const long status = ((data[0] << 8) | data[1]) % 1000;
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t split = rest.find("\n\n");
    const std::string head = split == std::string::npos ? rest : rest.substr(0, split);
    const std::string body = split == std::string::npos ? "" : rest.substr(split + 2);

    std::vector<std::string> values;
    std::size_t start = 0;
    while (start <= head.size()) {
        std::size_t end = head.find('\n', start);
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(start, end - start);
        const std::size_t colon = line.find(':');
        values.push_back(colon == std::string::npos ? line : line.substr(colon + 1));
        start = end + 1;
    }
    for (const std::string& value : values) {
        if (auto date = ParseCMSUpdateTime(value)) {
            // A parsed time always parses again from its own fields' shape.
            Check(value.size() == 21 || value.size() == 26);
        }
    }

    for (const cloud::TransferFlavor* flavor :
         {&zcs_macos::TransferClient::kFlavor, &cms_macos::TransferClient::kFlavor}) {
        const cloud::ResponseOutcome outcome = cloud::ApplyResponseRule(*flavor, status, body);
        Check(outcome.success.has_value() != outcome.failure.has_value());
        if (outcome.failure) {
            Check(outcome.failure->code == status);
            Check(outcome.failure->userInfo.at(flavor->responseDataKey) == body);
            Check(!(status >= 200 && status <= 299));
        }
        if (!outcome.success) continue;
        Check((status >= 200 && status <= 299) || (status >= 400 && status <= 499));
        const std::string area = values.size() > 0 ? values[0] : "";
        const std::string lang = values.size() > 1 ? values[1] : "";
        const std::string region = values.size() > 2 ? values[2] : "";
        const nlohmann::json kept = FilterCMSContentsList(*outcome.success, area, lang, region);
        Check(kept.size() == 1 && kept["content_list"].is_array());
        for (const auto& element : kept["content_list"]) {
            for (const auto& [key, value] :
                 {std::pair<const char*, const std::string&>{"area_id", area},
                  {"lang_id", lang},
                  {"res_id", region}}) {
                if (!element.contains(key)) continue;
                const auto& member = element[key];
                Check(member.is_string());
                const std::string& text = member.get_ref<const std::string&>();
                Check(Contains(text, value) || Contains(text, "ALL"));
            }
        }
    }
    return 0;
}
