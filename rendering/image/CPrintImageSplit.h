// The split of an image too large for the page renderer into overlapping BMP tiles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelor::sdk::rendering::json {
class CJsonObject;
}

namespace pelor::sdk::rendering::image {

// The split of an image too large for the page renderer into overlapping tiles, each written
// as a BMP file. The tiles' covered parts cover the image exactly once; each tile reaches up to
// the overlap further right and down where the image allows it.
class CPrintImageSplit {
public:
    // One rectangle of the split, in pixels of the image: the tile with its overlap and the
    // part of it that no earlier tile covers. All values are whole numbers.
    struct gox_rect {
        float x = 0;
        float y = 0;
        float width = 0;
        float height = 0;
        float coveredWidth = 0;
        float coveredHeight = 0;
    };

    // Most tiles one split makes.
    static constexpr uint64_t kMaxTiles = UINT16_MAX;

    // The machine's physical memory in bytes; 0 when it cannot be read.
    static uint64_t GetMemorySize();

    // The tile threshold in pixels: pixelsBelow on a machine with less memory than
    // memoryThreshold, pixelsAbove otherwise.
    static int64_t SplitThreshold(uint64_t memorySize, uint64_t memoryThreshold,
                                  int64_t pixelsBelow, int64_t pixelsAbove);

    // Splits the image when it has at least the threshold's pixels and writes its tiles, named
    // TilePath(tileStem, index); tiles receives one object per tile ("imagePath", "x", "y",
    // "width", "height") and stays empty for a smaller image. 0 or an error code: 2002 for a
    // threshold below 1 or a negative overlap, 1008 when the cancel flag stops the writing.
    int GetSplitImage(const std::string& imagePath, const std::string& tileStem,
                      uint64_t memoryThreshold, int64_t pixelsBelow, int64_t pixelsAbove,
                      int64_t overlap, std::vector<json::CJsonObject>& tiles);

    // Splits area, a part of bounds anchored at its bottom right corner, into tiles of at most
    // maxArea covered pixels; strips run across the longer side (columns first when the area is
    // wider than high and verticalFirst is set). Appends the rectangles and answers 0, or 2012
    // when more than kMaxTiles rectangles would be made or they cannot be allocated.
    static int SplitRect(const gox_rect& area, const gox_rect& bounds, float maxArea, float minSize,
                         int64_t overlap, bool verticalFirst, std::vector<gox_rect>& rects,
                         uint16_t& count);

    // Writes each rectangle of the image as a BMP tile, one file at a time, checking the cancel
    // flag before each; tilePaths receives the path of every tile begun. 0 or an error code.
    int SplitImage(const std::string& imagePath, const std::string& tileStem,
                   const std::vector<gox_rect>& rects, std::vector<std::string>& tilePaths);

    // tileStem + "_part_" + index + ".bmp".
    static std::string TilePath(const std::string& tileStem, uint64_t index);
};

}  // namespace pelor::sdk::rendering::image
