// Installation of the shipped presets: template packages, stamps and frames.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/config/UBOConfig.h"
#include "base/locale/UBOLocale.h"
#include "base/paths/PathChecks.h"
#include "base/preferences/UboPreferences.h"
#include "core/document/CUBODataManager.h"
#include "core/svg/SvgChecker.h"
#include "platform/AtomicFile.h"
#include "platform/FileUrl.h"
#include "platform/ImageHeader.h"
#include "store/StoreFiles.h"
#include "store/UboDataManager.h"

namespace pelor::ubodatamanager {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCategories[] = {"Calendar",    "Card",         "Collage",     "DiscLabel",
                                       "IDPhoto",     "BusinessCard", "PhotoLayout", "Sticker",
                                       "PlasticCard", "Poster",       "ScrapBook"};

// Whether the part of path below folder holds no symbolic link and no "." or ".." component:
// path then lies below the real path of folder without resolving it.
bool PlainBelow(const std::string& folder, const std::string& path) {
    if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
        path[folder.size()] != '/') {
        return false;
    }
    for (std::size_t start = folder.size() + 1;;) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        const std::string_view part(path.data() + start, end - start);
        struct stat info {};
        if (part.empty() || part == "." || part == ".." ||
            ::lstat(path.substr(0, end).c_str(), &info) != 0 || S_ISLNK(info.st_mode)) {
            return false;
        }
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Whether path, symbolic links followed, resolves inside the folder whose real path is root;
// folder is that folder as the caller names it.
bool ResolvesInside(const std::string& root, const std::string& folder, const std::string& path) {
    if (PlainBelow(folder, path)) return true;
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    if (error) return false;
    const std::string text = real.string();
    return text.size() > root.size() && text.compare(0, root.size(), root) == 0 &&
           text[root.size()] == '/';
}

// Sorted names of the entries of folder; none when it cannot be listed.
std::vector<std::string> SortedEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Extension(const std::string& name) {
    const fs::path path(name);
    return path.has_extension() ? path.extension().string().substr(1) : std::string();
}

// Package entries (extension exactly "mig") of one category folder, by byte order.
std::vector<std::string> PackagesOf(const std::string& categoryFolder) {
    std::vector<std::string> packages;
    for (const std::string& name : SortedEntries(categoryFolder)) {
        if (Extension(name) == "mig") packages.push_back(name);
    }
    return packages;
}

std::string ThemeIdOf(const std::string& packageName) {
    return fs::path(packageName).stem().string();
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

// The pixel size of an image file as a record wants it; 0 x 0 for anything but an image.
platform::PixelSize SizeOf(const std::string& path) {
    return platform::ImageFileSize(path);
}

std::string UrlOf(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return platform::FileUrl(error ? path : absolute.string());
}

std::string JoinRecords(const std::vector<std::string>& records) {
    std::string text = "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) text += ',';
        text += records[i];
    }
    return text + "]";
}

std::string PresetFolder(const UboDataManager& store) {
    return store.resourcePath() + "/templates_preset";
}

// What every layout of a package is prepared from: the theme and the two skeletons.
struct LayoutInputs {
    std::string category;
    std::string subCategory;
    std::string themeXml;
    std::string templateSkeleton;
    std::string workSkeleton;
};

// One package being installed into target: every read stays inside the package, every write
// goes into the batch. A write into the store that failed sets writeFailed, which holds the
// preset version back.
class PackageInstall {
public:
    PackageInstall(const std::string& themeId, const std::string& packagePath,
                   const std::string& packageRoot, const std::string& target,
                   platform::AtomicFileBatch& batch, bool& writeFailed)
        : m_ThemeId(themeId),
          m_PackagePath(packagePath),
          m_PackageRoot(packageRoot),
          m_Batch(batch),
          m_WriteFailed(writeFailed),
          m_PackageTemplate(packagePath + "/template"),
          m_TargetTemplate(target + "/template"),
          m_RealPackageTemplate(RealPathOf(m_PackageTemplate)),
          m_RealTargetTemplate(RealPathOf(m_TargetTemplate)) {}

    // theme.xml, ThemeExInfo.xml and thumbnail.png into the store; the text of theme.xml in
    // themeXml.
    bool CopyThemeFiles(std::string& themeXml) {
        for (const char* file : {"theme.xml", "ThemeExInfo.xml", "thumbnail.png"}) {
            // The earlier file keeps its name until the new one replaces it whole, so no kill or
            // failure leaves an installed template without it.
            const std::string to = m_TargetTemplate + "/" + file;
            std::string text;
            if (!ReadPackageFile(m_PackageTemplate + "/" + file, text)) return false;
            if (!WriteStoreFile(to, text)) {
                LogE("Error %s", ("cannot write " + to).c_str());
                return false;
            }
            if (file == std::string_view("theme.xml")) themeXml = std::move(text);
        }
        return true;
    }

    // One layout read and checked, prepared by the document core and its three files written;
    // the template images it names in images.
    bool InstallLayout(const std::string& layout, const LayoutInputs& inputs,
                       std::vector<std::string>& images) {
        const std::string base = m_PackageTemplate + "/qzr/" + layout;
        std::string svg, settings, defaults;
        if (!ReadPackageFile(base + ".svg", svg)) return false;
        error_info check{0, -1};
        // The very bytes that are prepared and installed are the ones checked.
        if (!check_svg_text(svg.data(), svg.size(), &check)) {
            LogE("Invalid SVG: %s, error %d at line %ld.\n", (base + ".svg").c_str(), check.code,
                 static_cast<long>(check.line));
            return false;
        }
        if (!ReadPackageFile(base + ".settings.xml", settings) ||
            !ReadPackageFile(base + ".settings.xml.default.xml", defaults) || !IsUtf8(svg) ||
            !IsUtf8(settings) || !IsUtf8(defaults)) {
            LogE("prepareTemplate refused %s: layout %s incomplete or not UTF-8", m_ThemeId.c_str(),
                 layout.c_str());
            return false;
        }
        std::string preparedSvg, workInfo, templateInfo;
        {
            CUBODataManager& core = CUBODataManager::GetInstance();
            std::lock_guard<std::mutex> lock(CUBODataManager::Lock());
            core.prepareTemplate(inputs.category, inputs.subCategory, m_ThemeId, inputs.themeXml,
                                 settings, defaults, svg, inputs.templateSkeleton,
                                 inputs.workSkeleton);
            preparedSvg = core.getTemplateSVG();
            workInfo = core.getWorkSkelton();
            templateInfo = core.getTemplateSkelton();
            images = core.getTemplateImages();
        }
        const std::string out = m_TargetTemplate + "/qzr/" + layout;
        for (const auto& [path, text] :
             {std::pair<std::string, const std::string&>{out + ".svg", preparedSvg},
              {out + ".workinfo.json", workInfo},
              {out + ".template.json", templateInfo}}) {
            if (!WriteStoreFile(path, text)) {
                LogE("Error Saved. %s", path.c_str());
                return false;
            }
        }
        return true;
    }

    // The template images a layout names copied into the store, each once for the package.
    bool CopyImages(const std::vector<std::string>& images) {
        for (const std::string& relative : images) {
            // An image an earlier layout named has passed its checks and is copied already.
            if (m_CopiedImages.count(relative) != 0) continue;
            if (!IsSafeRelativePath(m_PackageTemplate, m_RealPackageTemplate, relative) ||
                !IsSafeRelativePath(m_TargetTemplate, m_RealTargetTemplate, relative)) {
                LogE("prepareTemplate refused %s: image path %s leaves the template",
                     m_ThemeId.c_str(), relative.c_str());
                return false;
            }
            m_CopiedImages.insert(relative);
            const std::string to = m_TargetTemplate + "/" + relative;
            const int in = OpenPackageFile(m_PackageTemplate + "/" + relative);
            if (in < 0) return false;
            std::error_code error;
            fs::create_directories(fs::path(to).parent_path(), error);
            // Images are only copied, never looked into: the kernel copies them.
            const bool copied = Stored(m_Batch.addCopy(in, to));
            close(in);
            if (!copied) {
                LogE("Error %s", ("cannot write " + to).c_str());
                return false;
            }
        }
        return true;
    }

private:
    // A package file that cannot be read, or resolves outside the package, refuses the package.
    static bool Readable(bool ok, const std::string& path) {
        if (!ok) LogE("prepareTemplate refused: cannot read %s inside the package", path.c_str());
        return ok;
    }
    bool ReadPackageFile(const std::string& path, std::string& text) const {
        return Readable(
            ResolvesInside(m_PackageRoot, m_PackagePath, path) && ReadRegularFile(path, text),
            path);
    }
    // A descriptor of the package file, -1 when refused.
    int OpenPackageFile(const std::string& path) const {
        const int fd =
            ResolvesInside(m_PackageRoot, m_PackagePath, path) ? OpenRegularFile(path) : -1;
        Readable(fd >= 0, path);
        return fd;
    }
    bool Stored(bool ok) {
        if (!ok) m_WriteFailed = true;
        return ok;
    }
    bool WriteStoreFile(const std::string& path, const std::string& text) {
        return Stored(m_Batch.add(path, text));
    }

    const std::string& m_ThemeId;
    const std::string& m_PackagePath;
    const std::string& m_PackageRoot;
    platform::AtomicFileBatch& m_Batch;
    bool& m_WriteFailed;
    const std::string m_PackageTemplate;
    const std::string m_TargetTemplate;
    const std::string m_RealPackageTemplate;
    const std::string m_RealTargetTemplate;
    // Images that several layouts name are copied once.
    std::set<std::string> m_CopiedImages;
};

}  // namespace

void UboDataManager::initialize() {
    prepareCalendar();
    CUBODataManager::GetInstance().sendGengoJson(UBOLocale::sharedInstance().readGengoJson());
}

void UboDataManager::prepareCalendar() {
    CUBODataManager& core = CUBODataManager::GetInstance();
    core.setDefaultFont(UBOConfig::sharedInstance().stringForKey("defaultFontMac"));
    core.setLocale(UBOLocale::sharedInstance().locale());
}

bool UboDataManager::beforeLoadPreset() {
    LogI("UboDatamager beforeLoadPreset Start");
    setupDirectory();
    const std::string source = PresetFolder(*this) + "/template-preset-list.json";
    const std::string marker = templateRootPath() + "/template-list.json";
    const std::string presetVersion = UBOConfig::sharedInstance().stringForKey("presetVersion");
    const std::string lastPresetVersion =
        UboPreferences::sharedManager().getPreferences("lastPresetVersion");
    LogI("UboDatamager loadPreset presetVersion=%s, lastPresetVersion=%s.", presetVersion.c_str(),
         lastPresetVersion.c_str());
    std::error_code error;
    const bool installed = fs::exists(marker, error) && lastPresetVersion == presetVersion;
    if (installed) {
        LogD("UboDatamager loadPreset Skip.");
        return false;
    }
    // Without its marker the store counts as not installed, also when the copy below fails.
    fs::remove(marker, error);
    std::string text;
    if (!ReadRegularFile(source, text) || !platform::WriteFileAtomically(marker, text)) {
        LogE("Error %s", ("cannot copy " + source + " to " + marker).c_str());
    }
    platform::AtomicFileBatch thumbnails;
    for (const char* category : kCategories) {
        const std::string folder = PresetFolder(*this) + "/" + category;
        for (const std::string& package : PackagesOf(folder)) {
            const std::string from = Join(folder, package) + "/template/thumbnail.png";
            const std::string to =
                templateRootPath() + "/thumbnails/" + ThemeIdOf(package) + ".png";
            if (!IsValidFolderId(ThemeIdOf(package))) continue;
            // A thumbnail that resolves outside its package is not copied.
            const std::string packageFolder = Join(folder, package);
            const std::string packageRoot = fs::canonical(packageFolder, error).string();
            if (error || !ResolvesInside(packageRoot, packageFolder, from)) {
                LogE("Error %s", ("refused " + from + ": it lies outside its package").c_str());
                continue;
            }
            if (!ReadRegularFile(from, text) || !thumbnails.add(to, text)) {
                LogE("Error %s", ("cannot copy " + from + " to " + to).c_str());
            }
        }
    }
    if (!thumbnails.commit()) LogE("Error %s", "cannot store the template thumbnails");
    return true;
}

void UboDataManager::loadPreset() {
    LogI("UboDatamager loadPreset Start");
    const std::string presetVersion = UBOConfig::sharedInstance().stringForKey("presetVersion");
    m_PresetWriteFailed = false;
    // All packages' files are flushed together, then renamed, then their folders flushed once.
    platform::AtomicFileBatch installed(templateRootPath());
    for (const char* category : kCategories) {
        const std::string folder = PresetFolder(*this) + "/" + category;
        for (const std::string& package : PackagesOf(folder)) {
            prepareTemplate(ThemeIdOf(package), Join(folder, package), true, &installed);
        }
    }
    if (!installed.commit()) {
        LogE("Error %s",
             ("cannot store the preset templates: " + std::string(std::strerror(errno))).c_str());
        m_PresetWriteFailed = true;
    }
    prepareStamp();
    prepareFrame();
    // Every installed file and folder is on disk by now (each package's batch and the
    // catalogues were flushed before their calls returned), so the version may name them.
    if (m_PresetWriteFailed) {
        // The next start answers true and installs again.
        LogE("UboDatamager loadPreset: a write into the store failed; version %s not recorded",
             presetVersion.c_str());
    } else {
        UboPreferences::sharedManager().setPreferences("lastPresetVersion", presetVersion);
    }
    LogD("UboDatamager loadPreset END");
}

std::vector<std::string> UboDataManager::getLayoutNames(const std::string& packagePath) const {
    std::vector<std::string> layouts;
    for (const std::string& name : SortedEntries(packagePath + "/template/qzr")) {
        if (Extension(name) == "qzr") layouts.push_back(name);
    }
    return layouts;
}

bool UboDataManager::prepareTemplate(const std::string& themeId, const std::string& packagePath,
                                     bool isEncoded, platform::AtomicFileBatch* shared) {
    if (!IsValidFolderId(themeId)) {
        LogE("prepareTemplate refused: theme id %s", themeId.c_str());
        return false;
    }
    std::error_code error;
    const std::string packageRoot = fs::canonical(packagePath, error).string();
    if (error) {
        LogE("prepareTemplate refused: no package folder %s", packagePath.c_str());
        return false;
    }
    // The package's files take their final names together, committed however the package ends:
    // what was written before a refusal stays installed. A package counts as installed only
    // when all its files and folders are on disk.
    if (shared != nullptr)
        return installPackage(themeId, packagePath, packageRoot, isEncoded, *shared);
    platform::AtomicFileBatch batch(templateRootPath());
    const bool ok = installPackage(themeId, packagePath, packageRoot, isEncoded, batch);
    if (!batch.commit()) {
        LogE("Error %s",
             ("cannot store the files of " + themeId + ": " + std::strerror(errno)).c_str());
        m_PresetWriteFailed = true;
        return false;
    }
    return ok;
}

bool UboDataManager::installPackage(const std::string& themeId, const std::string& packagePath,
                                    const std::string& packageRoot, bool isEncoded,
                                    platform::AtomicFileBatch& batch) {
    std::error_code error;
    const std::string target = templateDirectoryPath(themeId);
    setupTemplateDirectory(themeId, packagePath);
    if (!fs::is_directory(target + "/template/qzr", error)) {
        LogE("Error %s", ("cannot create " + target + "/template/qzr").c_str());
        m_PresetWriteFailed = true;
        return false;
    }
    PackageInstall install(themeId, packagePath, packageRoot, target, batch, m_PresetWriteFailed);
    LayoutInputs inputs;
    if (!install.CopyThemeFiles(inputs.themeXml)) return false;
    if (!ReadRegularFile(resourceFilePath("work_info_skeleton.json"), inputs.workSkeleton) ||
        !ReadRegularFile(resourceFilePath("work_template_info_skeleton.json"),
                         inputs.templateSkeleton) ||
        !IsUtf8(inputs.workSkeleton) || !IsUtf8(inputs.templateSkeleton) ||
        !IsUtf8(inputs.themeXml)) {
        LogE("prepareTemplate refused %s: skeleton or theme missing or not UTF-8", themeId.c_str());
        return false;
    }
    {
        CUBODataManager& core = CUBODataManager::GetInstance();
        std::lock_guard<std::mutex> lock(CUBODataManager::Lock());
        inputs.category = core.getCategory(inputs.themeXml);
        inputs.subCategory = core.getSubCategory(inputs.themeXml);
    }
    LogD("prepareTemplate category=%s, theme=%s", inputs.category.c_str(), themeId.c_str());

    for (const std::string& layout : getLayoutNames(packagePath)) {
        std::vector<std::string> images;
        if (!install.InstallLayout(layout, inputs, images)) return false;
        if (isEncoded && !install.CopyImages(images)) return false;
    }
    return true;
}

void UboDataManager::prepareStamp() {
    LogD("prepareStamp");
    const std::string folder = PresetFolder(*this) + "/stamps";
    CUBODataManager& core = CUBODataManager::GetInstance();
    std::vector<std::string> records;
    for (const std::string& name : SortedEntries(folder)) {
        const std::string path = Join(folder, name);
        const platform::PixelSize size = SizeOf(path);
        records.push_back(
            core.createStampImage("stamps_" + name, size.width, size.height, UrlOf(path)));
    }
    const std::string out = templateRootPath() + "/stamp-list.json";
    if (!platform::WriteFileAtomically(out, JoinRecords(records))) {
        m_PresetWriteFailed = true;
        LogE("Error JSON Saved. %s", out.c_str());
    }
}

void UboDataManager::prepareFrame() {
    const std::string folder = PresetFolder(*this) + "/frames";
    const std::vector<std::string> names = SortedEntries(folder);
    LogD("prepareFrame");
    LogD("prepareFrame frams %d", static_cast<int>(names.size()));
    struct Frame {
        std::string thumbnail;
        std::array<std::string, 8> slots;
    };
    std::map<std::string, Frame> frames;
    CUBODataManager& core = CUBODataManager::GetInstance();
    for (const std::string& name : names) {
        const std::size_t underscore = name.rfind('_');
        const std::size_t dot =
            underscore == std::string::npos ? std::string::npos : name.find('.', underscore);
        if (dot == std::string::npos) {
            LogD("prepareFrame skips %s: no frame part", name.c_str());
            continue;
        }
        std::string part = name.substr(underscore + 1, dot - underscore - 1);
        std::transform(part.begin(), part.end(), part.begin(), [](unsigned char c) {
            return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        });
        Frame& frame = frames[name.substr(0, underscore)];
        const std::string path = Join(folder, name);
        if (part == "thumbnail") {
            frame.thumbnail = UrlOf(path);
            continue;
        }
        int slot = 0;
        for (std::size_t i = 0; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
            slot = std::min(slot * 10 + (part[i] - '0'), 1000);
        }
        if (slot > 8) {
            LogD("prepareFrame skips %s: slot above 8", name.c_str());
            continue;
        }
        if (slot <= 0) continue;
        const platform::PixelSize size = SizeOf(path);
        frame.slots[slot - 1] =
            core.createFrameImage("frames_" + name, size.width, size.height, UrlOf(path), part);
    }
    std::vector<std::string> records;
    for (const auto& [id, frame] : frames) {
        const auto& s = frame.slots;
        records.push_back(
            core.createFrame(id, frame.thumbnail, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]));
    }
    const std::string out = templateRootPath() + "/frame-list.json";
    if (!platform::WriteFileAtomically(out, JoinRecords(records))) {
        m_PresetWriteFailed = true;
        LogE("Error JSON Saved. %s", out.c_str());
    }
}

}  // namespace pelor::ubodatamanager
