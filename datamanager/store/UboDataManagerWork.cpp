// Works in the store: creation from an installed layout, saving, listing, loading, copying and
// deletion of work folders.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "base/locale/UBOLocale.h"
#include "base/paths/PathChecks.h"
#include "base/preferences/UboPreferences.h"
#include "core/document/CUBODataManager.h"
#include "core/image/ExtractVux.h"
#include "core/json/CJsonObject.h"
#include "core/json/JsonText.h"
#include "core/svg/SvgChecker.h"
#include "core/util/Util.h"
#include "platform/AtomicFile.h"
#include "store/StoreFiles.h"
#include "store/UboDataManager.h"

namespace pelor::ubodatamanager {

namespace {

namespace fs = std::filesystem;
using json::CJsonObject;

constexpr const char* kWorkFile = "work-info.json";
constexpr const char* kPageThumbnail = "WorkPage001.jpg";

std::string InvalidId() {
    return UboDataManager::createErrorJson(10, "workId is invalid");
}

std::string NotFound(int code, const std::string& operation, const std::string& path) {
    return UboDataManager::createErrorJson(
        code, "UBODataManager " + operation + " Faild. not found  " + path);
}

std::string WorkFile(const std::string& workId) {
    return UboDataManager::workDirectoryPath(workId) + "/" + kWorkFile;
}

bool IsFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Copies one template image of a layout into the work through batch, replacing an earlier copy;
// failures are logged and leave the entry as it is.
void CopyTemplateImage(const std::string& from, const std::string& to,
                       platform::AtomicFileBatch& batch) {
    std::error_code error;
    fs::create_directories(ParentOf(to), error);
    if (error) LogE("ERROR, %s", error.message().c_str());
    if (fs::exists(fs::symlink_status(to, error))) {
        fs::remove(to, error);
        if (error) LogE("ERROR, %s", error.message().c_str());
    }
    const int in = OpenRegularFile(from);
    const bool copied = in >= 0 && batch.addCopy(in, to);
    if (in >= 0) ::close(in);
    if (!copied) {
        LogE("ERROR, cannot copy %s to %s: %s", from.c_str(), to.c_str(), std::strerror(errno));
    }
}

// Copies the folder tree from into the new folder to through batch: folders and regular files;
// symbolic links and other entries are skipped.
bool CopyTree(const std::string& from, const std::string& to, platform::AtomicFileBatch& batch) {
    if (::mkdir(to.c_str(), 0777) != 0 && errno != EEXIST) return false;
    DIR* folder = ::opendir(from.c_str());
    if (folder == nullptr) return false;
    bool ok = true;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string source = from + "/" + name;
        struct stat info {};
        if (::lstat(source.c_str(), &info) != 0) {
            ok = false;
        } else if (S_ISDIR(info.st_mode)) {
            ok = CopyTree(source, to + "/" + name, batch) && ok;
        } else if (S_ISREG(info.st_mode)) {
            const int in = OpenRegularFile(source);
            ok = in >= 0 && batch.addCopy(in, to + "/" + name) && ok;
            if (in >= 0) ::close(in);
        }
    }
    ::closedir(folder);
    return ok;
}

// The text of "work-info.json" of a work folder; false when it is missing or no UTF-8 text.
template <typename Text>
bool ReadWorkFile(const std::string& path, Text& text) {
    return ReadRegularFile(path, text) && IsUtf8(std::string_view(text.data(), text.size()));
}

// Whether a work file's text can be a work: a JSON object. A file cut short by a crash or a disk
// fault, or replaced from outside, is damaged and never passed on as a work.
template <typename Text>
bool IsWorkText(const Text& text) {
    return json::IsJsonObjectText(std::string_view(text.data(), text.size()));
}

// The work files whose text was found whole (UTF-8 and a JSON object), each with the identity it
// had when it was read, so that loading an unchanged work again need not read its text twice.
// Any write, truncation, replacement or touch from outside changes the identity, and the file is
// checked again. Saving, converting and deleting a work forget its file.
class CheckedWorkFiles {
public:
    bool holds(const std::string& path, const FileIdentity& identity) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const auto it = m_Files.find(path);
        return it != m_Files.end() && it->second == identity;
    }
    void remember(const std::string& path, const FileIdentity& identity) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Files.insert_or_assign(path, identity);
    }
    void forget(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Files.erase(path);
    }

private:
    std::mutex m_Mutex;
    std::unordered_map<std::string, FileIdentity> m_Files;
};

CheckedWorkFiles& Checked() {
    static CheckedWorkFiles files;
    return files;
}

// Whether a file's last changes lie far enough before now that any later change gets other
// times. File times come from a clock that may advance only once per scheduler tick (at most
// 10 ms on this platform): a file changed within the same tick as it was read could keep its
// times, so only files left alone for longer than a tick are remembered.
bool SettledBefore(const FileIdentity& identity, const timespec& now) {
    constexpr long long kSettleNs = 100'000'000;  // ten ticks of the coarsest clock
    const auto ns = [](const timespec& t) {
        return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
    };
    const long long limit = ns(now) - kSettleNs;
    return ns(identity.modified) <= limit && ns(identity.changed) <= limit;
}

// The printImgList array of the first template of a work; none when there is no such array.
nlohmann::json* FirstPrintImageList(nlohmann::json& work) {
    const auto templates = work.find("templates");
    if (templates == work.end() || !templates->is_array() || templates->empty() ||
        !templates->front().is_object()) {
        return nullptr;
    }
    const auto list = templates->front().find("printImgList");
    return list != templates->front().end() && list->is_array() ? &*list : nullptr;
}

}  // namespace

std::string UboDataManager::newWork() {
    const std::string workId = newImageId();
    newEditnigWorkDirectory(workId);
    return "{\"workId\": \"" + workId + "\" }";
}

std::string UboDataManager::createWork(const std::string& workId, const std::string& themeId,
                                       const std::string& orientation, const std::string& paperSize,
                                       std::int64_t) {
    if (!IsValidFolderId(workId)) return InvalidId();
    CUBODataManager& core = CUBODataManager::GetInstance();
    const std::string holidays = UboPreferences::sharedManager().getPreferences("userHolidays");
    if (!holidays.empty()) {
        std::lock_guard<std::mutex> lock(CUBODataManager::Lock());
        core.setHolidays(holidays);
    }
    const std::string templateFolder = templateDirectoryPath(themeId) + "/template";
    createWorkDirectory(workId);

    const std::string fontSizePath = resourceFilePath("default_font_size.xml");
    std::string fontSizeXml, themeXml, themeExInfoXml;
    if (fontSizePath.empty() || !ReadRegularFile(fontSizePath, fontSizeXml)) {
        return NotFound(101, "create Work", fontSizePath);
    }
    const std::string themePath = templateFolder + "/theme.xml";
    if (!IsValidFolderId(themeId) || !ReadRegularFile(themePath, themeXml)) {
        return NotFound(102, "create Work", themePath);
    }
    const std::string exInfoPath = templateFolder + "/ThemeExInfo.xml";
    if (!ReadRegularFile(exInfoPath, themeExInfoXml)) {
        return NotFound(103, "create Work", exInfoPath);
    }
    std::string layout, category, subCategory;
    {
        std::lock_guard<std::mutex> lock(CUBODataManager::Lock());
        layout = core.getLayoutName(themeXml, orientation, paperSize);
        category = core.getCategory(themeXml);
        subCategory = core.getSubCategory(themeXml);
    }
    if (layout.empty()) {
        LogE("UBODataManager.createWork. create Work Faild. Invalid laoyout.");
        return createErrorJson(104, "UBODataManager create Work Faild. Invalid laoyout.");
    }
    const std::string base = templateFolder + "/qzr/" + layout;
    std::string svg, workSkeleton, templateText;
    if (!IsSafeRelativePath(templateFolder, "qzr/" + layout) ||
        !ReadRegularFile(base + ".svg", svg)) {
        return NotFound(105, "create Work", base + ".svg");
    }
    if (!ReadRegularFile(base + ".workinfo.json", workSkeleton)) {
        return NotFound(106, "create Work", base + ".workinfo.json");
    }
    // A template JSON that does not parse is refused as if it were missing.
    const nlohmann::json parsed = ReadRegularFile(base + ".template.json", templateText)
                                      ? nlohmann::json::parse(templateText, nullptr, false)
                                      : nlohmann::json(nlohmann::json::value_t::discarded);
    if (parsed.is_discarded()) return NotFound(107, "create Work", base + ".template.json");
    nlohmann::json templateJson = parsed;

    const std::string workTemplates = templatesInWorkDirectoryPath(workId);
    // The copies are on disk before the work that names them is answered; folders made for them
    // inside the work are flushed with them.
    platform::AtomicFileBatch copies(workDirectoryPath(workId));
    std::vector<std::pair<nlohmann::json*, std::string>> viewCopies;
    const auto listAt = templateJson.find("printImgList");
    if (listAt != templateJson.end() && listAt->is_array()) {
        for (nlohmann::json& entry : *listAt) {
            if (!entry.is_object()) continue;
            const nlohmann::json view = entry.value("viewImagePath", nlohmann::json());
            const nlohmann::json print = entry.value("printImagePath", nlohmann::json());
            const std::string v = view.is_string() ? view.get<std::string>() : "";
            const std::string p = print.is_string() ? print.get<std::string>() : "";
            // Paths that leave the template or the work are never read or written.
            if (!IsSafeRelativePath(templateFolder, v) || !IsSafeRelativePath(workTemplates, v) ||
                !IsSafeRelativePath(templateFolder, p) || !IsSafeRelativePath(workTemplates, p)) {
                LogE("ERROR, template image path refused: %s, %s", v.c_str(), p.c_str());
                entry["url"] = "";
                continue;
            }
            const std::string viewCopy = workTemplates + "/" + v;
            CopyTemplateImage(templateFolder + "/" + v, viewCopy, copies);
            CopyTemplateImage(templateFolder + "/" + p, workTemplates + "/" + p, copies);
            entry["url"] = viewCopy;
            viewCopies.emplace_back(&entry, viewCopy);
        }
    }
    if (!copies.commit()) {
        LogE("ERROR, cannot store the template images of %s: %s", workId.c_str(),
             std::strerror(errno));
    }
    for (const auto& [entry, viewCopy] : viewCopies) {
        if (isVux(viewCopy)) {
            LogD("Tempale View Image is Encoded.");
            util::ExtractVux vux;
            vux.extract(viewCopy);
            if (vux.getLength() > 0) {
                (*entry)["url"] = dataUrl(vux.getExtension(), vux.getBuffer(), vux.getLength());
            }
        }
    }
    const std::string templateJsonText =
        templateJson.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string language = UBOLocale::sharedInstance().language();
    std::lock_guard<std::mutex> lock(CUBODataManager::Lock());
    return core.createWork(category, subCategory, themeId, workId, orientation, paperSize, language,
                           fontSizeXml, themeExInfoXml, svg, templateJsonText, workSkeleton);
}

std::string UboDataManager::saveWork(const std::string& workId, const std::string& workJson,
                                     const std::string& thumbnailPath) {
    return saveWork(workId, CJsonObject(workJson), thumbnailPath);
}

std::string UboDataManager::saveWork(const std::string& workId, CJsonObject&& workObject,
                                     const std::string& thumbnailPath) {
    if (!IsValidFolderId(workId)) return InvalidId();
    const std::string path = WorkFile(workId);
    const std::string failed = "UBODataManager save Work Faild. writeToFile error " + path;
    // A text that is no object would be saved as an object holding only the time stamp, which
    // must never replace the saved work.
    if (!workObject.IsObject()) {
        LogE("saveWork refused: the work JSON of %s is no object", workId.c_str());
        return createErrorJson(201, failed);
    }
    std::string saved;
    {
        std::lock_guard<std::mutex> lock(CUBODataManager::Lock());
        saved = CUBODataManager::GetInstance().updateSaveWork(std::move(workObject));
    }
    // The work is written under a temporary name first; the page image, which the list shows
    // beside it, takes its place (flushed) before the work is renamed into place.
    // The work's folders have been on disk since it was created: each file flushes only its own.
    Checked().forget(path);
    platform::AtomicFileBatch work;
    if (!work.add(path, saved)) {
        LogE("saveWork cannot write %s: %s", path.c_str(), std::strerror(errno));
        return createErrorJson(201, failed);
    }
    std::string thumbnail;
    if (!thumbnailPath.empty()) {
        thumbnail = thumbnailInWorkDirectoryPath(workId) + "/" + kPageThumbnail;
        platform::AtomicFileBatch page;
        const int in = OpenRegularFile(thumbnailPath);
        const bool copied = in >= 0 && page.addCopy(in, thumbnail) && page.commit();
        const int copyError = errno;
        if (in >= 0) ::close(in);
        if (!copied) {
            // The list must not show a page the work no longer has.
            ::unlink(thumbnail.c_str());
            platform::SyncFoldersUpTo(thumbnail, "");
            LogE("ERROR, cannot copy %s to %s: %s", thumbnailPath.c_str(), thumbnail.c_str(),
                 std::strerror(copyError));
        }
    }
    if (!work.commit()) {
        LogE("saveWork cannot write %s: %s", path.c_str(), std::strerror(errno));
        return createErrorJson(201, failed);
    }
    LogD("Create New and Work JSON Saved. %s", path.c_str());
    if (!thumbnail.empty()) {
        LogD("Renderd Page Thumbnail Image, %s", thumbnailPath.c_str());
        LogD("Saved Page Thumbnail Image, %s", thumbnail.c_str());
    }
    return "{}";
}

std::string UboDataManager::getSaveWorkList() {
    const std::string root = workRootPath();
    std::string list = "[";
    DIR* folder = ::opendir(root.c_str());
    CUBODataManager& core = CUBODataManager::GetInstance();
    const std::string language = UBOLocale::sharedInstance().language();
    while (folder != nullptr) {
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) break;
        const std::string workId = entry->d_name;
        if (workId == "." || workId == "..") continue;
        const std::string path = WorkFile(workId);
        std::string workJson;
        if (!ReadRegularFile(path, workJson)) {
            LogD("Work Data is Not Saved %s", path.c_str());
            continue;
        }
        // A damaged work (also one cut inside a character) is listed under its folder's name, so
        // that it can be seen and deleted.
        const bool damaged = !IsUtf8(workJson) || !IsWorkText(workJson);
        if (damaged) {
            LogE("Work Data is damaged %s", path.c_str());
            workJson = "{}";
        }
        const std::string thumbnail = thumbnailInWorkDirectoryPath(workId) + "/" + kPageThumbnail;
        struct stat info {};
        const std::string thumbnailText =
            ::stat(thumbnail.c_str(), &info) == 0
                ? thumbnail + "?time=" + std::to_string(static_cast<long>(std::time(nullptr)))
                : std::string();
        std::lock_guard<std::mutex> lock(CUBODataManager::Lock());
        CJsonObject summary(core.createSaveWork(workJson, thumbnailText));
        if (damaged) summary.SetStringValue("workId", workId);
        std::string themeId;
        summary.GetStringValue(themeId, "themeId");
        if (IsValidFolderId(themeId)) {
            const std::string templateFolder = templateDirectoryPath(themeId) + "/template";
            std::string xml;
            if (ReadRegularFile(templateFolder + "/theme.xml", xml)) {
                summary.SetStringValue("subCategory", core.getSubCategory(xml));
            }
            if (ReadRegularFile(templateFolder + "/ThemeExInfo.xml", xml)) {
                summary.SetStringValue("themeName", core.getThemeName(xml, language));
                summary.SetStringValue("displayName", core.getDisplayName(xml, language));
            }
        }
        std::string text;
        summary.ToJsonString(text);
        if (list.size() > 1) list += ",";
        list += text;
    }
    if (folder != nullptr) ::closedir(folder);
    return list + "]";
}

util::MallocText UboDataManager::getWork(const std::string& workId) {
    if (!IsValidFolderId(workId)) return util::MallocText(InvalidId());
    const std::string path = WorkFile(workId);
    timespec start{};
    ::clock_gettime(CLOCK_REALTIME, &start);
    util::MallocText text;
    std::optional<FileIdentity> identity;
    if (!ReadRegularFile(path, text, identity)) {
        return util::MallocText(NotFound(300, "get Work", path));
    }
    if (!identity || !Checked().holds(path, *identity)) {
        if (!IsUtf8(text.view()) || !IsWorkText(text)) {
            Checked().forget(path);
            return util::MallocText(NotFound(300, "get Work", path));
        }
        if (identity && SettledBefore(*identity, start)) Checked().remember(path, *identity);
    }
    return text;
}

std::string UboDataManager::deleteWork(const std::string& workId) {
    if (!IsValidFolderId(workId)) return InvalidId();
    const std::string folder = workDirectoryPath(workId);
    LogD("Work Data Delete, %s", folder.c_str());
    Checked().forget(WorkFile(workId));
    std::error_code error;
    const bool existed = fs::exists(fs::symlink_status(folder, error));
    fs::remove_all(folder, error);
    if (!existed || error) {
        LogE("Delete Error %s", existed ? error.message().c_str() : "no such work folder");
        return createErrorJson(303, "UBODataManager delete Work Faild. " + folder);
    }
    return "{}";
}

std::string UboDataManager::copyWork(const std::string& sourceId) {
    if (!IsValidFolderId(sourceId)) return InvalidId();
    LogD("copyWork, %s", sourceId.c_str());
    const std::string workId = newImageId();
    newEditnigWorkDirectory(workId);
    const std::string source = WorkFile(sourceId);
    std::string text;
    if (!IsFile(source) || !ReadWorkFile(source, text) || !IsWorkText(text)) {
        LogE("UBODataManager copy Work Faild. not found.");
        return NotFound(400, "copy Work", source);
    }
    const std::string templates = templatesInWorkDirectoryPath(workId);
    std::error_code error;
    fs::remove_all(templates, error);
    const std::string copyFailed = "UBODataManager copy template direcotry Faild.";
    // The copied templates and photos are on disk before the new work that names them is
    // answered; a copy that cannot be flushed fails like the templates' copy.
    platform::AtomicFileBatch copies(workDirectoryPath(workId));
    if (!CopyTree(templatesInWorkDirectoryPath(sourceId), templates, copies) || !copies.commit()) {
        LogE("%s", copyFailed.c_str());
        return createErrorJson(401, copyFailed);
    }
    LogD("%s", text.c_str());
    nlohmann::json work = nlohmann::json::parse(text, nullptr, false);
    if (!work.is_object()) work = nlohmann::json::object();
    work["workId"] = workId;
    if (nlohmann::json* list = FirstPrintImageList(work)) {
        for (nlohmann::json& entry : *list) {
            if (!entry.is_object() || !entry.value("viewImagePath", nlohmann::json()).is_string()) {
                continue;
            }
            const std::string view = entry["viewImagePath"].get<std::string>();
            // A path that leaves the templates folder keeps the url it had.
            if (IsSafeRelativePath(templates, view)) entry["url"] = templates + "/" + view;
        }
    }
    work["unSaved"] = "true";
    const Util util;
    const auto imagesAt = work.find("images");
    if (imagesAt != work.end() && imagesAt->is_array()) {
        for (nlohmann::json& record : *imagesAt) {
            if (!record.is_object() || !record.value("path", nlohmann::json()).is_string()) {
                continue;
            }
            const std::string old = record["path"].get<std::string>();
            record["path"] = util.strReplace(old, sourceId, workId);
            const nlohmann::json id = record.value("imageId", nlohmann::json());
            const nlohmann::json uri = record.value("originalUri", nlohmann::json());
            if (!id.is_string() || !IsValidFolderId(id.get<std::string>())) {
                LogE("copyWork: image record with a refused id not copied: %s", old.c_str());
                continue;
            }
            registImage(workId, id.get<std::string>(), old,
                        uri.is_string() ? uri.get<std::string>() : std::string(), &copies);
        }
    }
    if (!copies.commit()) {
        LogE("%s", copyFailed.c_str());
        return createErrorJson(401, copyFailed);
    }
    return work.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string UboDataManager::finishConvertWork(const std::string& workId,
                                              const std::string& workJson, bool save) {
    if (!IsValidFolderId(workId)) return InvalidId();
    const std::string path = WorkFile(workId);
    if (save) {
        Checked().forget(path);
        if (!platform::WriteFileAtomically(path, workJson)) {
            return createErrorJson(
                1401, "UBODataManager finishConvertWork Faild. writeToFile error " + path);
        }
        LogD("finishConvertWork. %s", path.c_str());
    }
    // The import's files sit in the work folder.
    for (const char* name : {"import-status.json", "work-info-imported.json"}) {
        const std::string file = workDirectoryPath(workId) + "/" + name;
        if (::unlink(file.c_str()) != 0) {
            LogE("finishConvertWork remove %s failed: %s", name, std::strerror(errno));
        }
    }
    return "{}";
}

std::string UboDataManager::checkSVG(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        error_info check{0, -1};
        if (!check_svg(path.c_str(), &check)) {
            LogE("Invalid SVG: %s, error %d at line %ld.\n", path.c_str(), check.code,
                 static_cast<long>(check.line));
            return createErrorJson(1402, "UBODataManager checkSVG Faild. " + path + ", error " +
                                             std::to_string(check.code) + " at line " +
                                             std::to_string(static_cast<long>(check.line)) + ".");
        }
    }
    return "{}";
}

}  // namespace pelor::ubodatamanager
