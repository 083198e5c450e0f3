// The small image I/O layer beneath the template tile splitter.
#pragma once

// The small image I/O layer beneath the template tile splitter: image records held as 8-bit
// RGBA, read from PNG files (or converted from JPEG, see DumaJpegInfo.h), scaled, cut into
// blocks and written as PNG files. Every operation that answers an int answers 0 for success.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

// Pixel layouts of a record. Records read or prepared by this layer are 8-bit RGBA, four bytes
// per pixel, rows top first without padding.
inline constexpr int32_t DUMA_FORMAT_NONE = 0;
inline constexpr int32_t DUMA_FORMAT_RGBA8 = 1;

// The largest image, in pixels, that the layer reads or prepares.
inline constexpr uint64_t DUMA_MAX_PIXELS = uint64_t{1} << 28;

struct DumaPixelRelease {
    void operator()(uint8_t* pixels) const { std::free(pixels); }
};

struct DUMA_PNGINFO {
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = DUMA_FORMAT_NONE;
    const char* name = nullptr;  // not owned
    // The layer's pixel storage: width x height x 4 bytes once read or prepared.
    std::unique_ptr<uint8_t[], DumaPixelRelease> pixels;
};

// Opens a file as fopen does; a path opened for reading must name a regular file (a FIFO gives
// null at once rather than waiting for a writer).
std::FILE* dumaFopen(const char* path, const char* mode);

void duma_init_pngInfo(DUMA_PNGINFO* info, const char* path);
// 0 when the file holds a PNG image of at most DUMA_MAX_PIXELS pixels: size, format and pixels
// are then in the record. Palette, grey, 16-bit and transparency are expanded or reduced to
// 8-bit RGBA.
int duma_init_png_read(DUMA_PNGINFO* info, std::FILE* file);
void duma_done_png_read(DUMA_PNGINFO* info);

// Prepares zeroed (transparent black) pixels of the record's width x height in its format;
// non-zero for a side below 1, more than DUMA_MAX_PIXELS pixels, an unknown format or an
// allocation failure.
int duma_init_png_write(DUMA_PNGINFO* info);
void duma_done_png_write(DUMA_PNGINFO* info);

// The fit computation of the splitter in double precision (modes 0 stretch, 1 inside, 2 cover,
// 3 height, 4 width): the computed size goes to the out values, and the target's width and
// height shrink to it where it is smaller.
void duma_calc_size_aspect(const DUMA_PNGINFO* source, DUMA_PNGINFO* target, int32_t fitMode,
                           int32_t* width, int32_t* height);

// Fills the target from the source scaled to width x height (at least the target's size); when
// that is larger than the target, its centre is kept. Shrinking averages the covered source
// area, enlarging interpolates bilinearly, both on alpha-weighted colour.
int duma_resize_png_rows(const DUMA_PNGINFO* source, DUMA_PNGINFO* target, int32_t width,
                         int32_t height);

// Copies the block of the tile's size at (x, y) of the source into the tile; parts of the
// block outside the source are transparent black. Reads only pixels inside the source.
int duma_block_png_rows(const DUMA_PNGINFO* source, DUMA_PNGINFO* tile, int32_t x, int32_t y);

// Encodes the record's pixels as an 8-bit RGBA PNG into the open file; non-zero on a codec or
// write error.
int duma_io_png_write(const DUMA_PNGINFO* info, std::FILE* file);
