// The JPEG reader of the image I/O layer.
#pragma once

// The JPEG reader of the image I/O layer: decodes a JPEG file (grey, colour or CMYK) into an
// 8-bit RGBA record of DumaPngInfo.h. Codec errors come back as non-zero answers; nothing is
// printed and the process never ends on one.

#include <cstdint>
#include <cstdio>
// jpeglib.h needs the definitions of <cstdio> first.
#include <jpeglib.h>

#include <csetjmp>

#include "core/image/DumaPngInfo.h"

struct DUMA_JPEGINFO {
    struct ErrorManager {
        jpeg_error_mgr base;
        std::jmp_buf jump;
    };
    jpeg_decompress_struct decompressor{};
    ErrorManager errors{};
};

// 2 when the file is null. Otherwise creates the decompressor, reads the header (an image of at
// most DUMA_MAX_PIXELS pixels is required) and starts decompression: 0, or non-zero on a codec
// error. The decompressor exists afterwards in either case; duma_done_jpeg_read destroys it.
int duma_init_jpeg_read(DUMA_JPEGINFO* jpeg, std::FILE* file);

// Decodes the started JPEG into the record, whose width and height must be the decompressor's
// output size and whose pixels are prepared (duma_init_png_write); 0, or non-zero on a codec
// error.
int duma_jpeg_to_png(DUMA_JPEGINFO* jpeg, DUMA_PNGINFO* image);

// Destroys the decompressor; may be called again.
void duma_done_jpeg_read(DUMA_JPEGINFO* jpeg);
