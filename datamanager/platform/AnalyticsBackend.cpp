// The analytics framework's default back end, keeping its records on this machine.
#include "platform/AnalyticsBackend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/FileSync.h"

namespace pelor::ubodatamanager::platform {

namespace {

// The default back end keeps what it collects on this machine: each record one JSON line in a
// queue file of its cache folder, while the user has agreed and not opted out. No endpoint is
// configured, so nothing leaves the machine; the API secret is held in memory only.
class LocalQueueServiceManager : public IAnalyticsServiceManager {
public:
    // A tracker keeps only a reference to its manager and its own measurement ID, so the manager
    // must outlive it. Consent and folder are looked up at each send, so later changes affect
    // trackers already handed out.
    class Tracker : public IAnalyticsTracker {
    public:
        Tracker(LocalQueueServiceManager& owner, std::string measurementId)
            : m_Owner(owner), m_MeasurementId(std::move(measurementId)) {}
        void send(const AnalyticsRecord& record,
                  const std::map<std::string, std::string>& userProperties) override {
            m_Owner.Queue(m_MeasurementId, record, userProperties);
        }

    private:
        LocalQueueServiceManager& m_Owner;
        std::string m_MeasurementId;
    };

    void setCustomCachesDir(const std::string& folder) override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Folder = folder;
    }
    // Only the measurement ID reaches the tracker; the other three arguments do not affect what is
    // recorded.
    std::shared_ptr<IAnalyticsTracker> newTracker(const std::string&,
                                                  const std::string& measurementId,
                                                  const std::optional<std::string>&,
                                                  bool) override {
        return std::make_shared<Tracker>(*this, measurementId);
    }
    void setOptOut(bool optOut) override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_OptOut = optOut;
        // Flag and deletion share the lock that Queue writes under, so no record can slip in
        // between and recreate the file. While no folder is set, only the flag changes.
        if (optOut && !m_Folder.empty()) {
            ::unlink((m_Folder + "/" + kAnalyticsQueueFileName).c_str());
        }
    }
    // Withdrawing agreement stops new records but, unlike opting out, leaves the existing queue
    // file in place.
    void setAgreement(bool agreement) override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Agreement = agreement;
    }

private:
    void Queue(const std::string& measurementId, const AnalyticsRecord& record,
               const std::map<std::string, std::string>& userProperties) {
        nlohmann::json line;
        line["measurementId"] = measurementId;
        if (record.kind == AnalyticsRecord::Kind::ScreenView) {
            line["type"] = "screen_view";
            line["screenName"] = record.screenName;
            line["location"] = record.location;
        } else {
            line["type"] = "event";
            // Starting from an explicit array makes an event without parameters write [] instead
            // of null.
            nlohmann::json parameters = nlohmann::json::array();
            for (const AnalyticsParameter& parameter : record.parameters) {
                nlohmann::json value;
                if (const auto* text = std::get_if<std::string>(&parameter.value)) {
                    value = *text;
                } else {
                    value = std::get<double>(parameter.value);
                }
                // Parameters keep their order and repeated keys survive, which one object keyed by
                // name would not allow: "size" with 2.5 becomes {"key":"size","value":2.5}.
                parameters.push_back({{"key", parameter.key}, {"value", value}});
            }
            line["parameters"] = parameters;
        }
        line["userProperties"] = userProperties;
        // Indent -1 keeps the record on one line, and line breaks inside texts are escaped, so the
        // added newline is the only separator. Invalid UTF-8 is replaced, where the default
        // handler would throw.
        const std::string text =
            line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

        std::lock_guard<std::mutex> lock(m_Mutex);
        // Tested under the lock, so the switches cannot change before the write ends. Agreement
        // starts as false, so records sent before setAgreement(true) are dropped, not held back.
        if (m_OptOut || !m_Agreement || m_Folder.empty()) return;
        ::mkdir(m_Folder.c_str(), 0700);
        const std::string path = m_Folder + "/" + kAnalyticsQueueFileName;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return;
        std::size_t written = 0;
        // A write may take only part of the text: if 120 of 300 bytes go out, the next call starts
        // at offset 120 with 180 left. An interrupted call is repeated; any other error ends the
        // loop.
        while (written < text.size()) {
            const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        // Each record is on disk once it is queued.
        FileSync().SyncFileData(fd, path);
        ::close(fd);
    }

    // Guards the three fields below and the queue file, and stays held through the sync, so
    // setters wait for a record in progress.
    std::mutex m_Mutex;
    std::string m_Folder;
    bool m_OptOut = false;
    bool m_Agreement = false;
};

std::mutex g_ManagerMutex;
// Not owned: whoever sets it keeps it alive until it is replaced or reset to null.
IAnalyticsServiceManager* g_Replacement = nullptr;

}  // namespace

AnalyticsScreenViewBuilder::AnalyticsScreenViewBuilder(const std::string& screenName,
                                                       const std::string& location) {
    // Needed because a record's kind defaults to Event, and Queue chooses the fields it writes by
    // kind.
    m_Record.kind = AnalyticsRecord::Kind::ScreenView;
    m_Record.screenName = screenName;
    m_Record.location = location;
}

// The value comes before the key here, the reverse of AnalyticsParameter; both are strings, so
// swapped arguments still compile.
void AnalyticsParameterBuilder::setParamString(const std::string& value, const std::string& key) {
    m_Record.parameters.push_back({key, value});
}

void AnalyticsParameterBuilder::setParamNumber(double value, const std::string& key) {
    m_Record.parameters.push_back({key, value});
}

IAnalyticsServiceManager& AnalyticsServiceManager() {
    static LocalQueueServiceManager defaultManager;
    // The lock covers only reading the pointer; calls on the returned manager run outside it.
    std::lock_guard<std::mutex> lock(g_ManagerMutex);
    return g_Replacement != nullptr ? *g_Replacement : defaultManager;
}

void SetAnalyticsServiceManagerForTesting(IAnalyticsServiceManager* manager) {
    std::lock_guard<std::mutex> lock(g_ManagerMutex);
    g_Replacement = manager;
}

}  // namespace pelor::ubodatamanager::platform
