// The correction data sets of the registered photos and their renders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imageprocessing/DUMAPublic.h"
#include "imageprocessing/DUMATypes.h"

class CIB;
class CIBParam;
class CIBImagesRAW8_0;

namespace pelor::sdk::rendering::imageprocessing {

// The correction data set of one registered photo. Registered by ibhSetup, released by
// ibhFreeAllMemory (or by ibhRemove when the photo's import fails after all); in between it is
// either unloaded (no pixels, no engine object) or loaded.
struct DUMA_DATA_SET {
    DUMA_DATA_SET();
    ~DUMA_DATA_SET();

    uint32_t previewShortSide = 0;  // short size handed to the engine; 0 = no reduction
    std::string id;
    std::string rawPath;
    std::string bmpPath;
    std::string jpegPath;
    int32_t currentArtFilter = 0;  // the art filter last accepted; 0 = none
    duma_imageinfo source;
    duma_imageinfo preview;
    duma_imageinfo final;      // the BMP body: bottom-up B,G,R rows padded to 4 bytes
    std::unique_ptr<CIB> cib;  // null while not loaded
    std::unique_ptr<CIBImagesRAW8_0> output;  // wraps the preview buffer; null while not loaded
    std::unique_ptr<CIBParam> cibParam;       // the job history and Exif values
};

// The image handler: one data set per registered photo in a process-wide table, the source
// pixels of at most one photo in memory, the preview JPEG and the final BMP. Every entry is
// called with g_imgProcessMutex held; diagnostics go to standard output and failures are
// answered as false, which the JSON front turns into its reply codes.

// Registers a photo; false (nothing kept) when the data set or its handle cannot be made, or
// when the id or a path is longer than 254 characters.
bool ibhSetup(const std::string& id, uint32_t width, uint32_t height, const std::string& rawPath,
              const std::string& bmpPath, const std::string& jpegPath, uint32_t shortSide,
              const EXIF_FILEINFO* exif, uint32_t subSampling, uint32_t quality);
// Takes back the registration of a photo whose import failed after ibhSetup; false when the id
// is not registered.
bool ibhRemove(const std::string& id);
// Renders the preview and writes it as JPEG; the photo stays loaded for the next preview.
bool ibhExecNormal(const std::string& id, std::string& jpegPath);
// Renders the full-size image and writes it as BMP; the photo ends unloaded.
bool ibhExecFinal(const std::string& id);

bool ibhSetAutoImageFixParam(const std::string& id, int32_t operation, bool autoRedEye, bool expWB,
                             bool cr, int32_t sceneManualSetting);
bool ibhSetAutoRedeyeRemovalParam(const std::string& id, int32_t operation, int32_t level);
bool ibhSetSepiaTransParam(const std::string& id, int32_t operation, int32_t value);
// Switches the current art filter off before another one is applied.
bool ibhSetArtFilterParam(const std::string& id, int32_t operation, int32_t filter);

// Status queries are not supported on this platform: they print so and answer false.
bool ibhGetAutoImageFixParam(const std::string& id);
bool ibhGetAutoRedeyeRemovalParam(const std::string& id);
bool ibhGetArtFilterParam(const std::string& id);

// Releases every data set; afterwards no id is registered and nothing is loaded.
void ibhFreeAllMemory();

constexpr uint32_t ibhGetCIBImageSizeMIN() {
    return 32;
}
constexpr uint32_t ibhGetJpegDimensionMAX() {
    return 65500;
}

// The preview size of a width x height source for short side shortSide, and the short side
// the engine is given.
void ibhPreviewSize(uint32_t width, uint32_t height, uint32_t shortSide, uint32_t& previewWidth,
                    uint32_t& previewHeight, uint32_t& previewShortSide);

// What the table holds, for the folder clean-up and for tests.
std::vector<std::string> ibhRegisteredIds();
const DUMA_DATA_SET* ibhFindDataSet(const std::string& id);
// The id of the photo whose source is in memory; empty when none.
const std::string& ibhLoadedId();

// The encoders of the preview and the final image, written through a temporary file. The
// final image is already a BMP body (see execFinal): it is written after its header as it is.
bool execJpegEnc(const duma_imageinfo& image, const std::string& path, int subSampling,
                 int quality);
bool execBmpEnc(const duma_imageinfo& image, const std::string& path);

}  // namespace pelor::sdk::rendering::imageprocessing
