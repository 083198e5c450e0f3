// The analytics framework: a process-wide service manager and its back end.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pelor::ubodatamanager::platform {

// The analytics framework: a process-wide service manager that holds the consent switches and
// the cache folder, trackers that send built records, and the builders of those records.

// One event parameter: a text or a number.
struct AnalyticsParameter {
    std::string key;
    std::variant<std::string, double> value;
};

// A built record: a screen view (name, location) or an event (parameters in order).
struct AnalyticsRecord {
    enum class Kind { ScreenView, Event };
    Kind kind = Kind::Event;
    std::string screenName;
    std::string location;
    std::vector<AnalyticsParameter> parameters;
};

class AnalyticsScreenViewBuilder {
public:
    AnalyticsScreenViewBuilder(const std::string& screenName, const std::string& location);
    AnalyticsRecord build() const { return m_Record; }

private:
    AnalyticsRecord m_Record;
};

class AnalyticsParameterBuilder {
public:
    void setParamString(const std::string& value, const std::string& key);
    void setParamNumber(double value, const std::string& key);
    AnalyticsRecord build() const { return m_Record; }

private:
    AnalyticsRecord m_Record;
};

class IAnalyticsTracker {
public:
    virtual ~IAnalyticsTracker() = default;
    virtual void send(const AnalyticsRecord& record,
                      const std::map<std::string, std::string>& userProperties) = 0;
};

class IAnalyticsServiceManager {
public:
    virtual ~IAnalyticsServiceManager() = default;
    virtual void setCustomCachesDir(const std::string& folder) = 0;
    virtual std::shared_ptr<IAnalyticsTracker> newTracker(const std::string& apiSecret,
                                                          const std::string& measurementId,
                                                          const std::optional<std::string>& userId,
                                                          bool debugMode) = 0;
    virtual void setOptOut(bool optOut) = 0;
    virtual void setAgreement(bool agreement) = 0;
};

// The process-wide service manager: the default back end unless a test replaced it.
IAnalyticsServiceManager& AnalyticsServiceManager();
// Replaces the service manager (tests); null restores the default back end.
void SetAnalyticsServiceManagerForTesting(IAnalyticsServiceManager* manager);

// The name of the default back end's queue file inside its cache folder.
inline constexpr const char* kAnalyticsQueueFileName = "queue.jsonl";

}  // namespace pelor::ubodatamanager::platform
