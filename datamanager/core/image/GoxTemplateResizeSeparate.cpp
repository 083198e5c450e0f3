// The template tile splitter: a template image fitted and cut into tiles.
#include "core/image/GoxTemplateResizeSeparate.h"

#include <cmath>
#include <limits>

#include "core/image/DumaJpegInfo.h"
#include "core/image/DumaPngInfo.h"
#include "core/image/TemplateImageFile.h"

using pelor::ubodatamanager::util::UniqueFile;

namespace {

// A tile edge as an integer, toward zero; values beyond 32 bits saturate (and then fail the
// size check of the tile) rather than wrap.
int32_t truncateToInt(float value) {
    // NaN fails both comparisons below and would reach the cast, whose result is then undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // The float is exactly 2^31, one more than the largest int32_t, which a float cannot
    // represent; hence >= here. The lower bound -2^31 fits both types, so there < is enough.
    if (value >= 2147483648.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

}  // namespace

// Replaces text with a line such as "Name.cpp:42 errorCode:... message:...", keeping just the part
// of the path after the last slash. It returns the code unchanged, so that a caller can report and
// return in one statement.
gox_result_code gox_error(gox_result_code code, const char* message, std::string& text,
                          const char* file, int line) {
    std::string unit = file;
    const size_t slash = unit.find_last_of('/');
    if (slash != std::string::npos) {
        unit.erase(0, slash + 1);
    }
    text = unit + ":" + std::to_string(line) +
           " errorCode:" + std::to_string(static_cast<int32_t>(code)) + " message:" + message;
    return code;
}

// Divides the area in whole pixels and gives the remainder to the last column and row; an overlap
// extends a tile to the left and upwards. A width of 100 in 3 columns with an overlap of 5 gives x
// = 0, 28, 61 and widths 33, 38, 39, so the last tile ends at 100.
gox_result_code gox_calc_sprit(int32_t width, int32_t height, int32_t columns, int32_t rows,
                               gox_rect_path** tiles, int32_t overlap) {
    if (columns <= 0 || rows <= 0 || width < columns || height < rows || tiles == nullptr) {
        return GOX_ERROR_TILE_GRID;
    }
    const int64_t columnWidth = width / columns;
    const int64_t rowHeight = height / rows;
    const int64_t lastColumnWidth = width - columnWidth * (columns - 1);
    const int64_t lastRowHeight = height - rowHeight * (rows - 1);
    int64_t top = 0;
    int64_t previousRowOverlap = 0;
    for (int32_t r = 0; r < rows; ++r) {
        const int64_t rowOverlap = (r > 0 && top >= previousRowOverlap) ? overlap : 0;
        const int64_t tileHeight = (r == rows - 1 ? lastRowHeight : rowHeight) + rowOverlap;
        int64_t left = 0;
        int64_t previousColumnOverlap = 0;
        for (int32_t c = 0; c < columns; ++c) {
            const int64_t columnOverlap = (c > 0 && left >= previousColumnOverlap) ? overlap : 0;
            // The tiles lie row by row, so the caller must supply columns * rows valid pointers.
            // Position and size are filled in here; the path of a tile is left as the caller set
            // it.
            gox_rect_path* tile = tiles[static_cast<size_t>(r) * static_cast<size_t>(columns) +
                                        static_cast<size_t>(c)];
            tile->x = static_cast<float>(left - columnOverlap);
            tile->y = static_cast<float>(top - rowOverlap);
            tile->width = static_cast<float>((c == columns - 1 ? lastColumnWidth : columnWidth) +
                                             columnOverlap);
            tile->height = static_cast<float>(tileHeight);
            tile->fullWidth = static_cast<float>(width);
            tile->fullHeight = static_cast<float>(height);
            previousColumnOverlap = columnOverlap;
            left += columnWidth;
        }
        previousRowOverlap = rowOverlap;
        top += rowHeight;
    }
    return GOX_SUCCESS;
}

// Loads the source as PNG or, failing that, as JPEG converted to RGBA, scales it into the target,
// computes the grid and writes one PNG per tile to the path found in its rect. The images are
// released by hand, so a new early return must release those that are live at that point.
gox_result_code gox_template_resize_separate(const char* sourcePath, int32_t targetWidth,
                                             int32_t targetHeight, int32_t columns, int32_t rows,
                                             int32_t fitMode, int32_t overlap, int32_t* fittedWidth,
                                             int32_t* fittedHeight, gox_rect_path** tiles,
                                             std::string& errorText) {
    if (fitMode < 0 || fitMode > 4) {
        return GOX_ERROR_FIT_MODE;
    }
    UniqueFile file(dumaFopen(sourcePath, "rb"));
    if (!file) {
        return gox_error(GOX_ERROR_FOPEN, "fopen error", errorText);
    }

    DUMA_PNGINFO source;
    duma_init_pngInfo(&source, sourcePath);
    if (duma_init_png_read(&source, file.get()) != 0) {
        duma_done_png_read(&source);
        // Opened afresh so that the JPEG reader starts at the first byte and not where the PNG
        // attempt stopped.
        file.reset(dumaFopen(sourcePath, "rb"));
        if (!file) {
            return gox_error(GOX_ERROR_FOPEN, "fopen error", errorText);
        }
        DUMA_JPEGINFO jpeg;
        if (duma_init_jpeg_read(&jpeg, file.get()) != 0) {
            duma_done_jpeg_read(&jpeg);
            return gox_error(GOX_ERROR_IMAGE_STEP, "duma_init_jpeg_read error", errorText);
        }
        duma_init_pngInfo(&source, sourcePath);
        source.width = static_cast<int32_t>(jpeg.decompressor.output_width);
        source.height = static_cast<int32_t>(jpeg.decompressor.output_height);
        source.format = DUMA_FORMAT_RGBA8;
        if (duma_init_png_write(&source) != 0) {
            duma_done_jpeg_read(&jpeg);
            return gox_error(GOX_ERROR_IMAGE_STEP, "duma_init_png_write error", errorText);
        }
        const int converted = duma_jpeg_to_png(&jpeg, &source);
        // The result is kept in a variable so that the JPEG reader is released once, whether or
        // not the conversion worked.
        duma_done_jpeg_read(&jpeg);
        if (converted != 0) {
            duma_done_png_write(&source);
            return gox_error(GOX_ERROR_IMAGE_STEP, "duma_jpeg_to_png error", errorText);
        }
    }

    DUMA_PNGINFO target;
    duma_init_pngInfo(&target, sourcePath);
    target.width = targetWidth;
    target.height = targetHeight;
    target.format = source.format;
    int32_t scaledWidth = 0;
    int32_t scaledHeight = 0;
    // Comes before the target is prepared for writing, because it receives the target by pointer:
    // the width and height it leaves there serve for the image, the tile grid and the reported
    // size.
    duma_calc_size_aspect(&source, &target, fitMode, &scaledWidth, &scaledHeight);
    if (duma_init_png_write(&target) != 0) {
        duma_done_png_read(&source);
        return gox_error(GOX_ERROR_IMAGE_STEP, "duma_init_png_write error", errorText);
    }
    // Refuses a scaled size smaller than the target in either direction. A larger one is cropped
    // around its centre: scaled to 800x400 for a target of 400x400, the image loses 200 columns on
    // each side.
    if (duma_resize_png_rows(&source, &target, scaledWidth, scaledHeight) != 0) {
        duma_done_png_read(&source);
        duma_done_png_write(&target);
        return gox_error(GOX_ERROR_IMAGE_STEP, "duma_resize_png_rows error", errorText);
    }
    duma_done_png_read(&source);

    if (gox_calc_sprit(target.width, target.height, columns, rows, tiles, overlap) != 0) {
        duma_done_png_write(&target);
        return gox_error(GOX_ERROR_IMAGE_STEP, "gox_calc_sprit error", errorText);
    }

    // Both factors are positive here, since gox_calc_sprit has rejected anything else.
    const size_t count = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    for (size_t i = 0; i < count; ++i) {
        const gox_rect_path* rect = tiles[i];
        UniqueFile tileFile(dumaFopen(rect->path, "wb"));
        if (!tileFile) {
            duma_done_png_write(&target);
            return gox_error(GOX_ERROR_FOPEN, "fopen error", errorText);
        }
        DUMA_PNGINFO tile;
        duma_init_pngInfo(&tile, rect->path);
        tile.width = truncateToInt(rect->width);
        tile.height = truncateToInt(rect->height);
        tile.format = target.format;
        // Carries the message past the release of the tile, so that one call frees it on success
        // and on failure alike. release() in the chain below hands the stream to fclose, which
        // keeps UniqueFile from closing it a second time.
        const char* failed = nullptr;
        if (duma_init_png_write(&tile) != 0) {
            failed = "duma_init_png_write error";
        } else if (duma_block_png_rows(&target, &tile, truncateToInt(rect->x),
                                       truncateToInt(rect->y)) != 0) {
            failed = "duma_block_png_rows error";
        } else if (duma_io_png_write(&tile, tileFile.get()) != 0 ||
                   std::fclose(tileFile.release()) != 0) {
            // A write error can surface only when the buffered rest is flushed on closing.
            failed = "duma_io_png_write error";
        }
        duma_done_png_write(&tile);
        if (failed != nullptr) {
            duma_done_png_write(&target);
            return gox_error(GOX_ERROR_IMAGE_STEP, failed, errorText);
        }
    }

    duma_done_png_write(&target);
    file.reset();
    // Both size pointers are optional, and they are written only once all the tiles have been
    // stored.
    if (fittedWidth != nullptr) {
        *fittedWidth = target.width;
    }
    if (fittedHeight != nullptr) {
        *fittedHeight = target.height;
    }
    return GOX_SUCCESS;
}
