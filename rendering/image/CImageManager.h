// The JSON front of photo import and of shrinking images for printing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelor::sdk::rendering::json {
class CJsonObject;
}

namespace pelor::sdk::rendering::image {

// The JSON front of photo import and of shrinking images for printing.
class CImageManager {
public:
    // One photo of a shrink request: its pixel size, the size it is to be used at and the byte
    // size of its file.
    struct ShrinkImageRecord {
        std::string imageId;
        std::string imagePath;
        uint64_t Width = 0;
        uint64_t Height = 0;
        uint64_t shrinkImageWidth1 = 0;
        uint64_t shrinkImageHeight1 = 0;
        uint64_t fileSize = 0;
    };

    // The pixel budgets of a request: the most pixels one photo may keep and the most all the
    // photos together may keep.
    struct ShrinkThresholds {
        uint64_t image = 0;
        uint64_t total = 0;
    };

    CImageManager();
    ~CImageManager();

    std::string CreateImage(const std::string& request);

    // Answers, for each photo of the request, the file to render it from: a reduced copy in
    // the folder "image" when the photo exceeds its share of the budgets, split into BMP tiles
    // when it is still too large to render whole.
    std::string GetShrinkImages(const std::string& request);

    // Reads the photos' sizes and shrinks their target sizes into the budgets. 0; 2012 when the
    // photos together still exceed the total budget (the records are valid all the same); 2002
    // for an entry without a usable id or path, or one id given for two paths; the size
    // reading's code otherwise.
    int CalculateShrinkImageSize(std::vector<json::CJsonObject>& imageList, int64_t maxPixelSize,
                                 int64_t maxImageNum, int64_t paperPixelSize,
                                 int64_t paperPixelMinSize, float ratio,
                                 std::vector<ShrinkImageRecord>& records);

    // The budgets of count photos: the smaller of the paper's share (at least
    // paperPixelMinSize) and the renderer's share, with the total of the same source.
    static ShrinkThresholds GetShrinkThresholds(uint64_t count, int64_t maxPixelSize,
                                                int64_t maxImageNum, int64_t paperPixelSize,
                                                int64_t paperPixelMinSize);

    // Shrinks the largest targets by ratio per side, all of one area together, until no target
    // exceeds the per-photo budget and the total fits, or the per-photo budget holds. 0; 2012
    // when the total is still exceeded; 2002 for a ratio outside (0, 1), which would never end.
    static int ShrinkToThresholds(std::vector<ShrinkImageRecord>& records,
                                  const ShrinkThresholds& thresholds, float ratio);
};

}  // namespace pelor::sdk::rendering::image
