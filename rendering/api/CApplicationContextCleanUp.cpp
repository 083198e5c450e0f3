// Start-up settings check and the background clean-up of the image folders.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "CApplicationContext.h"
#include "imageprocessing/CIBWrapper.h"
#include "json/CJsonKeyConstants.h"
#include "json/CJsonObject.h"
#include "util/CFileUtil.h"
#include "util/CLogger.h"
#include "util/CTavoException.h"
#include "util/Url.h"

namespace pelor::sdk::rendering {

using json::CJsonObject;
using util::CFileUtil;
using util::CTavoErrorMessage;
using util::CTavoException;
using util::Url;

namespace {

// Start-up settles the base folder, drops stored printer settings when the settings version rises,
// makes the two image folders and then requests a deletion pass. Requests go through StartPass,
// which lets one runner work at a time and leaves a later request for that runner to pick up. A
// pass collects ids from the keep lists and the engine, then deletes the files that match none of
// them and are older than the pass. m_PassMutex guards the request state, while the engine's image
// mutex covers the deletion itself.
const char* const ImageDir = "image";
const char* const SvgsDir = "svgs";
const char* const ImageIdList = "image_id_list";
const char* const SettingsDir = "settings";
const char* const SettingFileName = "settings.json";
const char* const PrinterDir = "settings/printer";

namespace fs = std::filesystem;

// The keep list as written by the host; missing, it is created empty. Line breaks separate
// ids too, so the raw bytes are read here.
std::string ReadKeepListFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        CFileUtil::WriteTextFile(path, "");
        return "";
    }
    std::ostringstream text;
    // For an empty file this insertion sets failbit on text, yet str() still gives the empty
    // string wanted.
    text << in.rdbuf();
    return text.str();
}

// A time that cannot be read counts as old, so such a file gets no protection from this test.
bool NewerThan(const fs::path& path, fs::file_time_type start) {
    std::error_code ec;
    auto written = fs::last_write_time(path, ec);
    return !ec && written >= start;
}

}  // namespace

// Empty pieces are dropped: "a, b" gives "a" and "b", since the space after the comma finds
// current empty. The clear() also puts the moved-from string back into a known state.
std::vector<std::string> CApplicationContext::ParseKeepList(const std::string& text) {
    std::vector<std::string> ids;
    std::string current;
    for (char c : text) {
        if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
            if (!current.empty()) ids.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) ids.push_back(std::move(current));
    return ids;
}

// Id "12" owns "12", "12_orig.tmp" and "12.jpg" but not "123.jpg". An empty id is refused because
// it is a prefix of every name and could match files such as "_x".
bool CApplicationContext::BelongsToId(const std::string& fileName, const std::string& id) {
    if (id.empty() || fileName.compare(0, id.size(), id) != 0) return false;
    if (fileName.size() == id.size()) return true;
    const char next = fileName[id.size()];
    return next == '_' || next == '.';
}

void CApplicationContext::cleanSettings(int settingsVersion) {
    const std::string folder = Url::GetDirectory(SettingsDir);
    if (CFileUtil::CreateDirectory(folder) == -1) {
        std::printf("cleanSettings : CreateDirectory(%s) error", folder.c_str());
        throw CTavoException(CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR, "cleanSettings error");
    }
    const std::string path = Url::GetFilePath(SettingsDir, SettingFileName, "");
    CJsonObject settings;
    CFileUtil::ReadJsonFile(path, settings);
    // A missing version counts as 0. With 3 stored and 4 passed in, the reset below runs; with 4
    // or 5 stored, nothing changes.
    int stored = 0;
    if (auto v = settings.GetIntValue(json::CJsonKeyConstants::m_Version))
        stored = static_cast<int>(v->GetValue().get<int64_t>());
    if (stored >= settingsVersion) return;

    // The folder goes before the new version is written, so an exception here leaves the old
    // version in place and the next start tries again.
    CFileUtil::DeleteDirectory(GetApplicationBasePath(), PrinterDir);
    // Content that is not a JSON object cannot take the version as a member, so it is replaced by
    // an empty object.
    if (!settings.GetJson().is_object()) settings.InitForSerialize("{}");
    settings.SetIntValue(json::CJsonKeyConstants::m_Version, settingsVersion);
    CFileUtil::WriteJsonFile(path, settings);
}

// The base path comes first because the folder look-ups below build on it. A CTavoException from
// the settings or from one folder is only printed, so the remaining steps and the first pass still
// run.
void CApplicationContext::Initialize(const std::string& basePath, int settingsVersion) {
    setApplicationBasePath(basePath);
    try {
        cleanSettings(settingsVersion);
    } catch (const CTavoException&) {
        std::printf("!! cleanSettings error !! \n");
    }
    for (const char* name : {ImageDir, SvgsDir}) {
        try {
            const std::string folder = Url::GetDirectory(name);
            if (CFileUtil::CreateDirectory(folder) == -1)
                std::printf("!! CreateDirectory(%s) error !! \n", folder.c_str());
        } catch (const CTavoException&) {
            std::printf("!! CreateDirectory(%s) error !! \n", name);
        }
    }
    StartPass(CLEANUP_ALL);
}

void CApplicationContext::CleanUp(CLEANUP_MODE mode) {
    if (mode == CLEANUP_ALL) {
        // The lock must end with this block: StartPass may run the pass in this very thread, and
        // cleanDirectories takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(imageprocessing::g_imgProcessMutex);
        imageprocessing::CIBWrapper::freeIBAllMemory();
    }
    StartPass(mode);
}

void CApplicationContext::StartPass(CLEANUP_MODE mode) {
    {
        std::lock_guard<std::mutex> lock(m_PassMutex);
        if (m_PassRunning) {
            m_PendingPass = mode;
            return;
        }
        // Set under the lock before the thread exists, so a second caller arriving now queues its
        // mode instead of starting another runner.
        m_PassRunning = true;
    }
    try {
        std::thread([this, mode] { RunPasses(mode); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: clean in the caller's thread rather than never getting ready.
        RunPasses(mode);
    }
}

void CApplicationContext::RunPasses(CLEANUP_MODE mode) {
    for (;;) {
        // An exception leaving a detached thread would end the process, so a failed pass is
        // logged, and it still counts as finished for m_Ready.
        try {
            cleanDirectories(mode);
        } catch (const std::exception& e) {
            TAVO_LOG(LOG_LEVEL_ERROR, "cleanDirectories : %s", e.what());
        }
        m_Ready = true;
        // Looking for a pending request and clearing m_PassRunning happen under one lock;
        // otherwise a request arriving between the two would be stored with no runner left to take
        // it. The lock is released before the next pass starts.
        std::lock_guard<std::mutex> lock(m_PassMutex);
        if (!m_PendingPass) {
            m_PassRunning = false;
            return;
        }
        mode = *m_PendingPass;
        m_PendingPass.reset();
    }
}

void CApplicationContext::cleanDirectories(CLEANUP_MODE mode) {
    // Taken before any listing, so a file written while the pass is collecting names is still
    // recognised as new.
    const auto start = fs::file_time_type::clock::now();
    const std::string imageDir = Url::GetDirectory(ImageDir);
    const std::string svgsDir = Url::GetDirectory(SvgsDir);

    std::vector<std::string> imageFiles;
    if (CFileUtil::Exists(imageDir)) {
        std::vector<std::string> folders;
        CFileUtil::GetFolderList(imageDir, folders);
        // Subfolders of the image folder are removed whole, whatever the mode or keep lists say;
        // only files directly inside it are judged one by one.
        for (const auto& folder : folders) CFileUtil::DeleteDirectory(imageDir, folder);
        CFileUtil::GetFileList(imageDir, "", imageFiles);
    }

    std::vector<std::string> svgsFiles;
    std::vector<std::string> keep;
    if (CFileUtil::Exists(svgsDir)) {
        CFileUtil::GetFileList(svgsDir, "", svgsFiles);
        std::vector<std::string> layouts;
        CFileUtil::GetFolderList(svgsDir, layouts);
        // Folders under svgs are not deleted: each supplies a keep list, and the ids of all of
        // them apply to both file lists below.
        for (const auto& layout : layouts) {
            try {
                const std::string list = Url::CombinePathAddExtension(
                    Url::CombinePath(svgsDir, layout), ImageIdList, CFileUtil::CExtenstions::m_txt);
                for (auto& id : ParseKeepList(ReadKeepListFile(list)))
                    keep.push_back(std::move(id));
            } catch (const CTavoException&) {
                // An unreadable keep list adds nothing; the other layouts still count.
            }
        }
    }

    // Photos registered with the engine stay: the host may still correct or render them. The
    // lock also keeps a photo from being registered between the check and the deletion.
    std::lock_guard<std::mutex> lock(imageprocessing::g_imgProcessMutex);
    for (auto& id : imageprocessing::CIBWrapper::RegisteredImageIds()) keep.push_back(id);

    auto kept = [&](const std::string& folder, const std::string& name) {
        for (const auto& id : keep)
            if (BelongsToId(name, id)) return true;
        // A file written after the pass began belongs to work in progress.
        return NewerThan(fs::path(folder) / name, start);
    };
    for (const auto& name : imageFiles) {
        if (kept(imageDir, name)) continue;
        // The markers are searched for anywhere in the name, so "7_orig.tmp" stays in this mode
        // even when no list names id 7.
        if (mode == CLEANUP_KEEP_WORKING_FILES && (name.find("_orig.tmp") != std::string::npos ||
                                                   name.find("asis_") != std::string::npos))
            continue;
        try {
            CFileUtil::DeleteFile(imageDir, name, "");
        } catch (const CTavoException&) {
        }
    }
    // The mode plays no part here: working-file names get no exemption in this folder. As above, a
    // CTavoException on one file does not stop the others.
    for (const auto& name : svgsFiles) {
        if (kept(svgsDir, name)) continue;
        try {
            CFileUtil::DeleteFile(svgsDir, name, "");
        } catch (const CTavoException&) {
        }
    }
}

}  // namespace pelor::sdk::rendering
