// HEIF/HEIC rows through libheif. The codec decodes a picture whole, so the primary image is
// decoded into memory on the first row asked for; its size comes from the container.
#include <libheif/heif.h>

#include <algorithm>
#include <memory>

#include "wrapper/codecs/PLImageDecoder.h"

namespace pelor::sdk::rendering::OCWrapper {
namespace {

// These deleters give each libheif object its own release call, so the early returns below leak
// nothing.
struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
struct NclxFree {
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};

class PLHeifDecoder final : public PLImageDecoder {
public:
    // Reads the container only: size, alpha and colour profile are known afterwards, while the
    // pixels wait for Decode. A broken picture can therefore open and fail at its first row.
    bool Open(const std::string& path) {
        m_Context.reset(heif_context_alloc());
        if (!m_Context) {
            return false;
        }
        // Set before the file is read, so that the limit already holds while the container is
        // parsed.
        heif_context_set_maximum_image_size_limit(m_Context.get(),
                                                  static_cast<int>(kPLMaxImageSide));
        if (heif_context_read_from_file(m_Context.get(), path.c_str(), nullptr).code !=
            heif_error_Ok) {
            return false;
        }
        heif_image_handle* handle = nullptr;
        if (heif_context_get_primary_image_handle(m_Context.get(), &handle).code != heif_error_Ok ||
            handle == nullptr) {
            return false;
        }
        // From here the handle is released on every return; the raw pointer is used below only
        // while m_Handle owns it.
        m_Handle.reset(handle);
        // The size as stored: rotation and mirroring of the container are not applied.
        const int width = heif_image_handle_get_ispe_width(handle);
        const int height = heif_image_handle_get_ispe_height(handle);
        if (width <= 0 || height <= 0) {
            return false;
        }
        m_Header.width = static_cast<uint64_t>(width);
        m_Header.height = static_cast<uint64_t>(height);
        // The whole picture will sit in memory, so its pixel count is limited as well as its
        // sides. Both sides come from positive ints, so the product fits 64 bits.
        if (m_Header.width > kPLMaxImageSide || m_Header.height > kPLMaxImageSide ||
            m_Header.width * m_Header.height > kPLMaxWholePixels) {
            return false;
        }
        // Decode asks libheif for the format that matches this layout, and the row size follows
        // from it.
        m_Header.layout =
            heif_image_handle_has_alpha_channel(handle) ? PLPixelLayout::RGBA : PLPixelLayout::RGB;
        ReadColorProfile(handle);
        return true;
    }

protected:
    // The first call pays for the whole picture and later ones only copy. After a failed decode
    // m_Image stays empty, so another call tries again.
    bool DecodeRow(uint8_t* row) override {
        if (!m_Image && !Decode()) {
            return false;
        }
        const uint64_t rowBytes = m_Header.width * PLPixelLayoutChannels(m_Header.layout);
        // Rows in the plane may be padded, so the source moves by the stride while only the pixel
        // bytes are copied.
        const uint8_t* source = m_Plane + NextRow() * m_Stride;
        std::copy(source, source + rowBytes, row);
        return true;
    }

    // There is nothing to step over in a decoded picture, but decoding here reports a broken one
    // already on the skip.
    bool DecodeSkip(uint64_t) override { return m_Image || Decode(); }

private:
    // An ICC profile is preferred and the nclx values are read only without one. On failure the
    // header keeps no colour information, and its pixels then count as sRGB.
    void ReadColorProfile(heif_image_handle* handle) {
        const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
        if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
            const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
            // Limits the allocation to 16 MiB, since the size is taken from the file. A larger
            // profile is left out and the image still opens.
            if (size > 0 && size <= (16u << 20)) {
                m_Header.iccProfile.resize(size);
                if (heif_image_handle_get_raw_color_profile(handle, m_Header.iccProfile.data())
                        .code != heif_error_Ok) {
                    // The vector was already sized, so it is emptied; otherwise its contents would
                    // pass for a profile.
                    m_Header.iccProfile.clear();
                }
            }
            return;
        }
        heif_color_profile_nclx* raw = nullptr;
        if (heif_image_handle_get_nclx_color_profile(handle, &raw).code != heif_error_Ok ||
            raw == nullptr) {
            return;
        }
        std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(raw);
        // BT.709 primaries are those of sRGB; unspecified ones are taken as sRGB as well.
        if (nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
            nclx->color_primaries == heif_color_primaries_unspecified) {
            return;
        }
        m_Header.chromaticities = PLChromaticities{
            nclx->color_primary_red_x,   nclx->color_primary_red_y,  nclx->color_primary_green_x,
            nclx->color_primary_green_y, nclx->color_primary_blue_x, nclx->color_primary_blue_y,
            nclx->color_primary_white_x, nclx->color_primary_white_y};
    }

    bool Decode() {
        std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
        if (!options) {
            return false;
        }
        // Must agree with the stored size that Open read: a 4000 x 3000 picture turned by 90
        // degrees would come back as 3000 x 4000 and fail the size check below.
        options->ignore_transformations = 1;
        const bool alpha = m_Header.layout == PLPixelLayout::RGBA;
        heif_image* image = nullptr;
        if (heif_decode_image(m_Handle.get(), &image, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                              options.get())
                    .code != heif_error_Ok ||
            image == nullptr) {
            return false;
        }
        m_Image.reset(image);
        int stride = 0;
        // The plane points into m_Image and is valid only as long as that is held.
        m_Plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        const uint64_t rowBytes = m_Header.width * PLPixelLayoutChannels(m_Header.layout);
        // DecodeRow copies without checks of its own, so the decoded picture must match the header
        // in size, hold full rows and have 8 bits a channel.
        if (m_Plane == nullptr || stride <= 0 || static_cast<uint64_t>(stride) < rowBytes ||
            static_cast<uint64_t>(heif_image_get_width(image, heif_channel_interleaved)) !=
                m_Header.width ||
            static_cast<uint64_t>(heif_image_get_height(image, heif_channel_interleaved)) !=
                m_Header.height ||
            heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved) != 8) {
            // A filled m_Image means a checked picture; emptying it keeps DecodeRow from using the
            // plane pointer, which is no longer valid.
            m_Image.reset();
            return false;
        }
        m_Stride = static_cast<uint64_t>(stride);
        return true;
    }

    // Members are destroyed in reverse order: the image first, then the handle, then the context
    // they came from.
    std::unique_ptr<heif_context, ContextFree> m_Context;
    std::unique_ptr<heif_image_handle, HandleRelease> m_Handle;
    std::unique_ptr<heif_image, ImageRelease> m_Image;
    const uint8_t* m_Plane = nullptr;
    uint64_t m_Stride = 0;
};

}  // namespace

// Null when the container cannot be read or its primary image is outside the limits.
std::unique_ptr<PLImageDecoder> PLOpenHeifDecoder(const std::string& path) {
    auto decoder = std::make_unique<PLHeifDecoder>();
    if (!decoder->Open(path)) {
        return nullptr;
    }
    return decoder;
}

}  // namespace pelor::sdk::rendering::OCWrapper
