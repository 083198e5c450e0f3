// The per-user store of small text settings, kept as one JSON file.
#include "platform/UserDefaults.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "UBODataManager.h"
#include "core/json/JsonText.h"
#include "core/util/Utf8.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"

namespace pelor::ubodatamanager::platform {

// Keeps text settings in a map loaded from one JSON file. Get and Set first ask m_Path for the
// path, outside the lock, then call LoadLocked, which reads the file only if that path is not the
// one already loaded. Set changes the map and rewrites the whole file from it.
JsonFileUserDefaults::JsonFileUserDefaults(std::function<std::string()> path)
    : m_Path(std::move(path)) {}

// Needs m_Mutex held. The path is marked as loaded before the read, so a missing or unparsable
// file counts as empty and is not tried again until the path changes.
void JsonFileUserDefaults::LoadLocked(const std::string& path) {
    if (m_Loaded && path == m_LoadedPath) {
        return;
    }
    m_Loaded = true;
    m_LoadedPath = path;
    m_Values.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return;
    }
    std::ostringstream text;
    text << file.rdbuf();
    nlohmann::json stored;
    if (!json::ParseJsonText(text.str(), stored) || !stored.is_object()) {
        LogE("The preferences file %s does not parse; it counts as empty", path.c_str());
        return;
    }
    for (const auto& [key, value] : stored.items()) {
        if (value.is_string()) {
            m_Values[key] = value.get<std::string>();
        } else if (value.is_number()) {
            // The number 42 becomes the text 42; values of other types are passed over.
            m_Values[key] = value.dump();
        }
    }
}

std::optional<std::string> JsonFileUserDefaults::Get(const std::string& key) {
    const std::string path = m_Path();
    std::lock_guard<std::mutex> lock(m_Mutex);
    LoadLocked(path);
    // Set cleans keys the same way, so a key with invalid bytes still matches.
    const auto it = m_Values.find(util::ToValidUtf8(key));
    if (it == m_Values.end()) {
        return std::nullopt;
    }
    return it->second;
}

void JsonFileUserDefaults::Set(const std::string& key, const std::string& value) {
    const std::string path = m_Path();
    std::lock_guard<std::mutex> lock(m_Mutex);
    LoadLocked(path);
    // dump throws on invalid UTF-8, hence the cleaning. The map keeps the new value even if the
    // write below fails, so later calls of Get return it.
    m_Values[util::ToValidUtf8(key)] = util::ToValidUtf8(value);
    nlohmann::json stored(m_Values);
    MakeFolder(path.substr(0, path.rfind('/')), 0700, true);
    // The folders made for the file are flushed with it, up to the configuration folder.
    if (!WriteFileAtomically(path, stored.dump(), ConfigFolder())) {
        LogE("Cannot write the preferences file %s: %s", path.c_str(), std::strerror(errno));
    }
}

}  // namespace pelor::ubodatamanager::platform
