// HEIC/HEIF photos decoded with libheif and written as JPEG.
#include "platform/HeifToJpeg.h"

#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// libjpeg needs size_t and FILE declared first.
#include <jpeglib.h>
#include <libheif/heif.h>

#include "platform/AtomicFile.h"

namespace pelor::ubodatamanager::platform {

namespace {

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleFree {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageFree {
    void operator()(heif_image* image) const { heif_image_release(image); }
};

// The Exif item of a HEIF file starts with a 4-byte big-endian offset to the TIFF header; a
// JPEG's APP1 wants "Exif\0\0" followed directly by that header. Answers the TIFF block, or
// nothing when the item does not hold one.
std::vector<unsigned char> TiffBlockOfExifItem(const std::vector<unsigned char>& item) {
    if (item.size() < 4) return {};
    const std::uint32_t offset =
        (std::uint32_t{item[0]} << 24) | (item[1] << 16) | (item[2] << 8) | item[3];
    std::size_t at = 4 + std::size_t{offset};
    if (at >= item.size()) return {};
    // Some writers count the offset to the "Exif\0\0" marker rather than past it.
    if (item.size() - at >= 6 && std::memcmp(item.data() + at, "Exif\0\0", 6) == 0) at += 6;
    if (item.size() - at < 8) return {};
    const unsigned char* tiff = item.data() + at;
    if (std::memcmp(tiff, "II*\0", 4) != 0 && std::memcmp(tiff, "MM\0*", 4) != 0) return {};
    return {item.begin() + static_cast<std::ptrdiff_t>(at), item.end()};
}

// Sets the orientation tag (0x0112) of the first IFD to 1 where there is one.
void ClearOrientation(std::vector<unsigned char>& tiff) {
    const bool little = tiff[0] == 'I';
    const auto read16 = [&](std::size_t at) -> std::uint32_t {
        return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
    };
    const auto read32 = [&](std::size_t at) -> std::uint32_t {
        return little ? read16(at) | (read16(at + 2) << 16) : (read16(at) << 16) | read16(at + 2);
    };
    const std::size_t ifd = read32(4);
    if (ifd > tiff.size() || tiff.size() - ifd < 2) return;
    const std::size_t entries = read16(ifd);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + i * 12;
        if (entry > tiff.size() || tiff.size() - entry < 12) return;
        if (read16(entry) != 0x0112) continue;
        // SHORT, count 1: the value sits in the first two bytes of the value field.
        if (read16(entry + 2) != 3 || read32(entry + 4) != 1) return;
        tiff[entry + 8] = little ? 1 : 0;
        tiff[entry + 9] = little ? 0 : 1;
        return;
    }
}

struct JpegError {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
};

void JpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

// Writes the interleaved RGB rows to file as a JPEG; false with message on failure. Kept free
// of C++ objects with destructors between setjmp and longjmp.
bool EncodeJpeg(std::FILE* file, const unsigned char* pixels, int stride, int width, int height,
                int quality, const std::vector<unsigned char>& exifApp1,
                const std::vector<unsigned char>& icc, std::string& message) {
    jpeg_compress_struct info{};
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&info);
        message = error.message;
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Defaults sample chroma 2 x 2 (4:2:0). An Exif file has its APP1 right after SOI.
    if (!exifApp1.empty()) info.write_JFIF_header = FALSE;
    jpeg_start_compress(&info, TRUE);
    if (!exifApp1.empty()) {
        jpeg_write_marker(&info, JPEG_APP0 + 1, exifApp1.data(),
                          static_cast<unsigned int>(exifApp1.size()));
    }
    if (!icc.empty()) {
        jpeg_write_icc_profile(&info, icc.data(), static_cast<unsigned int>(icc.size()));
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + std::size_t{info.next_scanline} *
                                                         static_cast<std::size_t>(stride));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

std::string HeifMessage(const char* what, const heif_error& error) {
    return std::string(what) + ": " + (error.message != nullptr ? error.message : "");
}

}  // namespace

bool IsHeifData(const unsigned char* data, std::size_t size) {
    if (data == nullptr || size < 12) return false;
    const int length = size > 4096 ? 4096 : static_cast<int>(size);
    const heif_filetype_result type = heif_check_filetype(data, length);
    if (type == heif_filetype_yes_supported) return true;
    // Files whose main brand is the generic "mif1" are told apart from videos by the still-image
    // brands they list as compatible.
    if (type != heif_filetype_maybe) return false;
    for (const char* brand : {"heic", "heix", "mif1", "avif"}) {
        if (heif_has_compatible_brand(data, length, brand) == 1) return true;
    }
    return false;
}

HeifConversion ConvertHeifToJpeg(const std::string& source, const std::string& destination,
                                 int quality) {
    HeifConversion result;
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) {
        result.error = "out of memory";
        return result;
    }
    heif_error error = heif_context_read_from_file(context.get(), source.c_str(), nullptr);
    if (error.code != heif_error_Ok) {
        result.error = HeifMessage("cannot read HEIF file", error);
        return result;
    }
    heif_image_handle* rawHandle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
    if (error.code != heif_error_Ok) {
        result.error = HeifMessage("no primary image", error);
        return result;
    }

    heif_image* rawImage = nullptr;
    error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                              heif_chroma_interleaved_RGB, nullptr);
    std::unique_ptr<heif_image, ImageFree> image(rawImage);
    if (error.code != heif_error_Ok) {
        result.error = HeifMessage("cannot decode HEIF image", error);
        return result;
    }
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* pixels =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (pixels == nullptr || width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION ||
        height > JPEG_MAX_DIMENSION) {
        result.error = "decoded image has no usable pixels";
        return result;
    }

    std::vector<unsigned char> exifApp1;
    heif_item_id exifId = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &exifId, 1) == 1) {
        std::vector<unsigned char> item(heif_image_handle_get_metadata_size(handle.get(), exifId));
        if (!item.empty() &&
            heif_image_handle_get_metadata(handle.get(), exifId, item.data()).code ==
                heif_error_Ok) {
            std::vector<unsigned char> tiff = TiffBlockOfExifItem(item);
            // An APP1 segment holds at most 65533 bytes after its length field.
            if (!tiff.empty() && tiff.size() + 6 <= 65533) {
                ClearOrientation(tiff);
                exifApp1.assign({'E', 'x', 'i', 'f', 0, 0});
                exifApp1.insert(exifApp1.end(), tiff.begin(), tiff.end());
            }
        }
    }
    std::vector<unsigned char> icc;
    const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle.get());
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
        icc.resize(heif_image_handle_get_raw_color_profile_size(handle.get()));
        if (!icc.empty() &&
            heif_image_handle_get_raw_color_profile(handle.get(), icc.data()).code !=
                heif_error_Ok) {
            icc.clear();
        }
    }

    std::string message;
    bool encoded = false;
    const bool written = WriteFileThroughTemporary(destination, [&](int fd) {
        // The stream gets a descriptor of its own: closing it must leave fd to the writer.
        const int own = ::dup(fd);
        std::FILE* file = own >= 0 ? fdopen(own, "wb") : nullptr;
        if (file == nullptr) {
            if (own >= 0) ::close(own);
            return false;
        }
        encoded = EncodeJpeg(file, pixels, stride, width, height, quality, exifApp1, icc, message);
        const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
        return std::fclose(file) == 0 && encoded && flushed;
    });
    if (!written) {
        result.error = !encoded && !message.empty() ? "cannot encode JPEG: " + message
                                                    : "cannot write " + destination;
        return result;
    }
    result.ok = true;
    result.width = width;
    result.height = height;
    return result;
}

}  // namespace pelor::ubodatamanager::platform
