// Takes the JPEG or PNG out of a legacy image container.
#include "core/image/ExtractVux.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "TemplateImageSecrets.h"
#include "core/image/TemplateImageFile.h"

namespace pelor::ubodatamanager::util {

namespace {

// Checks a container's header, locates the image inside it and holds that image in memory until it
// is fetched or written out. The first chunk must contain the header and the 16 payload bytes that
// were substituted through a table; the rest of the payload is copied as it stands. extract has to
// run before the getters or writeToFile, and it clears the earlier result first, so one object can
// serve several files in turn.
constexpr size_t kChunkSize = 1024;
constexpr size_t kMinimumContainerSize = 60;
constexpr size_t kSubstitutedBytes = 16;
constexpr uint8_t kMagic[4] = {'.', 'V', 'U', 'X'};
constexpr size_t kPayloadOffsetAt = 4;
constexpr size_t kKindAt = 44;
constexpr uint16_t kKindJpeg = 1;
constexpr uint16_t kKindPng = 2;

}  // namespace

uint16_t convertToInt16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t convertToInt32(const uint8_t* bytes) {
    // The casts come before the shifts because a byte promotes to a signed int, where a value of
    // 128 or more shifted by 24 would reach the sign bit.
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void ExtractVux::extract(const std::string& path) {
    buffer_.reset();
    length_ = 0;
    extension_.clear();

    UniqueFile file(openRegularFileForReading(path));
    if (!file) {
        return;
    }
    struct stat info {};
    if (::fstat(::fileno(file.get()), &info) != 0 || info.st_size < 0 ||
        static_cast<uint64_t>(info.st_size) < kMinimumContainerSize) {
        return;
    }
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);

    uint8_t chunk[kChunkSize];
    const size_t chunkLength = std::fread(chunk, 1, kChunkSize, file.get());
    // The length is tested again because fread may deliver less than fstat promised, and the
    // fields up to byte 45 are read next.
    if (chunkLength < kMinimumContainerSize || std::memcmp(chunk, kMagic, sizeof(kMagic)) != 0) {
        return;
    }
    // The numbers are big-endian: reversed, they read least significant byte first.
    uint8_t reversed[4] = {chunk[kPayloadOffsetAt + 3], chunk[kPayloadOffsetAt + 2],
                           chunk[kPayloadOffsetAt + 1], chunk[kPayloadOffsetAt]};
    const uint64_t payloadOffset = convertToInt32(reversed);
    const uint8_t kindBytes[2] = {chunk[kKindAt + 1], chunk[kKindAt]};
    const uint16_t kind = convertToInt16(kindBytes);
    if (kind == kKindJpeg) {
        extension_ = "jpg";
    } else if (kind == kKindPng) {
        extension_ = "png";
    } else {
        return;
    }
    // The substituted bytes must lie within the first chunk, so with a full chunk the offset can
    // be 1008 at most. The 64-bit sum cannot wrap, even for an offset of 4294967295.
    if (payloadOffset + kSubstitutedBytes > chunkLength) {
        return;
    }
    for (size_t i = 0; i < kSubstitutedBytes; ++i) {
        uint8_t& byte = chunk[payloadOffset + i];
        byte = secrets::kVuxTable[byte];
    }

    // For a file of 5000 bytes and an offset of 60 this is 4940: 964 bytes are in the chunk
    // already, and the loop reads the other 3976 in three full pieces and one of 904.
    const uint64_t capacity = fileSize - payloadOffset;
    std::unique_ptr<uint8_t[]> payload(new (std::nothrow) uint8_t[capacity]);
    if (!payload) {
        return;
    }
    size_t copied = chunkLength - static_cast<size_t>(payloadOffset);
    std::memcpy(payload.get(), chunk + payloadOffset, copied);
    // The file may have changed size since it was measured: never read beyond the buffer.
    while (copied < capacity) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunkSize, capacity - copied));
        const size_t count = std::fread(payload.get() + copied, 1, want, file.get());
        if (count == 0) {
            break;
        }
        copied += count;
    }
    // buffer_ and length_ are set after this test, so a read error leaves the length at 0.
    if (std::ferror(file.get())) {
        return;
    }
    buffer_ = std::move(payload);
    length_ = copied;
}

bool ExtractVux::writeToFile(const std::string& path) const {
    if (length_ == 0) {
        return false;
    }
    AtomicOutputFile output(path);
    if (!output.open()) {
        return false;
    }
    if (std::fwrite(buffer_.get(), 1, length_, output.file()) != length_) {
        return false;
    }
    return output.commit();
}

}  // namespace pelor::ubodatamanager::util
