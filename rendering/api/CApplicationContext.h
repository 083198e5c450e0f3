// The process-wide owner of the base folder under which every file of the library lives.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelor::sdk::rendering {

// The process-wide owner of the base folder under which every file of the library lives. It
// also applies the settings version at start-up, makes the folders "image" and "svgs", runs
// the background clean-up of those folders and says when the first pass has finished.
class CApplicationContext {
public:
    enum CLEANUP_MODE : int {
        CLEANUP_ALL = 0,
        // Spares in addition the raw working files and every file of a photo imported as is.
        CLEANUP_KEEP_WORKING_FILES = 1,
    };

    // Settles the base folder, applies the settings version, makes the image folders and
    // starts a clean-up pass in the background.
    void Initialize(const std::string& basePath, int settingsVersion);
    // Raises CTavoException when the settings folder or file cannot be written.
    void cleanSettings(int settingsVersion);
    // One clean-up pass over "image" and "svgs".
    void cleanDirectories(CLEANUP_MODE mode);
    // Releases the engine's memory for a full clean-up, then starts a pass in the background.
    void CleanUp(CLEANUP_MODE mode);
    bool IsReady() const { return m_Ready.load(); }

    // The keep-list entries of a text: ids separated by commas and white space.
    static std::vector<std::string> ParseKeepList(const std::string& text);
    // True when a file of that name belongs to the photo id: the id itself, or the id followed
    // by "_" or "." and anything.
    static bool BelongsToId(const std::string& fileName, const std::string& id);

    static CApplicationContext& GetInstance();

    // A non-empty path is taken unchanged; an empty one selects the working folder.
    void setApplicationBasePath(const std::string& basePath);
    // A copy, so that clean-up threads can read it while a start-up call sets it.
    std::string GetApplicationBasePath() const;
    // The process's working folder ending in "/", or empty text when it cannot be read.
    static std::string GetApplicationDirectory();

private:
    CApplicationContext() = default;
    ~CApplicationContext() = default;
    CApplicationContext(const CApplicationContext&) = delete;
    CApplicationContext& operator=(const CApplicationContext&) = delete;

    std::atomic<bool> m_Ready{false};  // set once the first folder clean-up pass has finished

    // Passes never overlap: a request that arrives during a pass is remembered (the latest
    // mode wins) and runs right after it.
    void StartPass(CLEANUP_MODE mode);
    void RunPasses(CLEANUP_MODE mode);
    std::mutex m_PassMutex;
    bool m_PassRunning = false;
    std::optional<CLEANUP_MODE> m_PendingPass;
};

}  // namespace pelor::sdk::rendering
