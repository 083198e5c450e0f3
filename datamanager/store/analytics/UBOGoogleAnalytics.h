// Forwards the host's screen views and events to the analytics framework.
#pragma once

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/AnalyticsBackend.h"

namespace pelor::ubodatamanager {

// Forwards the host's screen views and events to the analytics framework, only while the user
// has agreed: the preference "canResearchUsageStatus" is "true" and "stopCollect" is not.
class UBOGoogleAnalytics {
public:
    static UBOGoogleAnalytics& sharedInstance();

    // Makes the tracker once, from the configured API secret and measurement id.
    void initialize();
    // Sends a record ({"type": "screen" or "event", ...}; null sends nothing) or, without
    // consent, switches collection off.
    void send(const nlohmann::json* record);
    // Opts out, which drops what the framework collected in the "ga" folder, initialised or not.
    void removeCollectedGAData();

    bool initializedGA() const;

    // Forgets the tracker and the initialised state, as at process start (tests).
    void ResetForTesting();

private:
    UBOGoogleAnalytics();

    mutable std::mutex m_Monitor;
    std::shared_ptr<platform::IAnalyticsTracker> m_Tracker;
    bool m_InitializedGA = false;
};

}  // namespace pelor::ubodatamanager
