// The import of one photo: the free-space check, the photo id, the working copy under the pixel
// budget, the registration with the correction front, and the thumbnail with its data URL.
#include <strings.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/CConfig.h"
#include "image/CPrintImage.h"
#include "image/CSystemImage.h"
#include "imageprocessing/CIBWrapper.h"
#include "json/CJsonObject.h"
#include "util/CAtomicFile.h"
#include "util/CFileUtil.h"
#include "util/CLogger.h"
#include "util/CTavoException.h"
#include "util/Url.h"
#include "util/Util.h"

namespace pelor::sdk::rendering::image {

using util::CFileUtil;
using util::CTavoErrorMessage;
using util::Url;

namespace {

// The preview and thumbnail encoder settings when the configuration gives none: quality 90 and
// 4:2:0 chroma sampling.
constexpr int kDefaultJpegQuality = 90;
constexpr int kDefaultJpegSubSampling = 3;

// Judged by the name alone, ignoring case; the content is not looked at. "a.PNG" counts as PNG, a
// path without a dot does not.
bool IsPngPath(const std::string& path) {
    const auto dot = path.rfind('.');
    return dot != std::string::npos && strcasecmp(path.c_str() + dot, ".png") == 0;
}

}  // namespace

// Answers 0 when the query fails, so CreateImage then reports a full disk if any limit above 0 is
// configured.
uint64_t CPrintImage::GetDiskFreeSpase(const std::string& path) {
    struct statvfs stats {};
    uint64_t freeSpace = 0;
    if (statvfs(path.c_str(), &stats) != 0) {
        TAVO_LOG(LOG_LEVEL_ERROR, "GetDiskFreeSpase ERROR(statvfs(%s) : %s)\n", path.c_str(),
                 std::strerror(errno));
    } else {
        // f_bavail counts the blocks open to ordinary processes, without those reserved for the
        // superuser, in units of f_frsize: 1000 blocks of 4096 bytes are 4096000 bytes. The cast
        // comes first so that the product is formed in 64 bits.
        freeSpace = static_cast<uint64_t>(stats.f_bavail) * stats.f_frsize;
    }
    TAVO_LOG(LOG_LEVEL_INFO, "diskFreeSpaseSize = %llu Byte",
             static_cast<unsigned long long>(freeSpace));
    return freeSpace;
}

// For a photo that is not a PNG, width and height answer the size of the working copy, and dataUrl
// holds the thumbnail. The steps depend on each other: the id names the files, the working rows
// must exist before registration and thumbnail, and the commit comes last.
int CPrintImage::CreateImage(const std::string& photoPath, const std::string& imageFolder,
                             const std::string& thumbnailFolder, const std::string& budgetText,
                             int64_t shortSize, std::string& dataUrl, uint64_t& width,
                             uint64_t& height, json::CJsonObject* exif) {
    const std::string base = Url::GetBasePath();
    const uint64_t freeSpace = GetDiskFreeSpase(base);
    // A limit of 0 switches the check off, since no free space is below it, not even the 0 of a
    // failed query.
    unsigned long long limit = 0;
    CConfig::GetInstance().GetCreateImageValue("diskFullLimit", limit);
    if (limit > freeSpace) {
        TAVO_LOG(LOG_LEVEL_ERROR, "DISK FULL ERROR( %llu > %llu )", limit,
                 static_cast<unsigned long long>(freeSpace));
        return CTavoErrorMessage::TAVOSDK_DISK_FULL_ERROR;
    }
    m_Id = Util::CreateUUID();
    // The files written from here on belong to this import until it answers.
    const imageprocessing::CIBWrapper::ImportInProgress inProgress(m_Id);
    for (const std::string* folder : {&imageFolder, &thumbnailFolder}) {
        const std::string path = Url::GetDirectory(*folder);
        if (CFileUtil::CreateDirectory(path) == -1) {
            TAVO_LOG(LOG_LEVEL_ERROR, "CreateDirectory(%s) error", path.c_str());
            return CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR;
        }
    }
    if (!CFileUtil::Exists(photoPath)) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateImage : Not Exists(%s)", photoPath.c_str());
        return CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR;
    }
    // PNG photos leave here: they get no Exif test, no raw working file and no registration with
    // the correction front.
    if (IsPngPath(photoPath)) {
        const int result = createImageToPNG(photoPath, imageFolder, thumbnailFolder, budgetText,
                                            shortSize, dataUrl, width, height);
        if (result == 0) TAVO_LOG(LOG_LEVEL_INFO, "CreateImage id=%s", m_Id.c_str());
        return result;
    }

    // Must run before setImageToIB receives exif: when the test succeeds it also sets ColorSpace
    // in that object. A null exif counts as not Adobe RGB and does not stop the import.
    const bool adobeRGB = isExifAdobeRGB(exif);
    if (adobeRGB) TAVO_LOG(LOG_LEVEL_INFO, "CreateImage %s isExifAdobeRGB", photoPath.c_str());
    uint64_t photoWidth = 0;
    uint64_t photoHeight = 0;
    uint64_t fileSize = 0;
    if (int result = GetImageSize(photoPath, photoWidth, photoHeight, fileSize)) return result;
    const std::string rawPath = Url::GetFilePath(imageFolder, m_Id, "_orig.tmp");
    int64_t budget = 0;
    // An unreadable budget text fails the import; it does not fall back to the default budget.
    if (!GetPixelBudget(budgetText, photoWidth, photoHeight, budget)) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateImage : imageSizeUpperLimit error");
        return CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR;
    }
    int subSampling = kDefaultJpegSubSampling;
    int quality = kDefaultJpegQuality;
    CConfig::GetInstance().GetCreateImageValue("jpegSubSampling", subSampling);
    CConfig::GetInstance().GetCreateImageValue("jpegQuality", quality);
    uint64_t workingWidth = 0;
    uint64_t workingHeight = 0;
    if (int result = GetWorkingSize(photoWidth, photoHeight, budget, workingWidth, workingHeight))
        return result;
    // The working file's flush to the disk, most of an import's wait, runs while the photo is
    // registered and the thumbnail is made from the working rows under their temporary name;
    // the working file takes its own name only once the flush has succeeded. An import that
    // fails after the registration takes it back and leaves no file: nobody knows the id
    // before the import answers.
    std::unique_ptr<util::CAtomicFile> raw;
    // On success raw holds the working file, written but not yet committed. It has to live until
    // the Commit below, because the thumbnail is read from its temporary path.
    if (int result =
            ShrinkImageToRaw(photoPath, rawPath, workingWidth, workingHeight, adobeRGB, &raw))
        return result;
    width = workingWidth;
    height = workingHeight;

    imageprocessing::CIBWrapper wrapper;
    // Registered under rawPath, the final name, although the file carries it only after Commit.
    // From here on a failing step has to call unsetImageFromIB before it returns.
    if (int result = wrapper.setImageToIB(
            m_Id, width, height, rawPath, Url::GetFilePath(imageFolder, m_Id, m_BmpExtension),
            Url::GetFilePath(imageFolder, m_Id, m_JpegExtension), static_cast<uint64_t>(shortSize),
            exif, static_cast<uint32_t>(subSampling), static_cast<uint32_t>(quality)))
        return result;
    uint64_t thumbWidth = 0;
    uint64_t thumbHeight = 0;
    // Derived from the working size, not from the photo's, because the thumbnail is made from the
    // working rows.
    GetThumbnailSize(width, height, shortSize, thumbWidth, thumbHeight);
    const std::string thumbnailPath = Url::GetFilePath(thumbnailFolder, m_Id, m_JpegExtension);
    if (int result = CreateThumbnailFileFromRaw(raw->TemporaryPath(), width, height, thumbnailPath,
                                                thumbWidth, thumbHeight, subSampling, quality)) {
        wrapper.unsetImageFromIB(m_Id);
        return result;
    }
    if (!raw->Commit()) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateImage : in_shrinkImagePath error(%s)", rawPath.c_str());
        // The thumbnail already exists at this point, so both it and the registration are taken
        // back.
        wrapper.unsetImageFromIB(m_Id);
        ::unlink(thumbnailPath.c_str());
        return CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR;
    }

    TAVO_LOG(LOG_LEVEL_INFO, "CreateImage thumbnail width=%d height=%d path=%s",
             static_cast<int>(thumbWidth), static_cast<int>(thumbHeight), thumbnailPath.c_str());
    // A data URL that cannot be made does not fail the import: the files are in place and the
    // answer is still 0. Just the closing log line is left out.
    if (ConvertToBase64Data(thumbnailPath, dataUrl))
        TAVO_LOG(LOG_LEVEL_INFO, "CreateImage id=%s", m_Id.c_str());
    return 0;
}

// Makes two PNG files through the platform: the working copy under the pixel budget, then the
// thumbnail from that copy. Unlike the other branch, width and height answer the thumbnail's size,
// and they are set only on success.
int CPrintImage::createImageToPNG(const std::string& photoPath, const std::string& imageFolder,
                                  const std::string& thumbnailFolder, const std::string& budgetText,
                                  int64_t shortSize, std::string& dataUrl, uint64_t& width,
                                  uint64_t& height) {
    // The prefix goes into the member itself, so both file names below and the log line in
    // CreateImage carry it.
    m_Id = "asis_" + m_Id;
    uint64_t photoWidth = 0;
    uint64_t photoHeight = 0;
    {
        CSystemImage photo;
        if (int result = photo.GetImageSize(photoPath, photoWidth, photoHeight)) return result;
    }
    int64_t budget = 0;
    if (!GetPixelBudget(budgetText, photoWidth, photoHeight, budget)) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateImage : imageSizeUpperLimit error");
        return CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR;
    }
    uint64_t workingWidth = 0;
    uint64_t workingHeight = 0;
    // The limits on the sides hold for PNG as well, so a photo with a side below 32 pixels is
    // refused here too.
    if (int result = GetWorkingSize(photoWidth, photoHeight, budget, workingWidth, workingHeight))
        return result;
    const std::string workingPath = Url::GetFilePath(imageFolder, m_Id, m_PngExtension);
    if (CSystemImage().resizeToPNG(photoPath, workingPath, workingWidth, workingHeight) != 0)
        return CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR;
    uint64_t thumbWidth = 0;
    uint64_t thumbHeight = 0;
    // Worked out from the photo's own sides, so the rounding of the working size does not enter:
    // 3000 x 2000 with a shortSize of 200 gives 300 x 200.
    GetThumbnailSize(photoWidth, photoHeight, shortSize, thumbWidth, thumbHeight);
    const std::string thumbnailPath = Url::GetFilePath(thumbnailFolder, m_Id, m_PngExtension);
    // Reads the file written just above, so the working copy has to be complete first.
    if (CSystemImage().resizeToPNG(workingPath, thumbnailPath, thumbWidth, thumbHeight) != 0)
        return CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR;
    // The reply carries the thumbnail's size even when its data URL cannot be made.
    ConvertToBase64Data(thumbnailPath, dataUrl);
    width = thumbWidth;
    height = thumbHeight;
    return 0;
}

}  // namespace pelor::sdk::rendering::image
