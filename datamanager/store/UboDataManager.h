// The data store: works, templates, presets, catalogue and template images.
#pragma once

#include <atomic>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "UBODataManager.h"
#include "core/util/MallocText.h"

namespace pelor::ubodatamanager {

namespace platform {
class AtomicFileBatch;
}
namespace json {
class CJsonObject;
}

// The layout of the data store: every path of the store, its folders, new ids and the store's
// error result text. The class operations are exported from the library.
class UboDataManager {
public:
    UBO_EXPORT static UboDataManager& sharedManager();

    // {AS}/Pelor/{applicationName}
    UBO_EXPORT static std::string appDataPath();
    UBO_EXPORT static std::string logRootPath();
    UBO_EXPORT static std::string workRootPath();
    UBO_EXPORT static std::string templateRootPath();
    UBO_EXPORT static std::string gaCachePath();
    UBO_EXPORT static std::string workDirectoryPath(const std::string& workId);
    UBO_EXPORT static std::string picturesInWorkDirectoryPath(const std::string& workId);
    UBO_EXPORT static std::string templatesInWorkDirectoryPath(const std::string& workId);
    UBO_EXPORT static std::string thumbnailInWorkDirectoryPath(const std::string& workId);
    UBO_EXPORT static std::string templateDirectoryPath(const std::string& themeId);
    UBO_EXPORT static std::string templateThumbnailPath();
    // {tmp}/ubo, {tmp} being the user's private temporary folder.
    UBO_EXPORT static std::string temporaryPath();
    UBO_EXPORT static std::string cloudIconThumbnailPath();
    // {tmp}/ubo/decodedImages/splitPNG, created with its parents on every call.
    UBO_EXPORT static std::string splitPNGPath();
    UBO_EXPORT static std::string createErrorJson(int32_t code, const std::string& message);

    // {appBasePath}/addons/pelor-ubodt/res, "" without a configured base folder.
    std::string resourcePath() const;
    std::string resourceFilePath(const std::string& name) const;

    // Creates the fixed folders of the store, logging each failure.
    void setupDirectory();
    // Creates the work folder and its pictures, templates and thumbnails folders; nothing for
    // an id that cannot name a folder.
    void createWorkDirectory(const std::string& workId);
    void newEditnigWorkDirectory(const std::string& workId);
    void setupTemplateDirectory(const std::string& themeId, const std::string& src);

    // Start-up of the store: the calendar defaults, the locale and the era text of the
    // document core.
    void initialize();
    // Removes the temporary files that a killed process left in the store, the temporary
    // folder and the preferences folder (only names of the library's temporary patterns).
    void removeTemporaryFiles();
    // The configured default font and the locale of the document core.
    void prepareCalendar();
    // Sets up the folders and answers whether the presets must be installed; when they must, the
    // preset list and the template thumbnails are copied already.
    bool beforeLoadPreset();
    // Installs every preset package, the stamp and frame catalogues and records the version.
    void loadPreset();
    // Installs the package folder packagePath as the template themeId; isEncoded copies the
    // template images. False when the package was refused or a write failed. With a shared
    // batch the files go into it, on disk once the caller has committed it.
    bool prepareTemplate(const std::string& themeId, const std::string& packagePath, bool isEncoded,
                         platform::AtomicFileBatch* shared = nullptr);
    // The layout entries (extension "qzr") of the package, sorted by byte order.
    std::vector<std::string> getLayoutNames(const std::string& packagePath) const;
    void prepareStamp();
    void prepareFrame();

    // Installs a package folder that the host downloaded and unpacked, as a preset package is
    // installed: "{}", or the error result 500.
    std::string prepareDownloadedTemplate(const std::string& themeId, const std::string& path);
    // Cuts a template PNG into a grid of tile files in splitPNGPath() as the request JSON says:
    // the tiles' rectangles and paths, or the error result 701 (request refused) or 703 (the
    // splitter failed).
    std::string splitPNG(const std::string& request);

    // The template image list of a work with a data URL as "url" of every entry whose
    // "viewImagePath" names a legacy container or a scrambled JPEG in the work's templates
    // folder, as indented JSON text; entries that do not decode stay as they are. "[]" when the
    // list is no array.
    std::string getTemplateImages(const nlohmann::json& workId,
                                  const nlohmann::json& printImgList) const;
    // The largest short edge over the screens' frames in points; 0 without a screen.
    double longestShortEdgeLengthInScreens() const;
    // Catalogue queries; each answers the text the command passes on.
    // "templates_preset/theme-selection-list-{categoryId}.json" of the resources; "{}" when it
    // is missing, not UTF-8 or the id cannot name a file.
    std::string getTemplateSelectionList(const std::string& categoryId) const;
    // Appends themeId to "favorite.json" ([t1,t2], no quotes, duplicates kept) or removes every
    // entry of it; false when the file could not be written (the old one stays).
    bool setFavorite(const std::string& themeId, bool favorite) const;
    // The stored catalogues; "[]" when missing or not UTF-8.
    std::string getStampList() const;
    std::string getFrameList() const;
    // One installed face offered to the host; its "fontFamily" is its fontName too.
    struct FontRecord {
        bool bold = false;
        bool italic = false;
        std::string fontName;  // PostScript name
        std::string label;
    };
    // {"data": {"defaultFontFamily", "fonts", "garbageFont", "garbageFontKey"}}, pretty-printed.
    std::string getFontList() const;
    // One record per regular face of the installed families.
    std::vector<FontRecord> getAvailableFonts() const;
    // The calendar and disc-label details of the document core, the calendars with the user's
    // holidays; each holds the document core's lock for the whole call.
    std::string getCalendarDetailInfo(const std::string& calendarSettingsJson) const;
    // Stores the user's holidays text as the preference "userHolidays".
    void updateUserCalendar(const std::string& userHolidaysJson) const;
    std::string updateCalendarDetail(const std::string& workId, const std::string& workJsonStr,
                                     const std::string& calendarDatailInfo) const;
    std::string updateDisclabelDetail(const std::string& workId, const std::string& workJsonStr,
                                      const std::string& disclabelDatailInfo) const;
    std::string getLocale() const;
    std::string getOSVersion() const;
    // The content types of the content service's last main list.
    std::vector<std::string> allContentTypeDownloadList() const;

    // A new random version-4 UUID in upper case.
    std::string newImageId() const;

    // Works in the store. Each answers its reply text or the store's error result text; a work
    // id that cannot name one folder of the store is refused with error 10 before any file is
    // touched.
    // {"workId": "<new id>" } after the work's folders are made.
    std::string newWork();
    // The work JSON of the layout of the installed template themeId for the orientation and
    // paper size, with the layout's template images copied into the work; writes no work file.
    std::string createWork(const std::string& workId, const std::string& themeId,
                           const std::string& orientation, const std::string& paperSize,
                           std::int64_t discLabelType);
    // Replaces "work-info.json" (time-stamped) and copies the page thumbnail; "{}".
    std::string saveWork(const std::string& workId, const std::string& workJson,
                         const std::string& thumbnailPath);
    // The same for a work already parsed (taken over); one that is no object is refused (201).
    std::string saveWork(const std::string& workId, json::CJsonObject&& work,
                         const std::string& thumbnailPath);
    // The summaries of the saved works, in the folder's listing order.
    std::string getSaveWorkList();
    // The text of the saved "work-info.json", read straight into the block that is handed on.
    util::MallocText getWork(const std::string& workId);
    std::string deleteWork(const std::string& workId);
    // A new work started from the saved work workId: templates and photos copied, answered as
    // its JSON (not written).
    std::string copyWork(const std::string& workId);
    std::string finishConvertWork(const std::string& workId, const std::string& workJson,
                                  bool save);
    std::string checkSVG(const std::vector<std::string>& paths);

    // Photos in works.
    // { "imageId" : "<new id>" }
    std::string createImageId();
    // Copies (HEIC and HEIF: converts to JPEG) the photo at source into the work's pictures as
    // imageId and answers its image record; none when the photo has no size or the copy failed,
    // in which case nothing is left in the work.
    // The copy is on disk when the answer comes; with a batch, only once the batch is committed.
    std::optional<std::string> registImage(const std::string& workId, const std::string& imageId,
                                           const std::string& source,
                                           const std::string& originalUri,
                                           platform::AtomicFileBatch* batch = nullptr);
    // { "data" : [records] } of the photos registered under new ids, all on disk, or error 7330
    // at the first photo that fails (or when the copies cannot be flushed). originals, when given,
    // holds the URIs of the records by position.
    std::string registImages(const std::string& workId, const std::vector<std::string>& paths,
                             const std::vector<std::string>* originals);
    // The data-URL prefix of an extension, compared exactly ("jpg", "jpeg", "png").
    static std::string base64MimeTypeFromExtension(const std::string& extension);
    // The prefix for the lower-cased extension of an existing file; none when it does not exist.
    static std::optional<std::string> base64MimeTypeFromFilePath(const std::string& path);
    // Whether the file exists and its lower-cased extension is "vux" (or "pajpeg").
    static bool isVux(const std::string& path);
    static bool isPAJpeg(const std::string& path);
    // The prefix of extension followed by the Base64 text of the bytes in lines of 76.
    static std::string dataUrl(const std::string& extension, const unsigned char* data,
                               std::size_t size);

    // Free bytes of the volume holding the user's Documents folder; none when unreadable.
    std::optional<std::uint64_t> freeDiskspace() const;

    bool networkConnect() const { return m_NetworkConnect.load(); }
    void setNetworkConnect(bool value) { m_NetworkConnect.store(value); }
    bool internetConnect() const { return m_InternetConnect.load(); }
    void setInternetConnect(bool value) { m_InternetConnect.store(value); }

private:
    UboDataManager() = default;
    // The files of one package into its template folder, through batch (committed by the
    // caller); false when the package is refused.
    bool installPackage(const std::string& themeId, const std::string& packagePath,
                        const std::string& packageRoot, bool isEncoded,
                        platform::AtomicFileBatch& batch);

    // Set when a write into the store failed during the current preset installation.
    bool m_PresetWriteFailed = false;
    std::atomic<bool> m_NetworkConnect{false};
    std::atomic<bool> m_InternetConnect{false};
};

}  // namespace pelor::ubodatamanager
