// The host's screen views and events forwarded to the analytics framework.
#include "store/analytics/UBOGoogleAnalytics.h"

#include "UBODataManager.h"
#include "base/config/UBOConfig.h"
#include "base/preferences/UboPreferences.h"
#include "store/UboDataManager.h"

namespace pelor::ubodatamanager {

namespace {

// Every send reads the two consent preferences afresh; only when they allow it does it make the
// tracker if needed, opt in and then look at the record. The tracker and the initialised flag are
// shared state guarded by m_Monitor, which is released before a record goes to the tracker.
// Removing collected data leaves both untouched, so a later consented send opts in again.
const std::map<std::string, std::string> kNoUserProperties;

}  // namespace

UBOGoogleAnalytics& UBOGoogleAnalytics::sharedInstance() {
    static UBOGoogleAnalytics instance;
    return instance;
}

UBOGoogleAnalytics::UBOGoogleAnalytics() {
    LogD("UBOGoogleAnalytics::init");
}

bool UBOGoogleAnalytics::initializedGA() const {
    std::lock_guard<std::mutex> lock(m_Monitor);
    return m_InitializedGA;
}

void UBOGoogleAnalytics::initialize() {
    // The lock spans both the check and the creation, so two threads sending first at the same
    // time make one tracker. std::mutex is not recursive: calling initializedGA() from here would
    // deadlock.
    std::lock_guard<std::mutex> lock(m_Monitor);
    if (m_InitializedGA) {
        LogD("UBOGoogleAnalytics::Initialize skip");
        return;
    }
    LogD("UBOGoogleAnalytics::Initialize start");
    platform::IAnalyticsServiceManager& manager = platform::AnalyticsServiceManager();
    manager.setCustomCachesDir(UboDataManager::gaCachePath());
    const UBOConfig& config = UBOConfig::sharedInstance();
    // The spelling "mesaurementId" is the key the configuration uses, so it can change only in
    // both places together.
    m_Tracker = manager.newTracker(config.stringForKey("apiSecret"),
                                   config.stringForKey("mesaurementId"), std::nullopt, false);
    m_InitializedGA = true;
    LogD("UBOGoogleAnalytics::Initialize end");
}

void UBOGoogleAnalytics::send(const nlohmann::json* record) {
    platform::IAnalyticsServiceManager& manager = platform::AnalyticsServiceManager();
    UboPreferences& preferences = UboPreferences::sharedManager();
    const std::string canResearch = preferences.getPreferences("canResearchUsageStatus");
    const std::string stopCollect = preferences.getPreferences("stopCollect");
    // The comparisons are exact: "TRUE" or an empty canResearchUsageStatus is no consent, while an
    // empty stopCollect does not block.
    if (canResearch != "true" || stopCollect == "true") {
        LogD("UBOGoogleAnalytics::skip start");
        // Without an earlier consented send there is nothing to withdraw, and the framework gets
        // no call at all.
        if (initializedGA()) {
            manager.setOptOut(true);
            manager.setAgreement(false);
        }
        LogD("UBOGoogleAnalytics::skip end");
        return;
    }
    LogD("UBOGoogleAnalytics::send");
    initialize();
    manager.setOptOut(false);
    manager.setAgreement(true);
    // This check follows the opt-in, so a null or non-object record still switches collection on.
    if (record == nullptr || !record->is_object()) return;

    std::shared_ptr<platform::IAnalyticsTracker> tracker;
    {
        // The copied shared_ptr keeps the tracker alive during the send even if ResetForTesting()
        // drops the member meanwhile.
        std::lock_guard<std::mutex> lock(m_Monitor);
        tracker = m_Tracker;
    }
    if (!tracker) return;
    const auto type = record->find("type");
    const std::string kind =
        type != record->end() && type->is_string() ? type->get<std::string>() : std::string();
    if (kind == "screen") {
        const auto name = record->find("screenName");
        const std::string screenName =
            name != record->end() && name->is_string() ? name->get<std::string>() : "";
        tracker->send(platform::AnalyticsScreenViewBuilder(screenName, "").build(),
                      kNoUserProperties);
    } else if (kind == "event" && !record->empty()) {
        platform::AnalyticsParameterBuilder builder;
        // Members come in key order, not in the order the host wrote them; true becomes 1.0, and
        // arrays, objects and nulls are left out.
        for (const auto& [key, value] : record->items()) {
            if (key == "type") continue;
            if (value.is_string()) {
                builder.setParamString(value.get<std::string>(), key);
            } else if (value.is_boolean()) {
                builder.setParamNumber(value.get<bool>() ? 1.0 : 0.0, key);
            } else if (value.is_number()) {
                builder.setParamNumber(value.get<double>(), key);
            }
        }
        tracker->send(builder.build(), kNoUserProperties);
    }
}

void UBOGoogleAnalytics::removeCollectedGAData() {
    platform::IAnalyticsServiceManager& manager = platform::AnalyticsServiceManager();
    // The framework drops what it collected in its cache folder; before the first consented
    // send of this process it has not been told the folder, and records queued by an earlier
    // run would stay.
    manager.setCustomCachesDir(UboDataManager::gaCachePath());
    manager.setOptOut(true);
}

void UBOGoogleAnalytics::ResetForTesting() {
    std::lock_guard<std::mutex> lock(m_Monitor);
    m_Tracker.reset();
    m_InitializedGA = false;
}

}  // namespace pelor::ubodatamanager
