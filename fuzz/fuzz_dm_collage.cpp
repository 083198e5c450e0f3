// Arbitrary chains of the collage commands: each line of the input is one command, its first
// byte choosing the handler and the rest being the argument text. Every reply must be JSON, and
// every rectangle answered must lie inside the print that was last set up.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "api/UBODesktopCollage.h"
#include "core/collage/CollageSetting.h"

namespace {

namespace commands = pelor::ubodatamanager::commands;

using Handler = std::string (*)(const std::string&);

const Handler kHandlers[] = {
    commands::setCollageType,
    commands::initializeCollagePrint,
    commands::getImageNumOnOnePrint,
    commands::addCollageImage,
    commands::calculateCollageLayoutWithCheckResult,
    commands::getCollageLayout,
    commands::resetCollageCounter,
};
constexpr std::size_t kHandlerCount = sizeof kHandlers / sizeof kHandlers[0];
const std::string kTrue = R"({ "result" : "true"})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pelor::ubodatamanager::collage_detail::ResetCollageStateForTesting();
    const std::string input(reinterpret_cast<const char*>(data), size);
    long long printWidth = 0;
    long long printHeight = 0;
    std::size_t start = 0;
    for (int line = 0; line < 200 && start < input.size(); ++line) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos) {
            end = input.size();
        }
        // The digits '0' to '6' name the handlers in the order of the table.
        const std::size_t choice = (static_cast<unsigned char>(input[start]) + 1u) % kHandlerCount;
        const std::string arguments = input.substr(start + 1, end - start - 1);
        start = end + 1;

        const std::string reply = kHandlers[choice](arguments);
        const nlohmann::json parsed = nlohmann::json::parse(reply, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            std::abort();
        }
        if (kHandlers[choice] == commands::initializeCollagePrint && reply == kTrue) {
            const nlohmann::json request = nlohmann::json::parse(arguments, nullptr, false);
            // Only plain integral sizes are tracked; others leave the rectangles unchecked.
            auto side = [&request](const char* key) -> long long {
                if (!request.is_object() || !request.contains(key) ||
                    !request[key].is_number_integer()) {
                    return 0;
                }
                const long long value = request[key].get<long long>();
                return value > 0 && value <= 2147483647 ? value : 0;
            };
            printWidth = side("printWidth");
            printHeight = side("printHeight");
        }
        if (kHandlers[choice] == commands::getCollageLayout && parsed.contains("x")) {
            const long long x = parsed["x"];
            const long long y = parsed["y"];
            const long long right = x + parsed["width"].get<long long>();
            const long long bottom = y + parsed["height"].get<long long>();
            if (printWidth > 0 && printHeight > 0 &&
                (x < 0 || y < 0 || right > printWidth || bottom > printHeight)) {
                std::abort();
            }
        }
    }
    return 0;
}
