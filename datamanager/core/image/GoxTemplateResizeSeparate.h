// The template tile splitter.
#pragma once

// The template tile splitter: fits a template image (PNG, or JPEG converted to the same form)
// to a size and cuts it into columns x rows PNG tiles that may overlap.

#include <cstdint>
#include <string>

// One tile; the caller allocates it together with its path text.
struct gox_rect_path {
    float x;
    float y;
    float width;
    float height;
    float fullWidth;
    float fullHeight;
    const char* path;
};

enum gox_result_code : int32_t {
    GOX_SUCCESS = 0,
    GOX_ERROR_TILE_GRID = 1004,   // the tile grid does not fit the image
    GOX_ERROR_IMAGE_STEP = 1005,  // an image step failed
    GOX_ERROR_FIT_MODE = 2007,    // fit mode outside 0 to 4
    GOX_ERROR_FOPEN = 2011,       // a file cannot be opened
};

// Fits the source to the target size with the fit mode (0 stretch, 1 inside, 2 cover, 3 height,
// 4 width), lays out columns x rows tiles over the fitted image (row-major records) and writes
// each tile as a PNG file at its path. The fitted size is written only on success; the error
// text on every failure but 2007. Tiles written before a failure stay on disk.
gox_result_code gox_template_resize_separate(const char* sourcePath, int32_t targetWidth,
                                             int32_t targetHeight, int32_t columns, int32_t rows,
                                             int32_t fitMode, int32_t overlap, int32_t* fittedWidth,
                                             int32_t* fittedHeight, gox_rect_path** tiles,
                                             std::string& errorText);

// Fills every field but the path of the columns x rows records; 1004 when columns or rows are
// below 1 or above the width or height.
gox_result_code gox_calc_sprit(int32_t width, int32_t height, int32_t columns, int32_t rows,
                               gox_rect_path** tiles, int32_t overlap);

// Sets the text to "<source unit>:<line> errorCode:<code> message:<message>" and answers the
// code; the unit and line are those of the call.
gox_result_code gox_error(gox_result_code code, const char* message, std::string& text,
                          const char* file = __builtin_FILE(), int line = __builtin_LINE());
