// A file-sync layer for tests that records every flush and rename of the library in order.
#pragma once

// A file-sync layer for tests: it records every flush and rename of the library in order (and
// does them), and answers an error for the calls a test chooses.
#include <cerrno>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/FileSync.h"

namespace dm_test {

class RecordingFileSync : public pelor::ubodatamanager::platform::IFileSync {
public:
    enum class Kind { SyncFile, SyncFileData, SyncFolder, Rename };
    struct Event {
        Kind kind;
        std::string path;  // the file or folder; for a rename, its source
        std::string to;    // for a rename, its target
    };
    // Whether a call fails (with EIO) instead of being done.
    using FailWhen = std::function<bool(const Event&)>;

    RecordingFileSync() { pelor::ubodatamanager::platform::SetFileSyncForTesting(this); }
    ~RecordingFileSync() override {
        pelor::ubodatamanager::platform::SetFileSyncForTesting(nullptr);
    }
    RecordingFileSync(const RecordingFileSync&) = delete;
    RecordingFileSync& operator=(const RecordingFileSync&) = delete;

    void FailWhere(FailWhen fail) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Fail = std::move(fail);
    }
    std::vector<Event> Events() const {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.clear();
    }

    int SyncFile(int fd, const std::string& path) override {
        return Do({Kind::SyncFile, path, ""},
                  [&](auto& system) { return system.SyncFile(fd, path); });
    }
    int SyncFileData(int fd, const std::string& path) override {
        return Do({Kind::SyncFileData, path, ""},
                  [&](auto& system) { return system.SyncFileData(fd, path); });
    }
    int SyncFolder(const std::string& folder) override {
        return Do({Kind::SyncFolder, folder, ""},
                  [&](auto& system) { return system.SyncFolder(folder); });
    }
    int Rename(const std::string& from, const std::string& to) override {
        return Do({Kind::Rename, from, to}, [&](auto& system) { return system.Rename(from, to); });
    }

private:
    template <typename Call>
    int Do(Event event, Call call) {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Fail && m_Fail(event)) return EIO;
        }
        const int result = call(pelor::ubodatamanager::platform::SystemFileSync());
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (result == 0) m_Events.push_back(std::move(event));
        return result;
    }

    mutable std::mutex m_Mutex;
    std::vector<Event> m_Events;
    FailWhen m_Fail;
};

// Where in events the file path was made durable: its temporary file flushed, then renamed to
// path, then path's folder flushed. Answers the index of that folder flush, or -1 when one of
// the steps is missing or out of order.
inline long DurableAt(const std::vector<RecordingFileSync::Event>& events,
                      const std::string& path) {
    using Kind = RecordingFileSync::Kind;
    const std::string folder = path.substr(0, path.rfind('/'));
    long renamed = -1;
    for (long i = static_cast<long>(events.size()) - 1; i >= 0 && renamed < 0; --i) {
        if (events[i].kind == Kind::Rename && events[i].to == path) renamed = i;
    }
    if (renamed < 0) return -1;
    bool flushed = false;
    for (long i = 0; i < renamed && !flushed; ++i) {
        flushed = events[i].kind == Kind::SyncFile && events[i].path == events[renamed].path;
    }
    if (!flushed) return -1;
    for (long i = renamed + 1; i < static_cast<long>(events.size()); ++i) {
        if (events[i].kind == Kind::SyncFolder && events[i].path == folder) return i;
    }
    return -1;
}

// The index of the last rename onto path (a record written through a temporary file), or -1.
inline long RenamedAt(const std::vector<RecordingFileSync::Event>& events,
                      const std::string& path) {
    for (long i = static_cast<long>(events.size()) - 1; i >= 0; --i) {
        if (events[i].kind == RecordingFileSync::Kind::Rename && events[i].to == path) return i;
    }
    return -1;
}

}  // namespace dm_test
