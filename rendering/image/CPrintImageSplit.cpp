// The split of an image too large for the page renderer into overlapping BMP tiles.
#include "image/CPrintImageSplit.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "image/CPrintImage.h"
#include "image/CPrintImageBitmap.h"
#include "image/CSystemImage.h"
#include "json/CJsonObject.h"
#include "util/CAtomicFile.h"
#include "util/CLogger.h"
#include "util/CTavoException.h"
#include "util/CancelRendering.h"

namespace pelor::sdk::rendering::image {

using json::CJsonObject;
using util::CancelRendering;
using util::CAtomicFile;
using util::CTavoErrorMessage;
using util::CTavoException;

namespace {

using ull = unsigned long long;

// Keys of a tile object in the reply.
constexpr const char* kImagePath = "imagePath";
// These four give the tile's place and size in pixels of the source image, overlap included; the
// covered size is not part of the reply.
constexpr const char* kX = "x";
constexpr const char* kY = "y";
constexpr const char* kWidth = "width";
constexpr const char* kHeight = "height";

}  // namespace

// Physical memory in bytes, for example 2097152 pages of 4096 bytes for 8 GiB. On failure it
// answers 0, which SplitThreshold places below any threshold above 0, so the limit for small
// machines applies.
uint64_t CPrintImageSplit::GetMemorySize() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        TAVO_LOG(LOG_LEVEL_ERROR, "GetMemorySize ERROR(sysctlbyname(\"hw.memsize\"))");
        return 0;
    }
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

// Memory exactly at the threshold counts as above it.
int64_t CPrintImageSplit::SplitThreshold(uint64_t memorySize, uint64_t memoryThreshold,
                                         int64_t pixelsBelow, int64_t pixelsAbove) {
    return memorySize < memoryThreshold ? pixelsBelow : pixelsAbove;
}

// The index is the tile's position in the list of rectangles, starting at 0: the first tile of "a"
// is "a_part_0.bmp".
std::string CPrintImageSplit::TilePath(const std::string& tileStem, uint64_t index) {
    return tileStem + "_part_" + std::to_string(index) + ".bmp";
}

// Cuts area into strips of tiles and appends them to rects. Each tile has its size with overlap
// and the part it covers alone; the overlap extends right and down, into the neighbour. 6000 x
// 4000 with maxArea 8000000, minSize 2828 and overlap 16 gives three columns 2844 high and 2845,
// 2845 and 342 wide, then one tile of 6000 x 1172 at y 2828. The limit steers the covered part;
// the overlap comes on top.
int CPrintImageSplit::SplitRect(const gox_rect& area, const gox_rect& bounds, float maxArea,
                                float minSize, int64_t overlap, bool verticalFirst,
                                std::vector<gox_rect>& rects, uint16_t& count) {
    const float A = std::ceil(maxArea);
    const float m = std::ceil(minSize);
    const float o = static_cast<float>(overlap);
    // A strip must be at least one pixel high, or the split would never end.
    const float L = m >= 1.0f ? std::floor(A / m) : 0.0f;
    // Written as negated comparisons so that a NaN, for which every comparison is false, is
    // refused as well.
    if (!(A >= 1.0f) || !(L >= 1.0f) || overlap < 0) {
        return CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR;
    }
    // Tiles are gathered here first, so a split that fails halfway leaves rects and count
    // untouched.
    std::vector<gox_rect> made;
    try {
        auto add = [&](const gox_rect& rect) {
            // Reaching the cap fails the whole split instead of dropping tiles, which would leave
            // part of the image uncovered.
            if (made.size() >= kMaxTiles) {
                return false;
            }
            made.push_back(rect);
            return true;
        };
        // Each strip takes the part of the area it covers; what is left is split the same way.
        gox_rect R = area;
        while (R.width > 0.0f && R.height > 0.0f) {
            // What remains fits into one tile, which covers it whole and needs no overlap of its
            // own: the strip before already reaches into it.
            if (A >= R.width * R.height) {
                if (!add({R.x, R.y, R.width, R.height, R.width, R.height})) {
                    return CTavoErrorMessage::TAVOSDK_MEMORY_ERROR;
                }
                break;
            }
            // One strip: tiles laid side by side along axis `along` (0 the width, 1 the
            // height), the strip as thick as the area allows along the other axis. A wide area
            // with vertical-first splitting lays columns across its width; otherwise rows go
            // down its height.
            const int along = R.height < R.width && verticalFirst ? 0 : 1;
            // Positions and sizes are kept as pairs indexed by axis, so the same arithmetic serves
            // columns and rows.
            const int across = 1 - along;
            const float pos[2] = {R.x, R.y};
            const float size[2] = {R.width, R.height};
            // The width and height of bounds are used as its far edges and its x and y are not
            // read, so bounds has to start at 0,0.
            const float limit[2] = {bounds.width, bounds.height};
            // The strip is L thick, or as thick as what is left if that is less; step is then the
            // tile length that brings S * step to the allowed area. With A = 8000000 and S = 2828
            // that is 2828.85, rounded up to 2829.
            const float S = std::min(L, size[across]);
            const float step = std::min(std::ceil(A / S), size[along]);
            // The overlap is taken off first because a tile reaches that far beyond its step, so a
            // remainder no longer than the overlap gets no tile of its own. A length of 5670 with
            // step 2829 and overlap 16 gives 2 tiles, the second covering 2841; without the
            // subtraction a third would hold a sliver of 12 pixels.
            const float n = size[along] > o ? std::ceil((size[along] - o) / step) : 1.0f;
            // r is the room up to the edge of bounds. If strip and overlap together reach the
            // edge, the strip covers everything up to it: with r = 2840, S = 2828 and o = 16 both
            // sizes become 2840 and no thin rest is left over.
            const float r = limit[across] - pos[across];
            const float tileAcross = S + o >= r ? r : S + o;
            const float coveredAcross = S + o < r ? S : r;
            for (float i = 0; i < n; ++i) {
                const float at = pos[along] + i * step;
                // The same rule along the strip: q is the room up to the edge, and a tile that
                // would reach it covers all of q.
                const float q = limit[along] - at;
                float tileAlong = q > step + o ? step + o : q;
                float coveredAlong = step + o < q ? step : q;
                if (i == n - 1.0f) {
                    // c is what is left of the area, q what is left of bounds. This trims the last
                    // tile when the area ends before bounds does; where both end together, as
                    // GetSplitImage passes them, it changes nothing.
                    const float c = size[along] - i * step;
                    if (tileAlong >= c + o) {
                        tileAlong = c + o;
                        coveredAlong = c;
                    }
                }
                float tilePos[2];
                float tileSize[2];
                float covered[2];
                tilePos[along] = at;
                tilePos[across] = pos[across];
                tileSize[along] = tileAlong;
                tileSize[across] = tileAcross;
                covered[along] = coveredAlong;
                covered[across] = coveredAcross;
                if (!add({tilePos[0], tilePos[1], tileSize[0], tileSize[1], covered[0],
                          covered[1]})) {
                    return CTavoErrorMessage::TAVOSDK_MEMORY_ERROR;
                }
            }
            float restPos[2] = {pos[0], pos[1]};
            float restSize[2] = {size[0], size[1]};
            // Moves past the covered part, not the full tile, so the next strip starts inside the
            // overlap. At least one pixel is covered per strip for whole-number sides, which makes
            // the loop end; the next round picks its axis anew from the shape of the rest.
            restPos[across] += coveredAcross;
            restSize[across] -= coveredAcross;
            R = {restPos[0], restPos[1], restSize[0], restSize[1], 0, 0};
        }
        rects.insert(rects.end(), made.begin(), made.end());
    } catch (const std::bad_alloc&) {
        return CTavoErrorMessage::TAVOSDK_MEMORY_ERROR;
    }
    // Counts the tiles of this call alone, while rects may have held others before.
    count = static_cast<uint16_t>(made.size());
    return 0;
}

// Writes one BMP per rectangle, in order, so that tilePaths[i] belongs to rects[i] when the list
// comes in empty. On failure the list also names the tile that was begun last.
int CPrintImageSplit::SplitImage(const std::string& imagePath, const std::string& tileStem,
                                 const std::vector<gox_rect>& rects,
                                 std::vector<std::string>& tilePaths) {
    CSystemImage system;
    uint64_t imageWidth = 0;
    uint64_t imageHeight = 0;
    const int sizeResult = system.GetImageSize(imagePath, imageWidth, imageHeight);
    if (sizeResult != 0) {
        TAVO_LOG(LOG_LEVEL_ERROR, "SplitImage : GetImageSize error(%s)", imagePath.c_str());
        return sizeResult;
    }
    for (uint64_t index = 0; index < rects.size(); ++index) {
        // Between files only: a tile once begun is finished or removed, never left half.
        if (CancelRendering::cancelRenderingCheck()) {
            TAVO_LOG(LOG_LEVEL_ERROR, "SplitImage : Cancelled(%s)", imagePath.c_str());
            return CTavoErrorMessage::TAVOSDK_RENDERING_CANCELLED;
        }
        const gox_rect& rect = rects[index];
        const std::string path = TilePath(tileStem, index);
        tilePaths.push_back(path);
        // Made anew for each tile, so a return before Commit affects the current tile's file and
        // not those already committed.
        CAtomicFile output(path);
        if (!output.Open()) {
            TAVO_LOG(LOG_LEVEL_ERROR, "SplitImage : splitImagePath error(%s)", path.c_str());
            return CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR;
        }
        const auto x = static_cast<uint64_t>(rect.x);
        const auto y = static_cast<uint64_t>(rect.y);
        const auto width = static_cast<uint64_t>(rect.width);
        const auto height = static_cast<uint64_t>(rect.height);
        std::vector<uint8_t> pixels;
        std::vector<uint8_t*> rows;
        try {
            // The whole tile is held in memory at 3 bytes per pixel: 2845 x 2844 pixels take
            // 24273540 bytes.
            pixels.resize(width * height * 3);
            rows.resize(height);
        } catch (const std::bad_alloc&) {
            TAVO_LOG(LOG_LEVEL_ERROR, "SplitImage : in_imagePath(%s) error(%s)", imagePath.c_str(),
                     "inputBuffer error");
            return CTavoErrorMessage::TAVOSDK_MEMORY_ERROR;
        }
        for (uint64_t r = 0; r < height; ++r) {
            // The pointers lead into pixels and are set only after its resize, which may move the
            // buffer.
            rows[r] = pixels.data() + r * width * 3;
        }
        try {
            const int rectResult = system.GetImageRect(imagePath, x, y, width, height, rows.data());
            if (rectResult != 0) {
                return rectResult;
            }
            // firstRow 0 together with the full height writes header and rows in one call.
            // CreateBitmap adds the padding, so the rows here are packed without it.
            const int bitmapResult = CPrintImageBitmap::CreateBitmap(rows.data(), output.File(),
                                                                     width, height, 3, 0, height);
            if (bitmapResult != 0) {
                TAVO_LOG(LOG_LEVEL_ERROR, "SplitImage : CreateBitmap error");
                return bitmapResult;
            }
        } catch (const CTavoException& e) {
            TAVO_LOG(LOG_LEVEL_ERROR, "SplitImage : splitImagePath(%s) error(%s)", path.c_str(),
                     e.GetAdditionalMessage().c_str());
            return CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR;
        }
        if (!output.Commit()) {
            TAVO_LOG(LOG_LEVEL_ERROR, "SplitImage : splitImagePath error(%s)", path.c_str());
            return CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR;
        }
    }
    return 0;
}

// Answers 0 with tiles unchanged when the image is small enough to be used whole, so a caller has
// to read an empty list as "no split" and not as a failure.
int CPrintImageSplit::GetSplitImage(const std::string& imagePath, const std::string& tileStem,
                                    uint64_t memoryThreshold, int64_t pixelsBelow,
                                    int64_t pixelsAbove, int64_t overlap,
                                    std::vector<CJsonObject>& tiles) {
    // A threshold of no pixel would split forever, a negative overlap leave gaps.
    if (pixelsBelow < 1 || pixelsAbove < 1 || overlap < 0) {
        TAVO_LOG(LOG_LEVEL_ERROR, "GetSplitImage : split settings error(%s)", imagePath.c_str());
        return CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR;
    }
    uint64_t w = 0;
    uint64_t h = 0;
    uint64_t fileSize = 0;
    const int sizeResult = CPrintImage().GetImageSize(imagePath, w, h, fileSize);
    if (sizeResult != 0) {
        return sizeResult;
    }
    const int64_t threshold =
        SplitThreshold(GetMemorySize(), memoryThreshold, pixelsBelow, pixelsAbove);
    // An image with exactly threshold pixels is not returned here; SplitRect then finds that it
    // fits and makes a single tile of it.
    if (w * h < static_cast<uint64_t>(threshold)) {
        return 0;
    }
    const float maxArea = static_cast<float>(threshold);
    // The square root as the smallest side makes the strip thickness and the tile length nearly
    // equal, so full tiles come out almost square: 8000000 gives 2828.
    const float minSize = std::floor(std::sqrt(maxArea));
    // A 32-bit float holds whole numbers exactly up to 16777216, so sides up to that length pass
    // through SplitRect without loss.
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    // Serves as both area and bounds and starts at 0,0, as SplitRect needs for its edge
    // arithmetic.
    const gox_rect whole{0, 0, fw, fh, fw, fh};
    std::vector<gox_rect> rects;
    uint16_t count = 0;
    const int splitResult = SplitRect(whole, whole, maxArea, minSize, overlap, true, rects, count);
    if (splitResult != 0) {
        return splitResult;
    }
    TAVO_LOG(LOG_LEVEL_DEBUG, "in_imagePath:%s", imagePath.c_str());
    TAVO_LOG(LOG_LEVEL_DEBUG, "in_image Width :%10llu, Height:%10llu, --> %10llu Pixel",
             static_cast<ull>(w), static_cast<ull>(h), static_cast<ull>(w * h));
    TAVO_LOG(LOG_LEVEL_DEBUG, "maxArea    :%10.f", static_cast<double>(maxArea));
    TAVO_LOG(LOG_LEVEL_DEBUG, "minSize    :%10.f", static_cast<double>(minSize));
    TAVO_LOG(LOG_LEVEL_DEBUG, "overlapSize:%10lld", static_cast<long long>(overlap));
    TAVO_LOG(LOG_LEVEL_DEBUG, "needsVerticalSplit:%s", "true");
    for (uint64_t i = 0; i < rects.size(); ++i) {
        const gox_rect& r = rects[i];
        TAVO_LOG(LOG_LEVEL_DEBUG,
                 "Split index %3llu   x:%5.f, y:%5.f, w:%5.f, h:%5.f, aw:%5.f, ah:%5.f, "
                 "aw*ah:%10.f Pixel",
                 static_cast<ull>(i), double{r.x}, double{r.y}, double{r.width}, double{r.height},
                 double{r.coveredWidth}, double{r.coveredHeight},
                 double{r.coveredWidth} * double{r.coveredHeight});
    }
    std::vector<std::string> paths;
    // The reply is built only after the last file is committed, so a failure or a cancelled
    // rendering adds nothing to tiles.
    const int writeResult = SplitImage(imagePath, tileStem, rects, paths);
    if (writeResult != 0) {
        return writeResult;
    }
    for (uint64_t i = 0; i < rects.size(); ++i) {
        CJsonObject tile;
        // paths and rects run in parallel. The casts match those in SplitImage, so the width and
        // height reported are those of the BMP file.
        tile.SetStringValue(kImagePath, paths[i]);
        tile.SetUINTValue(kX, static_cast<uint64_t>(rects[i].x));
        tile.SetUINTValue(kY, static_cast<uint64_t>(rects[i].y));
        tile.SetUINTValue(kWidth, static_cast<uint64_t>(rects[i].width));
        tile.SetUINTValue(kHeight, static_cast<uint64_t>(rects[i].height));
        tiles.push_back(std::move(tile));
    }
    return 0;
}

}  // namespace pelor::sdk::rendering::image
