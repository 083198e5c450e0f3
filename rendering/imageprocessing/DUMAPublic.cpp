// The correction layer's pixel buffers and images, allocated by the engine.
#include "imageprocessing/DUMAPublic.h"

#include <memory>

#include "CIB.h"
#include "CIBParam.h"
#include "Image/IBMemory.h"
#include "imageprocessing/CDUMAEngine.h"

namespace pelor::sdk::rendering::imageprocessing {

// One element is one byte here, so n goes to IBAlloc unscaled. The engine's own exception is
// turned into std::bad_alloc, the type that code using a std::vector expects when memory runs out.
template <>
uint8_t* DUMAPixelAllocator<uint8_t>::allocate(std::size_t n) {
    try {
        return static_cast<uint8_t*>(IBAlloc(n));
    } catch (const CIBException&) {
        throw std::bad_alloc();
    }
}

// Must stay paired with IBAlloc above. The size is ignored because IBFree needs only the pointer,
// and since all allocators compare equal, a buffer may be freed through another instance than the
// one that allocated it.
template <>
void DUMAPixelAllocator<uint8_t>::deallocate(uint8_t* p, std::size_t) noexcept {
    IBFree(p);
}

namespace {

// Wraps caller memory as the engine's image; false when the engine refuses the layout.
template <class Image>
bool Wrap(Image& image, duma_imageinfo& info) {
    try {
        // The image only points into info.pixels, so that vector must not be resized or freed
        // while the image is in use.
        image.SetBufferWithoutCopy(info.pixels.data(), static_cast<int>(info.width),
                                   static_cast<int>(info.height), static_cast<int>(info.stride));
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool DUMASetCIBImage(CIB* cib, CIBParam* param, duma_imageinfo& source, uint32_t shortSize) {
    if (!cib || !param) return false;
    CIBImagesRAW8_0 image;
    if (!Wrap(image, source)) return false;
    return CDUMAEngine::Get().SetImage(*cib, *param, image, static_cast<int>(shortSize));
}

bool setImage(duma_imageinfo& source, duma_imageinfo& preview, CIB* cib, CIBImagesRAW8_0* output,
              CIBParam* param, uint32_t shortSize) {
    // The source goes to the engine first, so a false from the wrap below still leaves the engine
    // holding the new source.
    if (!output || !DUMASetCIBImage(cib, param, source, shortSize)) return false;
    return Wrap(*output, preview);
}

bool execNormal(CIB* cib, CIBImagesRAW8_0* output, CIBParam* param) {
    if (!cib || !output || !param) return false;
    return CDUMAEngine::Get().Exec(*cib, *param, *output);
}

bool execNoEntry(CIB* cib, CIBImagesRAW8_0* output, CIBParam* param) {
    if (!cib || !output || !param) return false;
    return CDUMAEngine::Get().ExecNoEntry(*cib, *param, *output);
}

bool execFinal(duma_imageinfo& source, duma_imageinfo& final, CIBParam* param) {
    if (!param) return false;
    // This engine object lives only for this call and is released on each return path, so the
    // preview's CIB is not touched; the job settings come in through param alone.
    auto cib = std::make_unique<CIB>();
    if (!cib->Init()) return false;
    CIBImagesRAW8_0 sourceImage;
    CIBImagesDIB8_0 finalImage;
    if (!Wrap(sourceImage, source) || !Wrap(finalImage, final)) return false;
    return CDUMAEngine::Get().ExecFinal(*cib, *param, sourceImage, finalImage);
}

bool init(CIBParam* param) {
    if (!param) return false;
    // The old block is released before the new one is made, so calling this again replaces the
    // block and whatever it held. On failure the handle is left null.
    CIB_ParamExit(param->handle);
    param->handle = CIB_ParamInit(param);
    return param->handle != nullptr;
}

int32_t DUMAExifVersionNumber(int64_t packed) {
    const auto bytes = static_cast<uint64_t>(packed);
    // Digit k is the ASCII character in byte k, counted from the lowest. Low bytes '0','2','2','1'
    // give 0 + 200 + 20 + 1 = 221; the same characters stored backwards give 1220, which is mapped
    // to 221 below.
    auto digit = [&](int k) { return static_cast<int32_t>((bytes >> (8 * k)) & 0xFF) - 48; };
    const int32_t number = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
    // Some cameras write the version's digits in the wrong order.
    return number == 1220 ? 221 : number;
}

bool DUMASetExif(CIBParam* param, const EXIF_FILEINFO& exif) {
    auto& engine = CDUMAEngine::Get();
    // Reset comes first so that a tag absent from this photo does not keep the value of the
    // previous one.
    engine.SetExifReset(param);
    for (const EXIF_TAGINFO& record : exif.tags) {
        const DUMAExifTagDesc* desc = DUMAFindExifTag(record.tag);
        // Tags without a row in the table are skipped and do not make the import fail.
        if (!desc) continue;
        switch (desc->kind) {
            case DUMAExifKind::Int:
                engine.SetExifValue(param, record.tag, static_cast<int32_t>(record.value));
                break;
            case DUMAExifKind::Version:
                engine.SetExifValue(param, record.tag, DUMAExifVersionNumber(record.value));
                break;
            case DUMAExifKind::DateTime:
                engine.SetExifDateTime(param, record.date, record.time);
                break;
            case DUMAExifKind::Rational:
            case DUMAExifKind::Rationals:
                // The count comes from the tag's table row and is at most 6, the size of the
                // record's array.
                engine.SetExifRationals(param, record.tag, record.rationals.data(), desc->count);
                break;
        }
    }
    return true;
}

}  // namespace pelor::sdk::rendering::imageprocessing
