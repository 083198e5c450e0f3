// The records of images, stamps, frames and saved works.
#include "core/document/CUBODataManager.h"
#include "core/document/DocumentJson.h"

namespace pelor::ubodatamanager {

using document::ObjectAt;
using document::Objectify;
using document::TextAt;
using document::ToText;
using json::CJsonObject;

namespace {

constexpr const char* kSetAfterImport = "SET_AFTER_TAVO_GET_IMAGE_BY";

// The common part of stamp and frame images. It returns the object rather than text so that
// createFrameImage can still add its position before serialising.
CJsonObject StampRecord(const std::string& imageId, int width, int height, const std::string& url) {
    CJsonObject record;
    record.SetStringValue("contentType", "image/png");
    record.SetIntValue("height", height);
    record.SetStringValue("imageId", imageId);
    record.SetStringValue("url", url);
    record.SetIntValue("width", width);
    return record;
}

}  // namespace

// Builds the record from the arguments alone: the image file is not opened, and the content type
// is JPEG whatever the path says.
std::string CUBODataManager::createImage(const std::string& imageId, int width, int height,
                                         const std::string& path, long originalTimeStamp,
                                         long originalFileSize, const std::string& originalUri,
                                         long exifDate, int exifOrientation) {
    // The size is stored twice, here as text and below as numbers: a height of 3000 becomes "3000"
    // in the properties and 3000 in the record. Change both together.
    CJsonObject properties;
    properties.SetStringValue("ORIGINAL_PRINT_IMAGE_HEIGHT", std::to_string(height));
    properties.SetStringValue("ORIGINAL_PRINT_IMAGE_WIDTH", std::to_string(width));
    CJsonObject record;
    record.SetStringValue("contentType", "image/jpeg");
    record.SetLongValue("exifDate", exifDate);
    record.SetIntValue("exifOrientation", exifOrientation);
    record.SetStringValue("filterThumbImageId", "NOT_USED");
    record.SetIntValue("height", height);
    record.SetStringValue("imageId", imageId);
    record.SetLongValue("originalFileSize", originalFileSize);
    record.SetLongValue("originalTimeStamp", originalTimeStamp);
    record.SetStringValue("originalUri", originalUri);
    record.SetStringValue("path", path);
    // This and "url" get the same fixed text, not a value from the arguments.
    record.SetStringValue("printImageId", kSetAfterImport);
    record.SetObjectValue("properties", properties);
    record.SetStringValue("slotId", "SET_AT_FIRST_FILTER");
    record.SetStringValue("url", kSetAfterImport);
    record.SetBoolValue("used", true);
    record.SetIntValue("width", width);
    return ToText(record);
}

std::string CUBODataManager::createStampImage(const std::string& imageId, int width, int height,
                                              const std::string& url) {
    return ToText(StampRecord(imageId, width, height, url));
}

// A stamp record with one more key, so a change to StampRecord changes frame images too.
std::string CUBODataManager::createFrameImage(const std::string& imageId, int width, int height,
                                              const std::string& url, const std::string& position) {
    CJsonObject record = StampRecord(imageId, width, height, url);
    record.SetStringValue("position", position);
    return ToText(record);
}

// The eight images are JSON texts, not identifiers; each is parsed and nested in the record as an
// object.
std::string CUBODataManager::createFrame(const std::string& frameId, const std::string& thumbnail,
                                         const std::string& image1, const std::string& image2,
                                         const std::string& image3, const std::string& image4,
                                         const std::string& image5, const std::string& image6,
                                         const std::string& image7, const std::string& image8) {
    std::vector<CJsonObject> images;
    // Pointers spare copying the eight strings into the list. The list always has eight entries in
    // argument order, so an empty image2 leaves image3 at index 2.
    for (const std::string* text :
         {&image1, &image2, &image3, &image4, &image5, &image6, &image7, &image8}) {
        images.emplace_back(*text);  // empty or malformed: null, stored as {}
    }
    CJsonObject record;
    record.SetStringValue("frameId", frameId);
    record.SetObjectArrayValue("frameImages", images);
    record.SetStringValue("thumbnail", thumbnail);
    return ToText(record);
}

// Builds a short summary and leaves the work itself out of the answer. The clock is not read here:
// the access time is the work's own "updateDatetime", so stamp the work with updateSaveWork first
// if the summary is to show the new time.
std::string CUBODataManager::createSaveWork(const std::string& workJson,
                                            const std::string& thumbnail) {
    CJsonObject work(workJson);
    CJsonObject project = ObjectAt(work, {"workSettings", "commonSettings", "projectSettings"});
    CJsonObject summary;
    // The key changes on the way: the project's "category" is the summary's "categoryId".
    summary.SetStringValue("categoryId", TextAt(project, "category"));
    summary.SetStringValue("displayName", TextAt(project, "displayName"));
    // The one optional key: it is left out when the work lacks it, while the others are written in
    // any case.
    if (work.Exists("importAppType")) {
        summary.SetStringValue("importAppType", TextAt(work, "importAppType"));
    }
    // Stays 0 for a work that has no "updateDatetime" yet.
    long lastAccess = 0;
    if (work.Exists("updateDatetime")) {
        work.GetLongValue(lastAccess, "updateDatetime");
    }
    summary.SetLongValue("lastAccessDatetime", lastAccess);
    summary.SetStringValue("paperSize", TextAt(project, "paperSize"));
    summary.SetStringValue("themeId", TextAt(project, "themeId"));
    summary.SetStringValue("themeName", TextAt(project, "themeName"));
    summary.SetStringValue("thumbnail", thumbnail);
    // The identifier stands at the top level of the work, not in the project settings like the
    // theme and paper values.
    summary.SetStringValue("workId", TextAt(work, "workId"));
    return ToText(summary);
}

// Parses into a temporary and hands it to the overload below, so both forms give the same answer.
std::string CUBODataManager::updateSaveWork(const std::string& workJson) {
    return updateSaveWork(CJsonObject(workJson));
}

// Sets the time in the caller's own object, so that object is changed after the call. Input that
// is no object ends up holding the time alone.
std::string CUBODataManager::updateSaveWork(CJsonObject&& work) {
    Objectify(work);
    // Whole seconds from the manager's clock, which setClock can replace; an earlier time in the
    // work is overwritten.
    work.SetLongValue("updateDatetime", static_cast<long>(Now()));
    return ToText(work);
}

}  // namespace pelor::ubodatamanager
