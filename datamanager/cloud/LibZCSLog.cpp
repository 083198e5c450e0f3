// The cloud-connect client's log family.
#include "cloud/LibZCSLog.h"

#include <atomic>

namespace pelor::ubodatamanager {

namespace {
// Ties one log family to the shared client log functions, whose settings come from a replaceable
// source function held in an atomic pointer, so one thread can install it while another is
// logging.
std::atomic<std::optional<cloud::ClientLogSettings> (*)()> g_Source{nullptr};

std::optional<cloud::ClientLogSettings> ReadSettings() {
    // Loaded once, so the null test and the call use the same pointer even when another thread
    // replaces the source in between.
    auto source = g_Source.load();
    if (source == nullptr) return std::nullopt;
    return source();
}
}  // namespace

const cloud::ClientLogFamily kLibZCSLogFamily = {"[libzcs] ", "libzcs.log", &ReadSettings};

void SetLibZCSLogSettingsSource(std::optional<cloud::ClientLogSettings> (*source)()) {
    g_Source = source;
}

void LibZCSoutputLogToFile(const std::string& message) {
    cloud::ClientOutputLogToFile(kLibZCSLogFamily, message);
}

void LibZCSLogResponse(const std::string& name, const std::string& description) {
    cloud::ClientLogResponse(kLibZCSLogFamily, name, description);
}

bool LibZCSWritesResponses() {
    return cloud::ClientWritesResponses(kLibZCSLogFamily);
}

}  // namespace pelor::ubodatamanager
