// The correction layer's pixel buffers and images, allocated by the engine.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "imageprocessing/DUMATypes.h"

class CIB;
class CIBParam;
class CIBImagesRAW8_0;

namespace pelor::sdk::rendering::imageprocessing {

// The allocator of the data sets' pixel buffers: the engine's, so that a full-size buffer freed
// after a final render is taken again by the next render of the photo instead of being faulted
// in anew; and a resize leaves the new bytes unwritten (each buffer is filled whole by a read or
// a render before anything reads it). Out of memory is std::bad_alloc, as for std::allocator.
template <class T>
struct DUMAPixelAllocator {
    using value_type = T;
    DUMAPixelAllocator() = default;
    template <class U>
    DUMAPixelAllocator(const DUMAPixelAllocator<U>&) {}
    T* allocate(std::size_t n);
    void deallocate(T* p, std::size_t) noexcept;
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(static_cast<A&&>(args)...);
    }
    template <class U>
    bool operator==(const DUMAPixelAllocator<U>&) const {
        return true;
    }
};
using duma_pixels = std::vector<uint8_t, DUMAPixelAllocator<uint8_t>>;

// One image of a data set: R,G,B bytes, rows top-down and packed (stride = width x 3). The
// buffer is empty while the image is not in memory.
struct duma_imageinfo {
    duma_pixels pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t stride = 0;

    uint64_t ByteCount() const { return stride * height; }
};

// The engine-call wrappers of the correction layer. Images are handed to the engine without a
// copy; every wrapper answers the engine's boolean.

// Gives the engine the source; a short size above 0 reduces its working image.
bool DUMASetCIBImage(CIB* cib, CIBParam* param, duma_imageinfo& source, uint32_t shortSize);
// DUMASetCIBImage, then points the output wrapper at the preview buffer.
bool setImage(duma_imageinfo& source, duma_imageinfo& preview, CIB* cib, CIBImagesRAW8_0* output,
              CIBParam* param, uint32_t shortSize);
// Renders the preview into the output and commits the pending jobs.
bool execNormal(CIB* cib, CIBImagesRAW8_0* output, CIBParam* param);
// Renders the preview and drops the pending jobs.
bool execNoEntry(CIB* cib, CIBImagesRAW8_0* output, CIBParam* param);
// Renders every job at full size from the source into the final buffer with a fresh engine
// object. The final buffer holds the body of a 24-bit BMP: rows bottom-up, B,G,R, each padded
// to a multiple of 4 bytes (its stride); the render writes no padding byte.
bool execFinal(duma_imageinfo& source, duma_imageinfo& final, CIBParam* param);
// Gives the handle a fresh private block; whether it exists.
bool init(CIBParam* param);
// Resets the handle's Exif values and stores each tag of the list.
bool DUMASetExif(CIBParam* param, const EXIF_FILEINFO& exif);

// The number the engine takes for a packed ExifVersion value.
int32_t DUMAExifVersionNumber(int64_t packed);

}  // namespace pelor::sdk::rendering::imageprocessing
