// The shrinking of a print's photos for the page renderer: the share of the pixel budgets, the
// reduced copies and the tiles of what is still too large.
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "CReply.h"
#include "image/CImageManager.h"
#include "image/CPrintImage.h"
#include "image/CPrintImageBitmap.h"
#include "image/CPrintImageSplit.h"
#include "util/CFileUtil.h"
#include "util/CancelRendering.h"
#include "util/Url.h"

namespace pelor::sdk::rendering::image {

using json::CJsonObject;
using util::CancelRendering;
using util::CFileUtil;
using util::CTavoErrorMessage;
using util::CTavoException;
using util::Url;

namespace {

using ull = unsigned long long;

// The keys down to splitImageOverlapSize are read from the request's targetSize object; imageList
// and paperPixelSize stand beside it in the request. imageList and imageId are used in the reply
// too.
constexpr const char* kTargetSize = "targetSize";
constexpr const char* kMaxPixelSize = "maxPixelSize";
constexpr const char* kMaxImageNum = "maxImageNum";
constexpr const char* kShrinkRatio = "shrinkRatio";
constexpr const char* kPaperPixelMinSize = "paperPixelMinSize";
constexpr const char* kMemoryThreshold = "splitImagePhysicalMemorySizeThreshold";
constexpr const char* kPixelsBelow = "splitImageThresholdPixelsBelow";
constexpr const char* kPixelsAbove = "splitImageThresholdPixelsAbove";
constexpr const char* kOverlap = "splitImageOverlapSize";
constexpr const char* kImageList = "imageList";
constexpr const char* kPaperPixelSize = "paperPixelSize";
constexpr const char* kImageId = "imageId";
constexpr const char* kImagePath = "imagePath";
constexpr const char* kUseImagePath = "useImagePath";
constexpr const char* kUseImageWidth = "useImageWidth";
constexpr const char* kUseImageHeight = "useImageHeight";
constexpr const char* kSplitImageList = "splitImageList";
constexpr const char* kTotalSize = "totalSize";

constexpr const char* kImageFolder = "image";
// Keeps the names of a reduced copy and its tiles apart from tiles cut from the unreduced photo,
// whose names start with the bare id.
constexpr const char* kShrinkSuffix = "_shrink1";
// Photos whose id starts with this get a PNG copy, all others a BMP copy.
constexpr const char* kAsIsPrefix = "asis_";

// An integer member, or the default when it is absent or not a whole number.
int64_t ReadInteger(CJsonObject& object, const char* key, int64_t fallback) {
    const auto handle = object.GetLongValue(key);
    if (!handle) {
        return fallback;
    }
    // Unsigned values above INT64_MAX are capped rather than wrapped to a negative number, which
    // the range checks of the caller would misread.
    const auto value = handle->GetValue();
    if (value.is_number_unsigned()) {
        return static_cast<int64_t>(std::min<uint64_t>(value.get<uint64_t>(), INT64_MAX));
    }
    return value.is_number_integer() ? value.get<int64_t>() : fallback;
}

// Copies and tiles are named after the photo id inside the folder "image", so the id must be a
// plain file name.
bool IsFileName(const std::string& id) {
    // A slash would lead the path out of the folder, and a zero byte would cut it short wherever
    // it is used as a C string.
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
           id.find('\0') == std::string::npos;
}

// Uses the current target sides, not the photo's own, so the result falls as ShrinkToThresholds
// works.
uint64_t TargetArea(const CImageManager::ShrinkImageRecord& r) {
    return r.shrinkImageWidth1 * r.shrinkImageHeight1;
}

}  // namespace

// Works out both budgets and keeps the tighter one. With 4 photos, a paper size of 8,000,000 and a
// minimum of 3,000,000, the paper's share is 2,000,000, raised to 3,000,000. A renderer limit of
// 10,000,000 with maxImageNum 2 gives 5,000,000 each. The paper's share is smaller, so the result
// is 3,000,000 per photo and 8,000,000 in total.
CImageManager::ShrinkThresholds CImageManager::GetShrinkThresholds(uint64_t count,
                                                                   int64_t maxPixelSize,
                                                                   int64_t maxImageNum,
                                                                   int64_t paperPixelSize,
                                                                   int64_t paperPixelMinSize) {
    // A count of 0 is taken as 1 to keep the division below defined.
    const uint64_t n = std::max<uint64_t>(count, 1);
    const auto paperTotal = static_cast<uint64_t>(paperPixelSize);
    uint64_t paper = paperTotal / n;
    TAVO_LOG(LOG_LEVEL_TRACE, "paperPixelSizeThreshold     = %10lld / %2llu --> %10llu",
             static_cast<long long>(paperPixelSize), static_cast<ull>(n), static_cast<ull>(paper));
    // Only the share per photo is raised; the paper's total stays as it is. The shares of all
    // photos may then add up to more than the total, which ShrinkToThresholds reports.
    if (paper < static_cast<uint64_t>(paperPixelMinSize)) {
        paper = static_cast<uint64_t>(paperPixelMinSize);
        TAVO_LOG(LOG_LEVEL_TRACE, "paperPixelMinSize           = %10lld",
                 static_cast<long long>(paperPixelMinSize));
    }
    // The renderer's limit is divided among at most maxImageNum photos: 10 photos with maxImageNum
    // 4 get a quarter each, not a tenth.
    const uint64_t sharers = std::max<uint64_t>(
        std::min<uint64_t>(n, static_cast<uint64_t>(std::max<int64_t>(maxImageNum, 1))), 1);
    const auto renderTotal = static_cast<uint64_t>(maxPixelSize);
    const uint64_t render = renderTotal / sharers;
    TAVO_LOG(LOG_LEVEL_TRACE, "renderingPixelSizeThreshold = %10llu / %2llu --> %10llu",
             static_cast<ull>(renderTotal), static_cast<ull>(sharers), static_cast<ull>(render));
    ShrinkThresholds thresholds;
    // Share and total are taken as a pair, so a share from one source is never tested against the
    // total of the other. Equal shares go to the renderer's pair.
    if (paper < render) {
        thresholds = {paper, paperTotal};
    } else {
        thresholds = {render, renderTotal};
    }
    TAVO_LOG(LOG_LEVEL_TRACE, "imageSizeThreshold          = %10llu",
             static_cast<ull>(thresholds.image));
    TAVO_LOG(LOG_LEVEL_TRACE, "totalImageSizeThreshold     = %10llu",
             static_cast<ull>(thresholds.total));
    return thresholds;
}

// Lowers the target sizes in place, pass by pass, starting from the sizes the caller has set.
// Width and Height must not be zero, as they give the aspect ratio. The loop ends because each
// pass cuts a side of the largest photos and rounds down.
int CImageManager::ShrinkToThresholds(std::vector<ShrinkImageRecord>& records,
                                      const ShrinkThresholds& thresholds, float ratio) {
    // A step that does not reduce the sides never reaches the budgets.
    if (!(ratio > 0.0f && ratio < 1.0f)) {
        TAVO_LOG(LOG_LEVEL_ERROR, "ShrinkToThresholds : ratio error(%f)",
                 static_cast<double>(ratio));
        return CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR;
    }
    uint64_t max = 0;
    uint64_t total = 0;
    // max and total always change together here; the loop condition, the early exit and the final
    // check all rely on values measured after the latest change.
    auto measure = [&] {
        max = 0;
        total = 0;
        for (const ShrinkImageRecord& r : records) {
            max = std::max(max, TargetArea(r));
            total += TargetArea(r);
        }
    };
    measure();
    // Each pass shrinks every photo of the largest area; the total is tested only after a
    // pass, so a photo above its share is shrunk at least once.
    while (max > thresholds.image) {
        // Photos with the same original size and target are cut in the same passes and so end at
        // the same size. Smaller photos are left alone until the larger ones have come down to
        // them.
        const uint64_t largest = max;
        for (ShrinkImageRecord& r : records) {
            if (TargetArea(r) != largest) {
                continue;
            }
            // Taken from the original sides, so rounding does not add up over the passes. The
            // shorter side is multiplied by ratio and the longer one follows from it: 4000 x 3000
            // at 0.5 gives a height of 1500 and a width of 1500 / 0.75 = 2000.
            const float aspect = static_cast<float>(r.Height) / static_cast<float>(r.Width);
            if (aspect > 1.0f) {
                const float w = static_cast<float>(r.shrinkImageWidth1) * ratio;
                r.shrinkImageWidth1 = static_cast<uint64_t>(std::trunc(w));
                // Derived from w before its fraction is dropped: 101 x 202 at 0.5 gives w = 50.5,
                // so the width is 50 and the height 101, not 100.
                r.shrinkImageHeight1 = static_cast<uint64_t>(std::trunc(aspect * w));
            } else {
                const float h = static_cast<float>(r.shrinkImageHeight1) * ratio;
                r.shrinkImageHeight1 = static_cast<uint64_t>(std::trunc(h));
                r.shrinkImageWidth1 = static_cast<uint64_t>(std::trunc(h / aspect));
            }
            TAVO_LOG(LOG_LEVEL_TRACE, "ID:%s, W(%llu), H(%llu)", r.imageId.c_str(),
                     static_cast<ull>(r.shrinkImageWidth1), static_cast<ull>(r.shrinkImageHeight1));
        }
        measure();
        // Once the total fits, photos may stay above their share. With a share of 2,000,000 and a
        // total of 8,000,000, one photo of 4000 x 3000 and three of 1000 x 1000 come to 6,000,000
        // after one pass at 0.5; the loop stops although the large one still has 3,000,000.
        if (total <= thresholds.total) {
            TAVO_LOG(LOG_LEVEL_TRACE, "totalImageSize              = %10llu",
                     static_cast<ull>(total));
            break;
        }
    }
    // Reached with a total too large when no photo exceeds its share any more, or none did from
    // the start: four photos of 3,000,000 with that same share and a total of 8,000,000 are not
    // shrunk at all.
    if (total > thresholds.total) {
        TAVO_LOG(LOG_LEVEL_WARNING,
                 "over total image size threshold, threshold = %10llu, total image size = %10llu",
                 static_cast<ull>(thresholds.total), static_cast<ull>(total));
        return CTavoErrorMessage::TAVOSDK_MEMORY_ERROR;
    }
    return 0;
}

// Builds one record per list entry, in list order, and shrinks them together at the end, since the
// budgets concern all photos at once. After any code other than 0 and 2012 the records may cover
// only the first entries and must not be used.
int CImageManager::CalculateShrinkImageSize(std::vector<CJsonObject>& imageList,
                                            int64_t maxPixelSize, int64_t maxImageNum,
                                            int64_t paperPixelSize, int64_t paperPixelMinSize,
                                            float ratio, std::vector<ShrinkImageRecord>& records) {
    records.clear();
    if (imageList.empty()) {
        return 0;
    }
    // The count is that of the list entries, so a photo listed twice takes two shares.
    const ShrinkThresholds thresholds = GetShrinkThresholds(
        imageList.size(), maxPixelSize, maxImageNum, paperPixelSize, paperPixelMinSize);
    std::map<std::string, std::string> pathOfId;
    for (CJsonObject& entry : imageList) {
        const auto id = entry.GetStringValue(kImageId);
        const auto path = entry.GetStringValue(kImagePath);
        if (!id || !path) {
            return CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR;
        }
        ShrinkImageRecord record;
        record.imageId = id->GetValue().get<std::string>();
        record.imagePath = path->GetValue().get<std::string>();
        if (!IsFileName(record.imageId)) {
            TAVO_LOG(LOG_LEVEL_ERROR, "CalculateShrinkImageSize : imageId error(%s)",
                     record.imageId.c_str());
            return CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR;
        }
        // The copy and the tiles of a photo are named after its id: one id for two photos would
        // let one photo's files replace the other's.
        const auto [known, added] = pathOfId.emplace(record.imageId, record.imagePath);
        // The same id with the same path may come again: both records start at the same size,
        // shrink alike and therefore name the same copy.
        if (!added && known->second != record.imagePath) {
            TAVO_LOG(LOG_LEVEL_ERROR, "CalculateShrinkImageSize : imageId twice(%s)",
                     record.imageId.c_str());
            return CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR;
        }
        const int sizeResult = CPrintImage().GetImageSize(record.imagePath, record.Width,
                                                          record.Height, record.fileSize);
        if (sizeResult != 0) {
            return sizeResult;
        }
        // A side of zero would make the aspect ratio in ShrinkToThresholds a division by zero.
        if (record.Width == 0 || record.Height == 0) {
            return CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR;
        }
        // The target starts at full size; if it is still equal after the shrinking,
        // GetShrinkImages uses the photo's own file and writes no copy.
        record.shrinkImageWidth1 = record.Width;
        record.shrinkImageHeight1 = record.Height;
        records.push_back(std::move(record));
    }
    return ShrinkToThresholds(records, thresholds, ratio);
}

// Checks the settings, has the target sizes calculated for all photos, then handles the photos one
// by one: write a copy if needed, note the file to use, cut tiles from that file. The first
// failure ends the request with a failure reply instead of a partial list.
std::string CImageManager::GetShrinkImages(const std::string& requestText) {
    CJsonObject request(requestText);
    auto fail = [](const char* text, int code) {
        TAVO_LOG(LOG_LEVEL_ERROR, "GetShrinkImages : %s", text);
        return FailureReply(static_cast<util::TAVOSDK_ERROR_CODE>(code));
    };

    const auto targetHandle = request.GetObjectValue(kTargetSize);
    const auto target = targetHandle ? targetHandle->GetObject() : nullptr;
    if (!target) {
        return fail("targetSize error", CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
    }
    // A missing maxPixelSize, maxImageNum or shrinkRatio becomes 0 and is refused below, whereas a
    // paperPixelMinSize of 0 just sets no minimum. The split settings have working defaults and
    // may be left out.
    const int64_t maxPixelSize = ReadInteger(*target, kMaxPixelSize, 0);
    const int64_t maxImageNum = ReadInteger(*target, kMaxImageNum, 0);
    const int64_t shrinkRatio = ReadInteger(*target, kShrinkRatio, 0);
    const int64_t paperPixelMinSize = ReadInteger(*target, kPaperPixelMinSize, 0);
    const int64_t memoryThreshold = ReadInteger(*target, kMemoryThreshold, 2147483648LL);
    const int64_t pixelsBelow = ReadInteger(*target, kPixelsBelow, 2000000);
    const int64_t pixelsAbove = ReadInteger(*target, kPixelsAbove, 4000000);
    const int64_t overlap = ReadInteger(*target, kOverlap, 4);
    // A ratio of 100 or more never reduces a side; split settings of no pixel or a negative
    // overlap make no usable tiles.
    if (maxPixelSize < 1 || maxImageNum < 1 || shrinkRatio < 1 || shrinkRatio >= 100 ||
        memoryThreshold < 0 || pixelsBelow < 1 || pixelsAbove < 1 || overlap < 0) {
        return fail("targetSize error", CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
    }
    const auto listHandle = request.GetObjectArrayValue(kImageList);
    if (!listHandle) {
        return fail("no imageList", CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
    }
    // Checked here because ReadInteger would turn a missing or fractional value into 0 without a
    // sign of it.
    const auto paperHandle = request.GetLongValue(kPaperPixelSize);
    if (!paperHandle || !paperHandle->GetValue().is_number_integer()) {
        return fail("no paperPixelSize", CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
    }
    const int64_t paperPixelSize = ReadInteger(request, kPaperPixelSize, 0);

    std::vector<CJsonObject> imageList = listHandle->GetObjectArray();
    std::vector<ShrinkImageRecord> records;
    // The ratio arrives in percent, so 80 becomes 0.8. The check for 1 to 99 above keeps it inside
    // the range ShrinkToThresholds accepts.
    const float ratio = static_cast<float>(shrinkRatio) / 100.0f;
    const int calculated = CalculateShrinkImageSize(
        imageList, maxPixelSize, maxImageNum, paperPixelSize, paperPixelMinSize, ratio, records);
    // An exceeded total budget is no failure: the copies are made as calculated.
    if (calculated != 0 && calculated != CTavoErrorMessage::TAVOSDK_MEMORY_ERROR) {
        return fail("calculate shrink image size error", calculated);
    }

    // Copies and tiles go to the library's own folder, never beside the host's photos.
    std::string folder;
    // An empty list needs no folder and is answered with an empty imageList and a total of 0.
    if (!records.empty()) {
        try {
            folder = Url::GetDirectory(kImageFolder);
        } catch (const CTavoException& e) {
            return fail("shrink image error", e.GetMessageCode());
        }
        CFileUtil::CreateDirectory(folder);
    }

    std::vector<CJsonObject> elements;
    uint64_t totalSize = 0;
    for (const ShrinkImageRecord& r : records) {
        // Asked once per photo, before its copy is written, so a cancel takes effect between
        // photos.
        if (CancelRendering::cancelRenderingCheck()) {
            return fail("Cancelled GetShrinkImages",
                        CTavoErrorMessage::TAVOSDK_RENDERING_CANCELLED);
        }
        CJsonObject element;
        element.SetStringValue(kImageId, r.imageId);
        // These two describe the unreduced case, with tiles cut from the photo itself; the branch
        // below changes both. For the id "a1" the stem ends in "a1", or in "a1_shrink1" once a
        // copy is made.
        std::string usedPath = r.imagePath;
        std::string tileStem = folder + "/" + r.imageId;
        if (r.shrinkImageWidth1 != r.Width || r.shrinkImageHeight1 != r.Height) {
            const bool asIs = r.imageId.rfind(kAsIsPrefix, 0) == 0;
            tileStem = folder + "/" + r.imageId + kShrinkSuffix;
            const std::string copy = tileStem + (asIs ? ".png" : ".bmp");
            CPrintImageBitmap writer;
            const int shrunk =
                asIs ? writer.ShrinkImageSystemToPNG(r.imagePath, copy, r.shrinkImageWidth1,
                                                     r.shrinkImageHeight1)
                     : writer.ShrinkImageSystemToBitmap(r.imagePath, copy, r.shrinkImageWidth1,
                                                        r.shrinkImageHeight1);
            if (shrunk != 0) {
                return fail("shrink image error", shrunk);
            }
            uint64_t width = 0;
            uint64_t height = 0;
            uint64_t fileSize = 0;
            // The reply gives the size read back from the written copy, not the calculated target,
            // and the byte size is known only now.
            const int sized = CPrintImage().GetImageSize(copy, width, height, fileSize);
            if (sized != 0) {
                return fail("get image size error", sized);
            }
            TAVO_LOG(LOG_LEVEL_DEBUG,
                     "ShrinkImage (%llu, %llu) %llu byte --> (%llu, %llu) %llu byte image:%s",
                     static_cast<ull>(r.Width), static_cast<ull>(r.Height),
                     static_cast<ull>(r.fileSize), static_cast<ull>(width),
                     static_cast<ull>(height), static_cast<ull>(fileSize), copy.c_str());
            element.SetStringValue(kUseImagePath, copy);
            element.SetUINTValue(kUseImageWidth, width);
            element.SetUINTValue(kUseImageHeight, height);
            usedPath = copy;
            // Adds up bytes of the files to be used, not pixels; tiles are not counted.
            totalSize += fileSize;
        } else {
            element.SetStringValue(kUseImagePath, r.imagePath);
            element.SetUINTValue(kUseImageWidth, r.Width);
            element.SetUINTValue(kUseImageHeight, r.Height);
            totalSize += r.fileSize;
        }
        std::vector<CJsonObject> tiles;
        // Runs after the shrinking, on the copy if there is one, so tiles are cut only from what
        // is still too large at its reduced size.
        const int split = CPrintImageSplit().GetSplitImage(
            usedPath, tileStem, static_cast<uint64_t>(memoryThreshold), pixelsBelow, pixelsAbove,
            overlap, tiles);
        // Kept apart from other failures only for the log text; the code is passed on either way.
        if (split == CTavoErrorMessage::TAVOSDK_RENDERING_CANCELLED) {
            return fail("Cancelled GetShrinkImages", split);
        }
        if (split != 0) {
            return fail("get split image error", split);
        }
        // The member is left out when there are no tiles, so its presence tells the host that the
        // image was split.
        if (!tiles.empty()) {
            element.SetObjectArrayValue(kSplitImageList, tiles);
        }
        elements.push_back(std::move(element));
    }

    // A total budget that is still exceeded does not show here; the host gets a success reply in
    // that case too.
    CJsonObject reply = SuccessReply();
    reply.SetObjectArrayValue(kImageList, elements);
    // The total is answered as a 32-bit number; a larger sum is answered as its largest value
    // rather than wrapped.
    reply.SetIntValue(kTotalSize, static_cast<int32_t>(std::min<uint64_t>(totalSize, INT32_MAX)));
    return reply.ToJsonString();
}

}  // namespace pelor::sdk::rendering::image
