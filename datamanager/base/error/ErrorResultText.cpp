// The error result texts: family and code joined into "errorCode" with its message.
#include "base/error/ErrorResultText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "UBODataManager.h"
#include "core/util/Utf8.h"

namespace pelor::ubodatamanager {

std::string CreateErrorResultText(const char* family, int number, const std::string& message) {
    char code[32];
    // Pads to four digits: family "1002" with number 7 gives "10020007"; a number above 9999
    // lengthens the code.
    std::snprintf(code, sizeof code, "%s%04d", family, number);
    // The message is repaired first because dump throws on invalid UTF-8.
    const std::string quoted = nlohmann::json(util::ToValidUtf8(message)).dump();
    return std::string("{ \"errorCode\" : \"") + code + "\", \"errorMessage\" : " + quoted + " }";
}

}  // namespace pelor::ubodatamanager

// Callable from C: exceptions end here as null, as does a failed allocation. The block comes from
// malloc and belongs to the caller; a null message counts as empty.
extern "C" UBO_EXPORT char* createErrorJson(int32_t number, const char* message) {
    try {
        const std::string text = pelor::ubodatamanager::CreateErrorResultText(
            pelor::ubodatamanager::kErrorFamilyDataManager, number,
            message != nullptr ? message : "");
        char* block = static_cast<char*>(std::malloc(text.size() + 1));
        if (block != nullptr) {
            std::memcpy(block, text.c_str(), text.size() + 1);
        }
        return block;
    } catch (...) {
        return nullptr;
    }
}
