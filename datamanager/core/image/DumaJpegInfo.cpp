// The JPEG reader of the image I/O layer over libjpeg.
#include "core/image/DumaJpegInfo.h"

#include <algorithm>

namespace {

// Decodes a JPEG through libjpeg in steps that share one DUMA_JPEGINFO: the first call reads the
// header and starts decompression, the second fills a record prepared at the output size, and the
// last destroys the decompressor. A codec error leaves libjpeg by a long jump to the buffer kept
// beside the error manager, so the first two calls each arm that buffer before entering the codec.
constexpr int kChannels = 4;
constexpr JDIMENSION kRowsPerRead = 16;

// The cast relies on base being the first member of ErrorManager, since err points at base.
// libjpeg requires that this handler does not return.
[[noreturn]] void errorExit(j_common_ptr codec) {
    std::longjmp(reinterpret_cast<DUMA_JPEGINFO::ErrorManager*>(codec->err)->jump, 1);
}
void outputMessage(j_common_ptr) {}

bool isCmyk(const jpeg_decompress_struct& d) {
    return d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
}

}  // namespace

int duma_init_jpeg_read(DUMA_JPEGINFO* jpeg, std::FILE* file) {
    if (file == nullptr) {
        return 2;
    }
    jpeg_decompress_struct& d = jpeg->decompressor;
    // The error manager has to be in place before jpeg_create_decompress, which already reports
    // its errors through it.
    d.err = jpeg_std_error(&jpeg->errors.base);
    jpeg->errors.base.error_exit = errorExit;
    jpeg->errors.base.output_message = outputMessage;
    if (setjmp(jpeg->errors.jump) != 0) {
        return 1;
    }
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, file);
    jpeg_read_header(&d, TRUE);
    // Checked before decompression starts and allocates its working buffers. An image of 16384 x
    // 16384 is exactly at the limit and passes.
    if (uint64_t{d.image_width} * d.image_height > DUMA_MAX_PIXELS) {
        return 1;
    }
    // libjpeg-turbo converts grey and colour straight to RGBA; CMYK is converted here.
    d.out_color_space = isCmyk(d) ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&d);
    return 0;
}

int duma_jpeg_to_png(DUMA_JPEGINFO* jpeg, DUMA_PNGINFO* image) {
    jpeg_decompress_struct& d = jpeg->decompressor;
    // global_state is 0 before creation and after destruction, so this also turns away a
    // decompressor that is not live.
    if (d.global_state == 0 || image == nullptr || !image->pixels ||
        image->format != DUMA_FORMAT_RGBA8 || image->width < 0 || image->height < 0 ||
        static_cast<JDIMENSION>(image->width) != d.output_width ||
        static_cast<JDIMENSION>(image->height) != d.output_height || d.output_components != 4) {
        return 1;
    }
    // Armed anew because the earlier buffer refers to a call that has already returned.
    if (setjmp(jpeg->errors.jump) != 0) {
        return 1;
    }
    const size_t stride = static_cast<size_t>(image->width) * kChannels;
    const bool cmyk = d.out_color_space == JCS_CMYK;
    // Files with an Adobe marker store CMYK inverted (0 = full ink), as Photoshop writes them.
    const bool inverted = d.saw_Adobe_marker != 0;
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[kRowsPerRead];
        // Keeps the row pointers inside the image: with 40 rows, the third batch asks for at most
        // 8. libjpeg may deliver fewer than asked, so the loop advances by output_scanline.
        const JDIMENSION want = std::min(kRowsPerRead, d.output_height - d.output_scanline);
        for (JDIMENSION i = 0; i < want; ++i) {
            rows[i] = image->pixels.get() + stride * (d.output_scanline + i);
        }
        const JDIMENSION first = d.output_scanline;
        const JDIMENSION got = jpeg_read_scanlines(&d, rows, want);
        // No progress would otherwise repeat the loop forever.
        if (got == 0) {
            return 1;
        }
        if (cmyk) {
            for (JDIMENSION r = first; r < first + got; ++r) {
                uint8_t* p = image->pixels.get() + stride * r;
                for (int32_t x = 0; x < image->width; ++x, p += kChannels) {
                    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
                    // After this step 255 means no ink in either kind of file, so one formula
                    // serves both.
                    if (!inverted) {
                        c = 255 - c;
                        m = 255 - m;
                        y = 255 - y;
                        k = 255 - k;
                    }
                    // Adding 127 rounds to nearest: c 128 and k 129 give (16512 + 127) / 255 = 65
                    // for 64.75. CMYK and RGBA both take four bytes, so the pixel is converted in
                    // place.
                    p[0] = static_cast<uint8_t>((c * k + 127) / 255);
                    p[1] = static_cast<uint8_t>((m * k + 127) / 255);
                    p[2] = static_cast<uint8_t>((y * k + 127) / 255);
                    p[3] = 255;
                }
            }
        }
    }
    return 0;
}

void duma_done_jpeg_read(DUMA_JPEGINFO* jpeg) {
    // Safe on a decompressor never created or already destroyed.
    jpeg_destroy_decompress(&jpeg->decompressor);
}
