// Photos in works: registration into the work's pictures, image ids and data URLs.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/paths/PathChecks.h"
#include "core/document/CUBODataManager.h"
#include "core/util/Base64.h"
#include "platform/AtomicFile.h"
#include "platform/HeifToJpeg.h"
#include "platform/ImageHeader.h"
#include "store/StoreFiles.h"
#include "store/UboDataManager.h"

namespace pelor::ubodatamanager {

namespace {

// The text after the last dot of the last path component; "" without one.
std::string ExtensionOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // A dot before start belongs to a folder name, as in "/a.b/photo" (start 5, dot 2), and a dot
    // at start marks a hidden file such as ".jpg"; neither gives an extension. "IMG.1.JPG" gives
    // "JPG".
    if (dot == std::string::npos || dot < start || dot == start) return "";
    return path.substr(dot + 1);
}

std::string Lower(std::string text) {
    for (char& c : text) {
        // Only ASCII letters change, whatever the locale, so the bytes of a UTF-8 name pass
        // through untouched.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

// Only hands out an id; nothing is registered under it yet. The id goes into the JSON unescaped,
// so it must hold no quote or backslash.
std::string UboDataManager::createImageId() {
    return "{ \"imageId\" : \"" + newImageId() + "\" }";
}

// Puts one photo into the work's pictures folder and returns its record, or nullopt after logging
// the reason. With a batch, a plain copy is only queued: the caller has to commit before relying
// on the file. Without one, the copy is made at once.
std::optional<std::string> UboDataManager::registImage(const std::string& workId,
                                                       const std::string& imageId,
                                                       const std::string& source,
                                                       const std::string& originalUri,
                                                       platform::AtomicFileBatch* batch) {
    // Both ids become parts of the destination path, so they are checked before any path is built.
    if (!IsValidFolderId(workId) || !IsValidFolderId(imageId)) {
        LogE("UBODataManager registImage refused: work id %s, image id %s", workId.c_str(),
             imageId.c_str());
        return std::nullopt;
    }
    // Also turns away sources that are not readable as images, before anything is written.
    platform::PixelSize size = platform::ImageFileSize(source);
    if (size.width < 1 || size.height < 1) {
        LogE("UBODataManager registImage get w/h failed.");
        return std::nullopt;
    }
    // Time and byte count in the record are those of the source, also when a converted JPEG is
    // stored instead.
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) {
        LogE("Error %s: %s", source.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    const std::string extension = ExtensionOf(source);
    // The lower-case form only picks the branch; a copied file keeps its own spelling. "a.PNG" is
    // stored as imageId.PNG, while "a.HEIC" is converted to imageId.jpg.
    const std::string lower = Lower(extension);
    const std::string pictures = picturesInWorkDirectoryPath(workId);
    std::string destination;
    if (lower != "heic" && lower != "heif") {
        destination = pictures + "/" + imageId + "." + extension;
        bool copied = false;
        if (batch == nullptr) {
            copied = platform::CopyFileAtomically(source, destination);
        } else {
            const int in = OpenRegularFile(source);
            copied = in >= 0 && batch->addCopy(in, destination);
            // Closed right after queueing, so addCopy must not need the descriptor once it has
            // returned.
            if (in >= 0) ::close(in);
        }
        if (!copied) {
            LogE("Error cannot copy %s to %s: %s", source.c_str(), destination.c_str(),
                 std::strerror(errno));
            return std::nullopt;
        }
    } else {
        destination = pictures + "/" + imageId + ".jpg";
        const platform::HeifConversion converted = platform::ConvertHeifToJpeg(source, destination);
        if (!converted.ok) {
            LogE("HEIF Read Error %s: %s", source.c_str(), converted.error.c_str());
            return std::nullopt;
        }
        // The record describes the JPEG written, which is upright.
        size = {converted.width, converted.height};
    }
    return CUBODataManager::GetInstance().createImage(
        imageId, size.width, size.height, destination, static_cast<long>(info.st_mtim.tv_sec),
        static_cast<long>(info.st_size), originalUri, 0, 0);
}

std::string UboDataManager::registImages(const std::string& workId,
                                         const std::vector<std::string>& paths,
                                         const std::vector<std::string>* originals) {
    // Checked here as well as in registImage, so that a bad work id answers with code 10 instead
    // of the general 7330.
    if (!IsValidFolderId(workId)) return createErrorJson(10, "workId is invalid");
    const std::string failed = createErrorJson(7330, "UBODataManager regist image get w/h failed.");
    // The copies are flushed together, and the records answered only once they are on disk.
    // The pictures folder has been on disk since the work was created.
    platform::AtomicFileBatch copies;
    std::string records;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // originals may be null or shorter than paths. With three paths and one original, the
        // second and third photos use their own path as the URI.
        const std::string uri =
            originals != nullptr && originals->size() > i ? (*originals)[i] : paths[i];
        const std::optional<std::string> record =
            registImage(workId, newImageId(), paths[i], uri, &copies);
        // The first failure ends the whole call: later paths are not tried, and the records
        // gathered so far are not returned.
        if (!record) {
            // The photos registered before stay copied in the work.
            copies.commit();
            return failed;
        }
        if (!records.empty()) records += ",";
        records += *record;
    }
    if (!copies.commit()) {
        LogE("UBODataManager registImages cannot store the copies: %s", std::strerror(errno));
        return failed;
    }
    return "{ \"data\" : [" + records + "] }";
}

std::string UboDataManager::dataUrl(const std::string& extension, const unsigned char* data,
                                    std::size_t size) {
    // Nothing is inserted between the two parts, so the prefix must already end with whatever has
    // to precede the Base64 text.
    return base64MimeTypeFromExtension(extension) + util::Base64EncodeLines(data, size);
}

}  // namespace pelor::ubodatamanager
