// The PNG reader and writer of the image I/O layer over libpng.
#include "core/image/DumaPngInfo.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <new>

#include "core/image/TemplateImageFile.h"

namespace {

// Reads PNG files into 8-bit RGBA records, computes fitted sizes, cuts blocks out of a record and
// encodes a record as PNG. Both codec paths keep the libpng structs and the row table in a heap
// object whose destructor releases them on every return, including one reached by a long jump. The
// reader fills in a record's size, format and pixels itself; for an output record the caller sets
// size and format first and then has the pixels prepared, after which it can be filled and
// written.
constexpr size_t kBytesPerPixel = 4;
constexpr size_t kPngSignatureSize = 8;

// libpng reports errors by a long jump back into the operation and warnings nowhere.
[[noreturn]] void pngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// The sides are tested first, so a negative one never reaches the unsigned product. Because both
// are at least 1, the pixel limit also bounds each side, which makes the reader's later casts to
// int32_t lossless.
bool validSize(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= DUMA_MAX_PIXELS;
}

// What a PNG read needs across its long jumps, kept off the stack of the jumping frame.
struct PngReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint8_t* pixels = nullptr;
    png_bytep* rows = nullptr;
    bool create() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
        // info stays null when either struct cannot be created, so a single test covers both
        // failures.
        info = png != nullptr ? png_create_info_struct(png) : nullptr;
        return info != nullptr;
    }
    ~PngReadState() {
        // Copes with a partly built state: the destroy call accepts a null png, and free ignores
        // null pixels or rows.
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        std::free(pixels);
        std::free(rows);
    }
};

// Owns the row table but not the pixels, which stay with the record being written.
struct PngWriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
    bool create() {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
        info = png != nullptr ? png_create_info_struct(png) : nullptr;
        return info != nullptr;
    }
    ~PngWriteState() {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        std::free(rows);
    }
};

// Row pointers into a block of pixels, allocated before the codec runs.
png_bytep* makeRows(uint8_t* pixels, int32_t width, int32_t height) {
    // The caller frees the table with std::free and must pass a height of at least 1. At a width
    // of 10, row 3 starts at byte 120.
    auto* rows =
        static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * static_cast<size_t>(height)));
    if (rows != nullptr) {
        const size_t stride = static_cast<size_t>(width) * kBytesPerPixel;
        for (int32_t y = 0; y < height; ++y) {
            rows[y] = pixels + stride * static_cast<size_t>(y);
        }
    }
    return rows;
}

// Converting NaN or an out-of-range double to an integer is undefined in C++, so those cases are
// settled first: 3e9 and infinity become 2147483647, and NaN becomes 0.
int32_t toInt32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);  // toward zero
}

}  // namespace

std::FILE* dumaFopen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) {
        return nullptr;
    }
    // Plain reading modes go to the helper, which is not given the mode; "r+" and the writing
    // modes go to fopen.
    if (mode[0] == 'r' && std::strchr(mode, '+') == nullptr) {
        return pelor::ubodatamanager::util::openRegularFileForReading(path);
    }
    return std::fopen(path, mode);
}

void duma_init_pngInfo(DUMA_PNGINFO* info, const char* path) {
    info->width = 0;
    info->height = 0;
    info->format = DUMA_FORMAT_NONE;
    // Only the pointer is kept, so the path has to outlive the record's use of it.
    info->name = path;
    info->pixels.reset();
}

int duma_init_png_read(DUMA_PNGINFO* info, std::FILE* file) {
    if (info == nullptr || file == nullptr) {
        return 2;
    }
    png_byte signature[kPngSignatureSize];
    // Rejects short or foreign files before any libpng struct is made. It consumes the first 8
    // bytes, which png_set_sig_bytes later reports to libpng so that it does not look for the
    // signature again.
    if (std::fread(signature, 1, kPngSignatureSize, file) != kPngSignatureSize ||
        png_sig_cmp(signature, 0, kPngSignatureSize) != 0) {
        return 1;
    }
    std::unique_ptr<PngReadState> owner(new (std::nothrow) PngReadState);
    if (!owner) {
        return 1;
    }
    PngReadState& s = *owner;
    if (!s.create()) {
        return 1;
    }
    // Errors in the calls below come back here. owner is set before this point and not changed
    // after it, so it still holds its value after the jump and its destructor cleans up.
    if (setjmp(png_jmpbuf(s.png)) != 0) {
        return 1;
    }
    png_init_io(s.png, file);
    // libpng allocates an ancillary chunk's claimed length before reading it (a limit set with
    // png_set_chunk_malloc_max is only a warning there), so a file of a few bytes could make it
    // take 2 GB for text. Only the pixels and their transparency are read here: every other
    // ancillary chunk is skipped unread.
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    // Named apart: older libpng lists of the known chunks leave eXIf out.
    static const png_byte kExif[] = "eXIf";
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, kExif, 1);
    png_set_sig_bytes(s.png, static_cast<int>(kPngSignatureSize));
    png_read_info(s.png, s.info);
    const png_uint_32 width = png_get_image_width(s.png, s.info);
    const png_uint_32 height = png_get_image_height(s.png, s.info);
    if (!validSize(width, height)) {
        return 1;
    }
    // These values describe the file, not the output, and choose the conversions that bring each
    // kind to four 8-bit channels. A 2-bit grey image without transparency is widened to 8 bits,
    // spread to three channels and then given an opaque alpha.
    const int colorType = png_get_color_type(s.png, s.info);
    const int bitDepth = png_get_bit_depth(s.png, s.info);
    const bool transparency = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(s.png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(s.png);
    }
    if (transparency) {
        png_set_tRNS_to_alpha(s.png);
    }
    if (bitDepth == 16) {
        // Rounds to the nearest 8-bit value instead of dropping the low byte: a sample of 255 out
        // of 65535 becomes 1, not 0.
        png_set_scale_16(s.png);
    }
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(s.png);
    }
    // With a tRNS chunk the alpha channel already comes from the conversion above.
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) {
        png_set_add_alpha(s.png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(s.png);
    // Has to follow all conversion requests, as it brings the row size tested next up to date with
    // them.
    png_read_update_info(s.png, s.info);
    // The buffer has exactly width x 4 bytes per row, so a longer decoded row would write past it.
    if (png_get_rowbytes(s.png, s.info) != static_cast<size_t>(width) * kBytesPerPixel) {
        return 1;
    }
    s.pixels =
        static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height * kBytesPerPixel));
    if (s.pixels == nullptr) {
        return 1;
    }
    s.rows = makeRows(s.pixels, static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (s.rows == nullptr) {
        return 1;
    }
    png_read_image(s.png, s.rows);

    // The record is touched only after the whole image is decoded, so a failed read leaves it
    // unchanged.
    info->width = static_cast<int32_t>(width);
    info->height = static_cast<int32_t>(height);
    info->format = DUMA_FORMAT_RGBA8;
    info->pixels.reset(s.pixels);
    // The record now owns the block; without this the destructor would free it a second time.
    s.pixels = nullptr;
    return 0;
}

void duma_done_png_read(DUMA_PNGINFO* info) {
    info->pixels.reset();
}

int duma_init_png_write(DUMA_PNGINFO* info) {
    // duma_init_pngInfo leaves a zero size and no format, so the caller has to set all three
    // before this call.
    if (info == nullptr || info->format != DUMA_FORMAT_RGBA8 ||
        !validSize(info->width, info->height)) {
        return 1;
    }
    const size_t bytes =
        static_cast<size_t>(info->width) * static_cast<size_t>(info->height) * kBytesPerPixel;
    info->pixels.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
    return info->pixels ? 0 : 1;
}

void duma_done_png_write(DUMA_PNGINFO* info) {
    info->pixels.reset();
}

void duma_calc_size_aspect(const DUMA_PNGINFO* source, DUMA_PNGINFO* target, int32_t fitMode,
                           int32_t* width, int32_t* height) {
    // The ratios say how many source pixels fall on one target pixel. In floating point a zero
    // target side gives infinity or NaN, which toInt32 later turns into a valid integer.
    const double rx = static_cast<double>(source->width) / static_cast<double>(target->width);
    const double ry = static_cast<double>(source->height) / static_cast<double>(target->height);
    double fx = 0.0;
    double fy = 0.0;
    // For two negative ratios the greater magnitude is the smaller number, so min and max change
    // places.
    const bool bothNegative = rx < 0.0 && ry < 0.0;
    switch (fitMode) {
        case 0:
            fx = rx;
            fy = ry;
            break;
        case 1:
            // The larger ratio makes both sides fit. A 400 x 200 source and a 100 x 100 target
            // have ratios 4 and 2: mode 1 divides by 4 and gives 100 x 50, mode 2 divides by 2 and
            // gives 200 x 100.
            fx = fy = bothNegative ? std::min(rx, ry) : std::max(rx, ry);
            break;
        case 2:
            fx = fy = bothNegative ? std::max(rx, ry) : std::min(rx, ry);
            break;
        case 3:
            fx = fy = ry;
            break;
        case 4:
            fx = fy = rx;
            break;
        default:
            *width = target->width;
            *height = target->height;
            // An unknown mode reports the target's own size and leaves the target alone.
            return;
    }
    *width = toInt32(static_cast<double>(source->width) / fx);
    *height = toInt32(static_cast<double>(source->height) / fy);
    // The out values keep the full computed size, while the target never exceeds it. In the
    // example above, mode 1 cuts the target to 100 x 50 and mode 2 leaves it at 100 x 100.
    target->width = std::min(target->width, *width);
    target->height = std::min(target->height, *height);
}

int duma_block_png_rows(const DUMA_PNGINFO* source, DUMA_PNGINFO* tile, int32_t x, int32_t y) {
    if (source == nullptr || tile == nullptr || !source->pixels || !tile->pixels ||
        source->format != DUMA_FORMAT_RGBA8 || tile->format != DUMA_FORMAT_RGBA8) {
        return 1;
    }
    const size_t tileStride = static_cast<size_t>(tile->width) * kBytesPerPixel;
    const size_t sourceStride = static_cast<size_t>(source->width) * kBytesPerPixel;
    // Cleared before the overlap is known, so uncovered parts are transparent even when nothing is
    // copied.
    std::memset(tile->pixels.get(), 0, tileStride * static_cast<size_t>(tile->height));
    // The part of the block inside the source, in 64 bits so that no edge wraps.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    // A tile 256 wide at x = -20 covers source columns 0 up to 236, which land from tile column 20
    // on. At x = 900 of a source 1000 wide, only 100 columns are copied.
    const int64_t right = std::min<int64_t>(int64_t{x} + tile->width, source->width);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + tile->height, source->height);
    // A block wholly outside the source counts as success and leaves an empty tile.
    if (left >= right || top >= bottom) {
        return 0;
    }
    const size_t count = static_cast<size_t>(right - left) * kBytesPerPixel;
    for (int64_t row = top; row < bottom; ++row) {
        const uint8_t* from = source->pixels.get() + static_cast<size_t>(row) * sourceStride +
                              static_cast<size_t>(left) * kBytesPerPixel;
        // left and top are never below x and y, so both offsets into the tile are non-negative.
        uint8_t* to = tile->pixels.get() + static_cast<size_t>(row - y) * tileStride +
                      static_cast<size_t>(left - x) * kBytesPerPixel;
        std::memcpy(to, from, count);
    }
    return 0;
}

int duma_io_png_write(const DUMA_PNGINFO* info, std::FILE* file) {
    if (info == nullptr || file == nullptr || !info->pixels || info->format != DUMA_FORMAT_RGBA8 ||
        !validSize(info->width, info->height)) {
        return 1;
    }
    std::unique_ptr<PngWriteState> owner(new (std::nothrow) PngWriteState);
    if (!owner) {
        return 1;
    }
    PngWriteState& s = *owner;
    // Built before the jump point is set, and stored in the state so that each later return frees
    // it.
    s.rows = makeRows(info->pixels.get(), info->width, info->height);
    if (s.rows == nullptr) {
        return 1;
    }
    if (!s.create()) {
        return 1;
    }
    if (setjmp(png_jmpbuf(s.png)) != 0) {
        return 1;
    }
    png_init_io(s.png, file);
    png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(info->width),
                 static_cast<png_uint_32>(info->height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    png_write_image(s.png, s.rows);
    png_write_end(s.png, nullptr);
    // Encoded bytes may still sit in the stream's buffer, so a full disk can show up only at the
    // flush. The file stays open for the caller to close, and after a failure it may hold part of
    // an image.
    return std::fflush(file) == 0 && std::ferror(file) == 0 ? 0 : 1;
}
