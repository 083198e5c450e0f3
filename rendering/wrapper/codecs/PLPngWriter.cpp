// An 8-bit sRGB PNG written row by row.
#include "wrapper/codecs/PLPngWriter.h"

#include <png.h>

#include <vector>

#include "util/CAtomicFile.h"
#include "wrapper/codecs/PLImageDecoder.h"

namespace pelor::sdk::rendering::OCWrapper {
namespace {

// Writes an 8-bit RGB or RGBA PNG through libpng, pulling one row at a time from a callback into a
// single reused buffer. PngError throws PngAbort, so a libpng failure unwinds to PLWritePng and
// becomes false, while PngWriteStruct frees libpng's structs on each way out. The atomic file is
// committed only after the end of the PNG has been written.
struct PngAbort {};
void PngError(png_structp, png_const_charp) {
    throw PngAbort{};
}
void PngWarning(png_structp, png_const_charp) {}

struct PngWriteStruct {
    ~PngWriteStruct() {
        if (png != nullptr) {
            png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        }
    }
    png_structp png = nullptr;
    png_infop info = nullptr;
};

}  // namespace

bool PLWritePng(const std::string& path, uint64_t width, uint64_t height, bool alpha,
                const std::function<bool(uint64_t row, uint8_t* bytes)>& fillRow) {
    if (width == 0 || height == 0 || width > kPLMaxImageSide || height > kPLMaxImageSide) {
        return false;
    }
    util::CAtomicFile file(path);
    if (!file.Open()) {
        return false;
    }
    // Declared after the file and so destroyed before it: libpng's structs go while the stream
    // they point to still exists.
    PngWriteStruct writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (writer.png == nullptr) {
        return false;
    }
    writer.info = png_create_info_struct(writer.png);
    if (writer.info == nullptr) {
        return false;
    }
    try {
        std::vector<uint8_t> row(width * (alpha ? 4 : 3));
        png_init_io(writer.png, file.File());
        png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(width),
                     static_cast<png_uint_32>(height), 8,
                     alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Must come before png_write_info, which writes the colour chunks out ahead of the pixels.
        png_set_sRGB_gAMA_and_cHRM(writer.png, writer.info, PNG_sRGB_INTENT_PERCEPTUAL);
        png_write_info(writer.png, writer.info);
        for (uint64_t y = 0; y < height; ++y) {
            // Returning here skips Commit, so a half-written picture never takes the target's
            // name.
            if (!fillRow(y, row.data())) {
                return false;
            }
            png_write_row(writer.png, row.data());
        }
        png_write_end(writer.png, writer.info);
    } catch (const PngAbort&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return file.Commit();
}

}  // namespace pelor::sdk::rendering::OCWrapper
