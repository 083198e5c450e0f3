// The pixel size of an encoded image read from its header, the format sniffed from its bytes.
#include "platform/ImageHeader.h"

#include <fcntl.h>
#include <libheif/heif.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/HeifToJpeg.h"

namespace pelor::ubodatamanager::platform {

namespace {

// Finds the pixel size of an encoded image without decoding its pixels. ImageHeaderSize matches
// the leading bytes and hands the buffer to the reader for that format; ImageFileSize loads just
// enough of a file and calls it, except that HEIF files go to libheif through the FileReader
// callbacks. The byte helpers check no bounds, so their callers test the size before reading an
// offset. Sizes pass through Checked, so a result is either two positive ints or 0 x 0, and
// testing the width alone is enough.
std::uint32_t Big16(const unsigned char* p) {
    return (p[0] << 8) | p[1];
}
std::uint32_t Big32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
std::uint32_t Little16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}
// Signed because a BMP with rows stored top down has a negative height: the bytes FF FF FF FF give
// -1. The top byte is widened to unsigned first, since shifting it by 24 as an int could overflow.
std::int32_t Little32(const unsigned char* p) {
    return static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) |
                                     (std::uint32_t{p[3]} << 24));
}

// Takes long long so that unsigned 32-bit fields arrive unwrapped: a PNG width of 0x80000000 is
// refused here instead of turning negative. One bad side voids both.
PixelSize Checked(long long width, long long height) {
    if (width <= 0 || height <= 0 || width > 0x7fffffff || height > 0x7fffffff) return {};
    return {static_cast<int>(width), static_cast<int>(height)};
}

// Needs the FF D8 start already checked, and steps from segment to segment until a frame header
// turns up. Running out of bytes gives 0 x 0, which ImageFileSize takes as a reason to read more.
PixelSize Jpeg(const unsigned char* data, std::size_t size) {
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return {};
        const unsigned char marker = data[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone with no length field; the bytes after one would be mistaken
        // for a length and the chain of segments lost.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const std::size_t length = Big16(data + at + 2);
        if (length < 2) return {};
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Height comes before width, after the marker, the length and one precision byte. FF
            // C0 00 11 08 01 E0 02 80 gives 640 x 480, and all nine bytes must be present.
            if (at + 9 > size || length < 7) return {};
            return Checked(Big16(data + at + 7), Big16(data + at + 5));
        }
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16
        // puts the next one at 2 + 2 + 16 = 20.
        at += 2 + length;
    }
    return {};
}

std::uint32_t Little24(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

// The width and height tags of the first image file directory.
PixelSize Tiff(const unsigned char* data, std::size_t size) {
    const bool little = data[0] == 'I';
    auto u16 = [&](std::size_t at) { return little ? Little16(data + at) : Big16(data + at); };
    auto u32 = [&](std::size_t at) {
        // The cast drops Little32's sign; an offset such as 0x80000000 would otherwise extend to a
        // huge size_t.
        return little ? static_cast<std::uint32_t>(Little32(data + at)) : Big32(data + at);
    };
    const std::size_t ifd = u32(4);
    if (ifd > size || size - ifd < 2) return {};
    const std::size_t count = u16(ifd);
    long long width = 0, height = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = ifd + 2 + 12 * i;
        // A directory cut short ends the loop, and tags already found still count. With the
        // directory at 8, entries start at 10, 22 and 34.
        if (at > size || size - at < 12) break;
        const std::uint32_t tag = u16(at), type = u16(at + 2);
        // Type 3 is a 16-bit and type 4 a 32-bit number, both held in the entry itself. A width or
        // height of another type becomes 0, which Checked turns into 0 x 0.
        const long long value = type == 3 ? u16(at + 8) : type == 4 ? u32(at + 8) : 0;
        if (tag == 256) width = value;
        if (tag == 257) height = value;
    }
    return Checked(width, height);
}

PixelSize WebP(const unsigned char* data, std::size_t size) {
    if (std::memcmp(data + 12, "VP8 ", 4) == 0 && size >= 30 && data[23] == 0x9d &&
        data[24] == 0x01 && data[25] == 0x2a) {
        // The top two bits of each field are a scaling hint, so the mask keeps the lower 14.
        return Checked(Little16(data + 26) & 0x3fff, Little16(data + 28) & 0x3fff);
    }
    if (std::memcmp(data + 12, "VP8L", 4) == 0 && size >= 25 && data[20] == 0x2f) {
        const std::uint32_t bits = static_cast<std::uint32_t>(Little32(data + 21));
        // Two 14-bit fields hold each side minus one: 639 in the low bits and 479 in the next 14
        // mean 640 x 480.
        return Checked((bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1);
    }
    if (std::memcmp(data + 12, "VP8X", 4) == 0 && size >= 30) {
        return Checked(Little24(data + 24) + 1LL, Little24(data + 27) + 1LL);
    }
    return {};
}

// The size of the primary image as shown (rotation, mirroring and crop applied), read from the
// file's boxes; libheif decodes no pixels for it.
PixelSize HeifPrimarySize(heif_context* context) {
    PixelSize size;
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        size = Checked(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
        heif_image_handle_release(handle);
    }
    return size;
}

PixelSize HeifMemory(const unsigned char* data, std::size_t size) {
    heif_context* context = heif_context_alloc();
    if (context == nullptr) return {};
    PixelSize result;
    // libheif keeps pointing into data, so data must stay valid until the context is freed below.
    if (heif_context_read_from_memory_without_copy(context, data, size, nullptr).code ==
        heif_error_Ok) {
        result = HeifPrimarySize(context);
    }
    heif_context_free(context);
    return result;
}

// Lets libheif read only the boxes it needs from an open file instead of the whole photo.
struct FileReader {
    int fd;
    std::int64_t size;
    std::int64_t position = 0;
};

std::int64_t ReaderPosition(void* user) {
    return static_cast<FileReader*>(user)->position;
}
// Must fill the whole request or fail: 0 is success, 1 an error or the end of the file. pread may
// return less than asked, hence the loop, and it leaves the descriptor's own offset alone.
int ReaderRead(void* data, std::size_t size, void* user) {
    auto* reader = static_cast<FileReader*>(user);
    auto* bytes = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(reader->fd, bytes + done, size - done, reader->position);
        if (got <= 0) return 1;
        done += static_cast<std::size_t>(got);
        reader->position += got;
    }
    return 0;
}
int ReaderSeek(std::int64_t position, void* user) {
    auto* reader = static_cast<FileReader*>(user);
    if (position < 0 || position > reader->size) return 1;
    reader->position = position;
    return 0;
}
heif_reader_grow_status ReaderWait(std::int64_t target, void* user) {
    return target <= static_cast<FileReader*>(user)->size ? heif_reader_grow_status_size_reached
                                                          : heif_reader_grow_status_size_beyond_eof;
}

PixelSize HeifFile(int fd, std::int64_t size) {
    static const heif_reader kReader = {1, ReaderPosition, ReaderRead, ReaderSeek, ReaderWait};
    // libheif holds pointers to the reader and the callback table, so both must outlive the
    // context, which is freed before returning.
    FileReader reader{fd, size};
    heif_context* context = heif_context_alloc();
    if (context == nullptr) return {};
    PixelSize result;
    if (heif_context_read_from_reader(context, &kReader, &reader, nullptr).code == heif_error_Ok) {
        result = HeifPrimarySize(context);
    }
    heif_context_free(context);
    return result;
}

}  // namespace

PixelSize ImageHeaderSize(const unsigned char* data, std::size_t size) {
    if (data == nullptr) return {};
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 24 && std::memcmp(data, kPng, 8) == 0 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        return Checked(Big32(data + 16), Big32(data + 20));
    }
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        return Jpeg(data, size);
    }
    if (size >= 10 &&
        (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)) {
        return Checked(Little16(data + 6), Little16(data + 8));
    }
    if (size >= 8 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0)) {
        return Tiff(data, size);
    }
    if (size >= 16 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) {
        return WebP(data, size);
    }
    if (size >= 26 && data[0] == 'B' && data[1] == 'M') {
        const std::int32_t header = Little32(data + 14);
        if (header == 12) return Checked(Little16(data + 18), Little16(data + 20));
        if (header >= 40 && size >= 26) {
            // Widened before llabs so that the smallest 32-bit value has a positive counterpart,
            // which Checked then refuses.
            const long long height = Little32(data + 22);
            return Checked(Little32(data + 18), std::llabs(height));
        }
    }
    if (IsHeifData(data, size)) return HeifMemory(data, size);
    return {};
}

PixelSize ImageFileSize(const std::string& path) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused right after.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat info {};
    PixelSize size;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // Enough for the header of every format read here; a JPEG's frame header may follow
        // large metadata segments, so JPEG files are read further.
        std::vector<unsigned char> bytes(1 << 16);
        std::size_t filled = 0;
        unsigned char head[64];
        // pread leaves the file offset at 0, so the read loop below still starts at the first
        // byte.
        const ssize_t headSize = ::pread(fd, head, sizeof head, 0);
        if (headSize > 0 && IsHeifData(head, static_cast<std::size_t>(headSize))) {
            size = HeifFile(fd, info.st_size);
            ::close(fd);
            return size;
        }
        for (;;) {
            const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
            if (filled < bytes.size()) continue;
            const bool jpeg = bytes[0] == 0xFF && bytes[1] == 0xD8;
            // Other formats stop at the first 64 KiB. A JPEG buffer doubles from there up to 16
            // MiB, and a full buffer of that size is parsed after the loop.
            if (!jpeg || bytes.size() >= (std::size_t{1} << 24)) break;
            // A JPEG is read on only while its frame header lies beyond what was read.
            size = ImageHeaderSize(bytes.data(), filled);
            if (size.width > 0) break;
            bytes.resize(bytes.size() * 2);
        }
        if (size.width == 0) size = ImageHeaderSize(bytes.data(), filled);
    }
    ::close(fd);
    return size;
}

}  // namespace pelor::ubodatamanager::platform
