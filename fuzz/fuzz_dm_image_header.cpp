// Arbitrary bytes into the header readers of stamp and frame images: the sniffed format's size
// is read from the header only and must never read past the bytes given; any size answered is
// either 0 x 0 or positive in both directions.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ImageHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly size bytes, so that a read beyond them is caught.
    std::vector<unsigned char> bytes(data, data + size);
    const auto header = pelor::ubodatamanager::platform::ImageHeaderSize(
        bytes.empty() ? nullptr : bytes.data(), bytes.size());
    const bool none = header.width == 0 && header.height == 0;
    const bool both = header.width > 0 && header.height > 0;
    if (!none && !both) std::abort();
    return 0;
}
