// The correction data sets of the registered photos and their renders.
#include "imageprocessing/IBHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "CIB.h"
#include "CIBParam.h"
#include "Image/IBMemory.h"
#include "imageprocessing/DUMASetParam.h"
#include "util/CFilePtr.h"
#include "util/CFileUtil.h"

namespace pelor::sdk::rendering::imageprocessing {

namespace {

// Texts of a data set keep at most this many characters.
constexpr std::size_t kMaxText = 254;

// The state that all entries share. loadedId names the photo whose source pixels and engine object
// are ready for another preview, and is empty when there is none. There is no lock in here:
// callers serialise through g_imgProcessMutex. The data sets sit behind unique_ptr, so a pointer
// to one stays valid while the vector grows.
struct HandlerState {
    std::vector<std::unique_ptr<DUMA_DATA_SET>> dataSets;
    std::string loadedId;
    // Quality and subsampling are not kept per photo: each ibhSetup call overwrites them, and
    // every later preview JPEG is encoded with the latest values.
    int32_t jpegQuality = 100;
    int32_t jpegSubSampling = 0;
};

// Never destroyed: a detached folder clean-up pass may still ask for the registered ids while
// the process runs its exit handlers.
HandlerState& State() {
    static HandlerState* const state = new HandlerState;
    return *state;
}

// Linear search that hands out a pointer still owned by the table; it is valid until ibhRemove or
// ibhFreeAllMemory destroys the entry. If an id was registered twice, the earlier entry is found.
DUMA_DATA_SET* searchDataSetDUMA(const std::string& id) {
    for (auto& slot : State().dataSets) {
        if (!slot) {
            std::printf("searchDataSetDUMA:tmp == NULL");
            continue;
        }
        if (slot->id == id) return slot.get();
    }
    return nullptr;
}

// Releases the pixel memory and the engine object; the registration stays.
void freeDataSet(DUMA_DATA_SET& dataSet) {
    // The engine object and the output wrapper go before the pixels, because the wrapper refers to
    // the preview buffer. cibParam is left alone, so the chosen corrections survive unloading and
    // apply to the next render.
    dataSet.cib.reset();
    dataSet.output.reset();
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity of a
    // full-size image allocated.
    for (duma_imageinfo* info : {&dataSet.source, &dataSet.preview, &dataSet.final})
        duma_pixels().swap(info->pixels);
    // Releasing a photo that is not the loaded one must not make the handler forget the one that
    // is.
    if (State().loadedId == dataSet.id) State().loadedId.clear();
}

bool freeDUMAMem(const std::string& id) {
    DUMA_DATA_SET* dataSet = searchDataSetDUMA(id);
    if (!dataSet) {
        std::printf("dataSet == NULL");
        return false;
    }
    freeDataSet(*dataSet);
    return true;
}

// Gives the image its buffer, filled with `fill`, or left unwritten without one (for a buffer
// that a read or the render fills whole).
bool Allocate(duma_imageinfo& info, std::optional<uint8_t> fill) {
    try {
        if (fill) {
            info.pixels.assign(info.ByteCount(), *fill);
        } else {
            // The old buffer is dropped before the new one is requested, so the two never exist
            // together and resize has no old pixels to carry over.
            duma_pixels().swap(info.pixels);
            info.pixels.resize(info.ByteCount());
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        // Thrown when the byte count exceeds what the vector can ever hold; it is answered like an
        // ordinary lack of memory.
        return false;
    }
}

// Reads the raw working file into the source buffer and makes the engine object and the output
// wrapper. A file shorter than the photo's size is refused.
bool preExecSrc(DUMA_DATA_SET& dataSet) {
    // Opening comes first so that a missing working file costs no full-size allocation.
    util::CFilePtr file(util::CFileUtil::FileOpen(dataSet.rawPath, "rb"));
    if (!file) return false;
    if (!Allocate(dataSet.source, std::nullopt)) return false;
    const uint64_t bytes = dataSet.source.ByteCount();
    // Bytes beyond the expected count are not read, so a longer file passes.
    if (std::fread(dataSet.source.pixels.data(), 1, bytes, file.get()) != bytes) return false;
    try {
        // A failure from here on leaves the source buffer and perhaps the engine object behind;
        // LoadSource cleans them up through FailRun.
        dataSet.cib = std::make_unique<CIB>();
        if (!dataSet.cib->Init()) return false;
        dataSet.output = std::make_unique<CIBImagesRAW8_0>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Releases every pixel buffer of a failed run and answers false.
bool FailRun(DUMA_DATA_SET& dataSet, const char* message) {
    std::puts(message);
    // This also clears loadedId if it names this photo, so the next run starts again from the
    // working file.
    freeDataSet(dataSet);
    return false;
}

// Makes the photo the loaded one, releasing the photo loaded before.
bool LoadSource(DUMA_DATA_SET& dataSet) {
    HandlerState& state = State();
    // The previous photo is released before the new file is read, which keeps at most one source
    // image in memory. The new id is not recorded here: ibhExecNormal does that once the engine
    // has accepted the image, and ibhExecFinal does not do it at all.
    if (!state.loadedId.empty() && state.loadedId != dataSet.id && !freeDUMAMem(state.loadedId)) {
        std::puts("freeDUMAMem Error ");
        return false;
    }
    state.loadedId.clear();
    if (!preExecSrc(dataSet)) return FailRun(dataSet, "preExecSrc Error ");
    return true;
}

// Common guard of the parameter setters. They work on an unloaded photo too, since cibParam exists
// from ibhSetup on.
DUMA_DATA_SET* FindWithParam(const std::string& id) {
    DUMA_DATA_SET* dataSet = searchDataSetDUMA(id);
    if (!dataSet) {
        std::printf("dataSet == NULL");
        return nullptr;
    }
    if (!dataSet->cibParam) {
        std::printf("dataSet->cibParam == NULL");
        return nullptr;
    }
    return dataSet;
}

void SetInfo(duma_imageinfo& info, uint32_t width, uint32_t height) {
    info.width = width;
    info.height = height;
    // Three bytes per pixel without padding. The width is widened first, because the product could
    // wrap in 32 bits.
    info.stride = static_cast<uint64_t>(width) * 3;
}

// The final image is a BMP body: its rows are padded to 4 bytes.
void SetBmpInfo(duma_imageinfo& info, uint32_t width, uint32_t height) {
    SetInfo(info, width, height);
    // Rounds up to a multiple of 4: width 5 gives 15 bytes and a stride of 16, while width 4 gives
    // 12 and stays 12.
    info.stride = (info.stride + 3) / 4 * 4;
}

// The render writes no padding byte; the file has 0xFF there.
void FillBmpPadding(duma_imageinfo& info) {
    const uint64_t row = static_cast<uint64_t>(info.width) * 3;
    if (info.stride == row) return;
    for (uint64_t y = 0; y < info.height; ++y) {
        // With width 5 this sets the single byte at offset 15 of each 16-byte row.
        std::memset(info.pixels.data() + y * info.stride + row, 0xFF, info.stride - row);
    }
}

}  // namespace

// Defined here and not in the header, where the engine classes are only forward-declared:
// unique_ptr needs the complete types to delete them.
DUMA_DATA_SET::DUMA_DATA_SET() = default;
DUMA_DATA_SET::~DUMA_DATA_SET() = default;

void ibhPreviewSize(uint32_t width, uint32_t height, uint32_t shortSide, uint32_t& previewWidth,
                    uint32_t& previewHeight, uint32_t& previewShortSide) {
    // Start from the unreduced size; a shortSide of 0 returns exactly this.
    previewWidth = width;
    previewHeight = height;
    previewShortSide = shortSide;
    if (shortSide == 0) return;
    const double s = shortSide;
    if (height > width) {
        // The preview is not enlarged. A 400 x 500 source with shortSide 600 keeps its size, and
        // the engine is given the long side, 500, as the short side.
        if (shortSide >= width) {
            previewShortSide = height;
            return;
        }
        previewWidth = shortSide;
        // Adding 0.5 before floor rounds to the nearest pixel: 3000 x 4003 with shortSide 600
        // gives a factor of 0.2, 800.6 rows and so 600 x 801.
        previewHeight = static_cast<uint32_t>(std::floor(height * (s / width) + 0.5));
    } else {
        if (shortSide >= height) {
            previewShortSide = width;
            return;
        }
        // Landscape and square sources come here: 4000 x 3000 with shortSide 600 becomes 800 x
        // 600.
        previewWidth = static_cast<uint32_t>(std::floor(width * (s / height) + 0.5));
        previewHeight = shortSide;
    }
}

bool ibhSetup(const std::string& id, uint32_t width, uint32_t height, const std::string& rawPath,
              const std::string& bmpPath, const std::string& jpegPath, uint32_t shortSide,
              const EXIF_FILEINFO* exif, uint32_t subSampling, uint32_t quality) {
    HandlerState& state = State();
    // Stored before the checks below, so a refused registration changes them as well.
    state.jpegSubSampling = static_cast<int32_t>(subSampling);
    state.jpegQuality = static_cast<int32_t>(quality);
    // An embedded NUL is refused because the text would end early wherever it is used as a C
    // string.
    for (const std::string* text : {&id, &rawPath, &bmpPath, &jpegPath}) {
        if (text->size() > kMaxText || text->find('\0') != std::string::npos) {
            std::printf("ibhSetup Memory Error");
            return false;
        }
    }
    try {
        // The data set stays local until push_back, so an early return or an exception destroys it
        // and the table is untouched.
        auto dataSet = std::make_unique<DUMA_DATA_SET>();
        dataSet->id = id;
        dataSet->rawPath = rawPath;
        dataSet->bmpPath = bmpPath;
        dataSet->jpegPath = jpegPath;
        dataSet->cibParam = std::make_unique<CIBParam>();
        dataSet->cibParam->handle = CIB_ParamInit(dataSet->cibParam.get());
        if (!dataSet->cibParam->handle) {
            std::printf("ibhSetup Error: cibParam->Init failed");
            return false;
        }
        // Without Exif data the engine gets a default-initialised record.
        DUMASetExif(dataSet->cibParam.get(), exif ? *exif : EXIF_FILEINFO{});
        // Only the dimensions are set here; the pixel buffers are allocated when a render needs
        // them.
        SetInfo(dataSet->source, width, height);
        SetBmpInfo(dataSet->final, width, height);
        uint32_t previewWidth = 0;
        uint32_t previewHeight = 0;
        ibhPreviewSize(width, height, shortSide, previewWidth, previewHeight,
                       dataSet->previewShortSide);
        SetInfo(dataSet->preview, previewWidth, previewHeight);
        state.dataSets.push_back(std::move(dataSet));
    } catch (const std::bad_alloc&) {
        std::printf("ibhSetup Memory Error");
        return false;
    }
    return true;
}

bool ibhRemove(const std::string& id) {
    auto& dataSets = State().dataSets;
    const auto it = std::find_if(dataSets.begin(), dataSets.end(),
                                 [&](const auto& slot) { return slot && slot->id == id; });
    if (it == dataSets.end()) return false;
    // A leftover id would make LoadSource try to release an unregistered photo, fail, and so block
    // the loading of other photos.
    if (State().loadedId == id) State().loadedId.clear();
    dataSets.erase(it);
    return true;
}

bool ibhExecNormal(const std::string& id, std::string& jpegPath) {
    DUMA_DATA_SET* dataSet = searchDataSetDUMA(id);
    if (!dataSet) {
        std::printf("dataSet == NULL");
        return false;
    }
    HandlerState& state = State();
    // Only the first preview of a photo reads the file and hands the image to the engine. Later
    // calls go straight to execNormal, so a changed parameter costs just a new render.
    if (id != state.loadedId) {
        if (!LoadSource(*dataSet)) return false;
        if (!Allocate(dataSet->preview, 0xFF)) return FailRun(*dataSet, "preExecDst Error ");
        if (!setImage(dataSet->source, dataSet->preview, dataSet->cib.get(), dataSet->output.get(),
                      dataSet->cibParam.get(), dataSet->previewShortSide)) {
            std::printf("setImage failed");
            freeDataSet(*dataSet);
            return false;
        }
        // Set only after setImage succeeded, since the id promises a usable engine object and
        // preview buffer to the next call.
        state.loadedId = id;
    }
    if (!execNormal(dataSet->cib.get(), dataSet->output.get(), dataSet->cibParam.get()))
        return FailRun(*dataSet, "execNormal failed ");
    // A failed encode unloads the photo too; the next preview then reloads everything.
    if (!execJpegEnc(dataSet->preview, dataSet->jpegPath, state.jpegSubSampling, state.jpegQuality))
        return FailRun(*dataSet, "jpeg encode failed ");
    jpegPath = dataSet->jpegPath;
    return true;
}

bool ibhExecFinal(const std::string& id) {
    DUMA_DATA_SET* dataSet = searchDataSetDUMA(id);
    if (!dataSet) {
        std::printf("dataSet == NULL");
        return false;
    }
    HandlerState& state = State();
    // The preview is not needed for the final image, so its memory is freed before the full-size
    // buffer is allocated.
    duma_pixels().swap(dataSet->preview.pixels);
    // A photo still loaded from its preview reuses the source pixels without reading the file
    // again.
    if (id != state.loadedId && !LoadSource(*dataSet)) return false;
    if (!Allocate(dataSet->final, std::nullopt)) return FailRun(*dataSet, "preExecDst Error ");
    FillBmpPadding(dataSet->final);
    // With the preview buffer gone the photo no longer counts as loaded, so a later ibhExecNormal
    // has to take the full loading path.
    state.loadedId.clear();
    if (!execFinal(dataSet->source, dataSet->final, dataSet->cibParam.get()))
        return FailRun(*dataSet, "execFinal failed ");
    if (!execBmpEnc(dataSet->final, dataSet->bmpPath))
        return FailRun(*dataSet, "Bmp encode failed ");
    freeDataSet(*dataSet);
    return true;
}

bool ibhSetAutoImageFixParam(const std::string& id, int32_t operation, bool autoRedEye, bool expWB,
                             bool cr, int32_t sceneManualSetting) {
    DUMA_DATA_SET* dataSet = FindWithParam(id);
    // The setter runs only when the data set was found; the new value takes effect with the next
    // render.
    return dataSet && setAutoImageFixParam(dataSet->cibParam.get(), operation, autoRedEye, expWB,
                                           cr, sceneManualSetting);
}

bool ibhSetAutoRedeyeRemovalParam(const std::string& id, int32_t operation, int32_t level) {
    DUMA_DATA_SET* dataSet = FindWithParam(id);
    return dataSet && setAutoRedeyeRemovalParam(dataSet->cibParam.get(), operation, level);
}

bool ibhSetSepiaTransParam(const std::string& id, int32_t operation, int32_t value) {
    DUMA_DATA_SET* dataSet = FindWithParam(id);
    return dataSet && setSepiaTransParam(dataSet->cibParam.get(), operation, value);
}

bool ibhSetArtFilterParam(const std::string& id, int32_t operation, int32_t filter) {
    DUMA_DATA_SET* dataSet = FindWithParam(id);
    if (!dataSet) return false;
    CIBParam* param = dataSet->cibParam.get();
    // With filter 3 current and 5 requested, 3 is switched off first and 5 applied after it. The
    // answer of the switch-off is not checked.
    if (dataSet->currentArtFilter != 0 && dataSet->currentArtFilter != filter)
        setARTFilterParam(param, DUMA_OP_OFF, dataSet->currentArtFilter);
    if (!setARTFilterParam(param, operation, filter)) return false;
    // Reached only when the engine accepted the filter; a refused one is not recorded.
    dataSet->currentArtFilter = filter;
    return true;
}

bool ibhGetAutoImageFixParam(const std::string&) {
    std::puts("Not supported.");
    return false;
}
bool ibhGetAutoRedeyeRemovalParam(const std::string&) {
    std::puts("Not supported.");
    return false;
}
bool ibhGetArtFilterParam(const std::string&) {
    std::puts("Not supported.");
    return false;
}

void ibhFreeAllMemory() {
    HandlerState& state = State();
    // Destroys the data sets with their pixels, engine objects and parameters; pointers from
    // ibhFindDataSet dangle afterwards.
    state.dataSets.clear();
    state.dataSets.shrink_to_fit();
    state.loadedId.clear();
    // The engine keeps freed full-size blocks for the next render of a photo; with no photo
    // left there is none.
    IBBlockCache::Release();
}

// Returns copies, so the list stays usable while photos are registered or removed.
std::vector<std::string> ibhRegisteredIds() {
    std::vector<std::string> ids;
    for (const auto& slot : State().dataSets)
        if (slot) ids.push_back(slot->id);
    return ids;
}

const DUMA_DATA_SET* ibhFindDataSet(const std::string& id) {
    return searchDataSetDUMA(id);
}

// A reference to the live string, which changes with the next load or release; copy it to keep the
// value.
const std::string& ibhLoadedId() {
    return State().loadedId;
}

}  // namespace pelor::sdk::rendering::imageprocessing
