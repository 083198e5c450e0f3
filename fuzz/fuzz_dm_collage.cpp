// Arbitrary chains of the collage commands: each line of the input is one command, its first
// byte choosing the handler and the rest being the argument text. Every reply must be a JSON
// object, and no chain may crash or trip a sanitizer.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "app/UBODesktopCollage.h"
#include "core/CollageSetting.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pelor::ubodatamanager::collage_detail::ResetCollageStateForTesting();
    const std::string input(reinterpret_cast<const char*>(data), size);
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
    }
    return 0;
}
