// The command object behind the C interface: start-up, the end call and the command table.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/MallocText.h"

namespace pelor::ubodatamanager {

// The command object behind the C interface: start-up, the end call and the routing of every
// command name of execute to its handler. It has no state; everything lives in the services it
// calls.
class UBODesktop {
public:
    static UBODesktop& GetInstance();
    void Destroy() {}

    // Start-up; answers {"needsLoadPreset":true} or {"needsLoadPreset":false}.
    std::string initialize(const std::string& configText);
    // Logs the argument and answers {}; releases nothing.
    std::string terminate(const std::string& arguments);
    // The reply of the command named exactly (case-sensitive, untrimmed) methodName, or the
    // no-such-method reply. Never throws.
    std::string execute(const std::string& methodName, const std::string& arguments);
    // The same reply in a block of the C allocator, for the C interface to hand over: a command
    // that makes its reply in such a block passes it on uncopied, every other reply is copied.
    util::MallocText executeToBlock(const std::string& methodName, const std::string& arguments);

    // Life-cycle commands.
    std::string startApplication(const std::string& arguments);
    std::string terminateApplication(const std::string& arguments);
    std::string contestsInitalize(const std::string& arguments);
    std::string networkInitialize(const std::string& arguments);

    // The reply of a name that no handler answers.
    static std::string NoSuchMethodReply();

    // The names of the command table, in its order.
    static std::vector<std::string_view> CommandNames();

    using Handler = std::string (*)(const std::string&);
    // Tests only: execute runs handler for the command named name (under the command's own lock)
    // instead of its handler, until called again with nullptr. False for a name outside the
    // table.
    static bool ReplaceHandlerForTesting(std::string_view name, Handler handler);

private:
    UBODesktop() = default;
};

// Serialises the handlers of the few commands that must never overlap.
std::mutex& uboMutex();

}  // namespace pelor::ubodatamanager
