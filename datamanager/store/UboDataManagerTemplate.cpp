// Downloaded template packages and the cutting of large template PNGs into tiles.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/log/CFileUtil.h"
#include "core/image/GoxTemplateResizeSeparate.h"
#include "core/json/CJsonObject.h"
#include "platform/AtomicFile.h"
#include "store/UboDataManager.h"

namespace pelor::ubodatamanager {

namespace {

// Code 701 is answered before any file is touched, while 703 covers a tile name that cannot be
// reserved, a failing splitter and a failing commit alike.
constexpr int32_t kErrorPrepareDownloadedTemplate = 500;
constexpr int32_t kErrorSplitParameter = 701;
constexpr int32_t kErrorSplitFailed = 703;

// Bounds of a split request, checked before anything is copied or allocated: the splitter
// refuses images above 2^28 pixels anyway, and a tile grid this size is far beyond any template.
constexpr int64_t kMaximumSide = 65535;
// 2^28 is 268435456, so a 16384 by 16384 image just passes. The side bound alone would let through
// about 4.29 billion pixels.
constexpr int64_t kMaximumPixels = int64_t{1} << 28;
constexpr int64_t kMaximumTiles = 4096;

// The zero defaults of width, height and oneBlockSize are values Acceptable refuses, so a field
// still unset after reading ends as a parameter error.
struct SplitRequest {
    int width = 0;
    int height = 0;
    int overlap = 0;
    int aspectflag = 1;
    int oneBlockSize = 0;
    std::string path;
};

SplitRequest ReadSplitRequest(const std::string& text) {
    json::CJsonObject request(text);
    SplitRequest r;
    request.GetIntValue(r.width, "width");
    request.GetIntValue(r.height, "height");
    request.GetIntValue(r.overlap, "overlap");
    request.GetIntValue(r.aspectflag, "aspectflag");
    request.GetIntValue(r.oneBlockSize, "oneBlockSize");
    request.GetStringValue(r.path, "path");
    bool isPreview = false;  // read and not used
    request.GetBoolValue(isPreview, "isPreview");
    return r;
}

// Tiles along an edge: how often the block fits into the length, the last tile taking the rest;
// none for a length below 1.
int64_t TileCount(int64_t length, int64_t block) {
    // Division rounded up: 1000 with blocks of 300 gives 1299 / 300 = 4, and 900 gives 1199 / 300
    // = 3. The block must be above zero, which Acceptable checks before it calls this.
    return length < 1 ? 0 : (length + block - 1) / block;
}

bool Acceptable(const SplitRequest& r) {
    if (r.width == 0 || r.height == 0 || r.aspectflag < 0 || r.aspectflag > 4 ||
        r.oneBlockSize <= 0) {
        return false;
    }
    // Widened to 64 bits because two sides at the limit multiply to 4294836225, more than an int
    // holds. As an example, 4000 by 3000 with blocks of 512 makes 8 * 6 = 48 tiles and passes,
    // while blocks of 32 make 125 * 94 = 11750 and are refused.
    const int64_t width = r.width, height = r.height;
    return width <= kMaximumSide && height <= kMaximumSide && width * height <= kMaximumPixels &&
           TileCount(width, r.oneBlockSize) * TileCount(height, r.oneBlockSize) <= kMaximumTiles;
}

// Parallel arrays with one slot per tile. Each record points into the text of its temporary name
// and each pointer at its record, so neither vector may reallocate once filling has begun.
struct TileRecords {
    std::vector<std::string> paths;
    std::vector<std::string> temporaries;
    std::vector<gox_rect_path> records;
    std::vector<gox_rect_path*> pointers;
};

}  // namespace

std::string UboDataManager::prepareDownloadedTemplate(const std::string& themeId,
                                                      const std::string& path) {
    if (prepareTemplate(themeId, path, true)) return "{}";
    return createErrorJson(kErrorPrepareDownloadedTemplate,
                           "Prepare Downloaded Template failed. invalid template data.");
}

std::string UboDataManager::splitPNG(const std::string& requestText) {
    LogI("splitPNG Start");
    const SplitRequest r = ReadSplitRequest(requestText);
    if (!Acceptable(r)) {
        return createErrorJson(kErrorSplitParameter,
                               "UBODataManager splitPNG Faild. parameter error.");
    }
    const std::string folder = splitPNGPath();

    // The dot is searched in the last path component only, so one in a folder name cuts nothing:
    // "a.b/photo.v2.png" gives the name "photo.v2" and the extension ".png".
    const std::size_t slash = r.path.rfind('/');
    const std::string component = slash == std::string::npos ? r.path : r.path.substr(slash + 1);
    const std::size_t dot = component.rfind('.');
    const std::string name = dot == std::string::npos ? component : component.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : component.substr(dot);

    // A fresh copy on every call: the splitter must never read a file left by an earlier split.
    const std::string original = util::CFileUtil::Combine(folder, name + "_org" + extension);
    if (!platform::CopyFileAtomically(r.path, original)) {
        LogE("Error cannot copy %s to %s: %s", r.path.c_str(), original.c_str(),
             std::strerror(errno));
        // Removed only after errno has been logged, since the removal may change it. A failed copy
        // does not end the call: the splitter still runs, but against a path cleared of the
        // earlier copy.
        std::error_code error;
        std::filesystem::remove(original, error);
    }

    // The casts lose nothing, as a side is at most 65535 and a block at least 1.
    const auto xNum = static_cast<int32_t>(TileCount(r.width, r.oneBlockSize));
    const auto yNum = static_cast<int32_t>(TileCount(r.height, r.oneBlockSize));
    const std::size_t count = static_cast<std::size_t>(xNum) * static_cast<std::size_t>(yNum);
    TileRecords tiles;
    tiles.paths.reserve(count);
    tiles.records.resize(count);
    // Row by row, so tile k is i * xNum + j: with 8 columns, k = 10 is "_X2_Y1". Names, records
    // and the answer's entries all share this index.
    for (int32_t i = 0; i < yNum; ++i) {
        for (int32_t j = 0; j < xNum; ++j) {
            tiles.paths.push_back(util::CFileUtil::Combine(
                folder, name + "_X" + std::to_string(j) + "_Y" + std::to_string(i) + extension));
        }
    }
    // The splitter writes each tile under a temporary name; they take their own names together
    // once all are written and flushed, so a tile under its name is always whole.
    platform::AtomicFileBatch written;
    bool reserved = true;
    // Reserved up front because the records keep c_str() pointers into these strings, and a
    // growing vector could move the characters of short ones.
    tiles.temporaries.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        tiles.temporaries.push_back(written.reserve(tiles.paths[k]));
        if (tiles.temporaries.back().empty()) {
            LogE("Error cannot write %s: %s", tiles.paths[k].c_str(), std::strerror(errno));
            // The loop goes on so that each record is filled; the flag alone keeps the splitter
            // from running.
            reserved = false;
        }
        tiles.records[k] = {0, 0, 0, 0, 0, 0, tiles.temporaries[k].c_str()};
        tiles.pointers.push_back(&tiles.records[k]);
    }
    LogI("width:%d, height::%d, --> file:%s%s xNum:%d, yNum:%d", r.width, r.height, name.c_str(),
         extension.c_str(), xNum, yNum);

    int32_t fittedWidth = r.width;
    int32_t fittedHeight = r.height;
    std::string errorText;
    // Starts as an error so that an exception, which skips the assignment below, still ends in the
    // 703 answer.
    gox_result_code result = GOX_ERROR_IMAGE_STEP;
    if (!reserved) {
        // As the splitter answers a tile file it cannot open.
        errorText = "fopen error";
        result = GOX_ERROR_FOPEN;
    } else {
        try {
            result = gox_template_resize_separate(original.c_str(), r.width, r.height, xNum, yNum,
                                                  r.aspectflag, r.overlap, &fittedWidth,
                                                  &fittedHeight, tiles.pointers.data(), errorText);
        } catch (const std::exception&) {
            LogI("catch exception !!!");
        }
    }
    // The commit is tried only after a successful split, so a failed one never puts tiles under
    // their final names.
    if (result == GOX_SUCCESS && !written.commit()) {
        errorText = std::string("tile write error: ") + std::strerror(errno);
        result = GOX_ERROR_FOPEN;
    }
    if (result != GOX_SUCCESS) {
        LogI("gox_template_resize_separate error(%s)", errorText.c_str());
        return createErrorJson(
            kErrorSplitFailed,
            "UBODataManager splitPNG Faild. gox_template_resize_separate error(" + errorText + ")");
    }

    nlohmann::json list = nlohmann::json::array();
    for (std::size_t k = 0; k < count; ++k) {
        const gox_rect_path& tile = tiles.records[k];
        const auto x = static_cast<int32_t>(tile.x), y = static_cast<int32_t>(tile.y);
        const auto width = static_cast<int32_t>(tile.width);
        const auto height = static_cast<int32_t>(tile.height);
        const int index = static_cast<int>(k);
        LogI("goxRectPathList[%d]->x        :%d", index, x);
        LogI("goxRectPathList[%d]->y        :%d", index, y);
        LogI("goxRectPathList[%d]->width    :%d", index, width);
        LogI("goxRectPathList[%d]->height   :%d", index, height);
        LogI("goxRectPathList[%d]->filepath :%s", index, tiles.paths[k].c_str());
        // The path comes from tiles.paths because the record still holds the temporary name. The
        // fitted size, which starts as the requested one and is handed to the splitter by pointer,
        // is repeated in each entry.
        list.push_back({{"height", height},
                        {"orgHeight", fittedHeight},
                        {"orgWidth", fittedWidth},
                        {"path", tiles.paths[k]},
                        {"width", width},
                        {"x", x},
                        {"y", y}});
    }
    LogI("splitPNG END");
    const nlohmann::json answer = {{"result", "true"}, {"splitImageDataList", std::move(list)}};
    // Tile paths carry the request's file name, and bytes in it that are no UTF-8 would make a
    // strict dump throw; here they are replaced.
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace pelor::ubodatamanager
