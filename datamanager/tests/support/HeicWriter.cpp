// HEIC fixtures for the data manager's tests, made with libheif's own encoder.
#include "support/HeicWriter.h"

#include <libheif/heif.h>

#include <cstring>

namespace dm_test {

// Turns an RGB pixel buffer into a one-image HEIC file and builds the small Exif block such a file
// can carry. WriteHeic copies the pixels and colour profile into a libheif image, encodes it,
// attaches the Exif bytes to the resulting handle and writes the context out last.
// ExifWithOrientation makes bytes fit for the fixture's exifTiff, which is independent of its
// orientation field, so the two can agree or differ.
bool WriteHeic(const std::string& path, const HeicFixture& fixture) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code !=
        heif_error_Ok) {
        heif_context_free(context);
        return false;
    }
    heif_encoder_set_lossy_quality(encoder, fixture.quality);
    heif_image* image = nullptr;
    heif_image_create(fixture.width, fixture.height, heif_colorspace_RGB,
                      heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, fixture.width, fixture.height, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const std::size_t row = static_cast<std::size_t>(fixture.width) * 3;
    for (int y = 0; y < fixture.height; ++y) {
        // Rows are copied singly because libheif may pad them: at width 10 a source row is 30
        // bytes, so with a stride of 64 row 2 moves from offset 60 to offset 128.
        std::memcpy(plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
                    fixture.rgb.data() + static_cast<std::size_t>(y) * row, row);
    }
    if (!fixture.icc.empty()) {
        heif_image_set_raw_color_profile(image, "prof", fixture.icc.data(), fixture.icc.size());
    }
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = static_cast<heif_orientation>(fixture.orientation);
    heif_image_handle* handle = nullptr;
    bool ok =
        heif_context_encode_image(context, image, encoder, options, &handle).code == heif_error_Ok;
    // Exif attaches to an encoded image, so this needs the handle from a successful encode and
    // must come before the file is written.
    if (ok && !fixture.exifTiff.empty()) {
        ok = heif_context_add_exif_metadata(context, handle, fixture.exifTiff.data(),
                                            static_cast<int>(fixture.exifTiff.size()))
                 .code == heif_error_Ok;
    }
    ok = ok && heif_context_write_to_file(context, path.c_str()).code == heif_error_Ok;
    if (handle != nullptr) heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}

// The result is 26 bytes, with the value at offset 18 as a 16-bit number padded to four bytes:
// orientation 6 gives 6, 0, 0, 0.
std::vector<std::uint8_t> ExifWithOrientation(int orientation) {
    return {'I',  'I',  42, 0, 8, 0, 0, 0,  // header, first directory at 8
            1,    0,                        // one entry
            0x12, 0x01, 3,  0, 1, 0, 0, 0, static_cast<std::uint8_t>(orientation),
            0,    0,    0,  0, 0, 0, 0};  // no next directory
}

}  // namespace dm_test
