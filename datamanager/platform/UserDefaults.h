// The per-user store of small text settings that survive restarts.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace pelor::ubodatamanager::platform {

// The per-user store of small text settings that survive restarts.
class IUserDefaults {
public:
    virtual ~IUserDefaults() = default;
    // The text stored under key (a stored number as its decimal text); none when nothing is
    // stored or the value is not a text.
    virtual std::optional<std::string> Get(const std::string& key) = 0;
    // Stores value under key and writes the store out at once.
    virtual void Set(const std::string& key, const std::string& value) = 0;
};

// The store as one JSON object of texts in a file, read on first use and rewritten atomically
// by every Set under a process-wide lock. A file that does not parse counts as empty (logged);
// invalid UTF-8 in keys and values is stored as U+FFFD. The path is asked for on every use, so
// a store whose path changes reads the new file.
class JsonFileUserDefaults : public IUserDefaults {
public:
    explicit JsonFileUserDefaults(std::function<std::string()> path);
    std::optional<std::string> Get(const std::string& key) override;
    void Set(const std::string& key, const std::string& value) override;

private:
    void LoadLocked(const std::string& path);

    std::function<std::string()> m_Path;
    std::mutex m_Mutex;
    std::string m_LoadedPath;
    bool m_Loaded = false;
    std::map<std::string, std::string> m_Values;
};

}  // namespace pelor::ubodatamanager::platform
