// The JSON front of image correction and the lock every entry into the engine holds.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "imageprocessing/DUMATypes.h"

namespace pelor::sdk::rendering::json {
class CJsonObject;
}

namespace pelor::sdk::rendering::imageprocessing {

// Held by every entry into the correction engine, and by anything that releases or changes
// the engine's per-photo data sets.
extern std::mutex g_imgProcessMutex;

// The JSON front of image correction: turns the correction calls' texts into calls of the image
// handler and builds the replies. It holds nothing; every entry takes g_imgProcessMutex for its
// whole run. A request that is not JSON raises CTavoException 1 to the caller.
class CIBWrapper {
public:
    CIBWrapper();
    ~CIBWrapper();

    // Registers an imported photo: 0, or 1003 when its data set cannot be made.
    int setImageToIB(const std::string& id, uint64_t width, uint64_t height,
                     const std::string& rawPath, const std::string& bmpPath,
                     const std::string& jpegPath, uint64_t shortSide, json::CJsonObject* exif,
                     uint32_t subSampling, uint32_t quality);
    // Takes back the registration of a photo whose import failed after setImageToIB.
    void unsetImageFromIB(const std::string& id);

    // The preview as a data URL in "path".
    std::string execNormalToIB(const std::string& request);
    // The whole text is the photo id; writes the final BMP.
    std::string execFinalToIB(const std::string& imageId);
    std::string setAutoImageFixParam(const std::string& request);
    std::string setAutoRedeyeRemovalParam(const std::string& request);
    std::string setSepiaTransParam(const std::string& request);
    std::string setArtFilterParam(const std::string& request);
    // Status queries; the platform does not support them.
    std::string getAutoImageFixParam(const std::string& request);
    std::string getAutoRedeyeRemovalParam(const std::string& request);
    std::string getArtFilterParam(const std::string& request);

    // Releases every photo's correction data; the caller holds g_imgProcessMutex.
    static void freeIBAllMemory();
    // The ids of the photos registered with the engine and of the imports under way (their
    // as-is form too), whose files a folder clean-up spares; the caller holds g_imgProcessMutex.
    static std::vector<std::string> RegisteredImageIds();

    // Marks an import under way for its lifetime. The import writes the photo's working file
    // before the photo is registered and its thumbnail after, so a clean-up pass in between
    // must spare them as it spares a registered photo's.
    class ImportInProgress {
    public:
        explicit ImportInProgress(std::string id);
        ~ImportInProgress();
        ImportInProgress(const ImportInProgress&) = delete;
        ImportInProgress& operator=(const ImportInProgress&) = delete;

    private:
        std::string m_Id;
    };

    // The Exif tags of an import's "exifData" object.
    static void setupExifDataStruct(json::CJsonObject& exif, EXIF_FILEINFO& info);
    // The pieces of a text between the separators, empty ones included.
    static std::vector<std::string> splitStrings(const std::string& text, char separator);
    // Whether a host's id has the form of a photo id of this library: a lower-case UUID, or
    // "asis_" and one.
    static bool IsImageIdForm(const std::string& id);
};

}  // namespace pelor::sdk::rendering::imageprocessing
