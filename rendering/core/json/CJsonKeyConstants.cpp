// The member names of the library's requests, replies and files, defined once.
#include "json/CJsonKeyConstants.h"

namespace pelor::sdk::rendering::json {

using K = CJsonKeyConstants;

// These constants are pointers to literals, set without running any code, so they are ready even
// during static initialisation. The list at the end is a std::vector and may be built only at run
// time.
const char* const K::m_Result = "result";
// A failure reply carries code and message beside result, as in {"code":2021,"message":"System
// error","result":"false"}. The fallback literal in the C shell spells all three names by hand, so
// renaming one here means changing it there too.
const char* const K::m_Code = "code";
const char* const K::m_Message = "message";
// Has the same text as m_TavoSDKVersion below, so within one JSON object the two constants name
// the same member.
const char* const K::m_Version = "version";
const char* const K::m_Lang = "lang";
const char* const K::m_IsComplete = "isComplete";
const char* const K::m_IsFinished = "isFinished";
const char* const K::m_TavoSDKVersion = "version";
const char* const K::m_PrinterDeviceList = "printers";

// JSON names are matched by exact case. This group mixes printerId with deviceID and pdrID, and
// starts OSVersion with a capital, so a spelling has to be copied and cannot be derived from a
// pattern.
const char* const K::CKeyOfPrinterDevice::m_PrinterId = "printerId";
const char* const K::CKeyOfPrinterDevice::m_PrinterModelName = "printerModelName";
const char* const K::CKeyOfPrinterDevice::m_PrinterNameOfDriver = "printerNameOfDriver";
const char* const K::CKeyOfPrinterDevice::m_DeviceCategory = "deviceCategory";
const char* const K::CKeyOfPrinterDevice::m_IPAddress = "ipAddress";
const char* const K::CKeyOfPrinterDevice::m_MacAddress = "macAddress";
const char* const K::CKeyOfPrinterDevice::m_ModelName = "modelName";
// The text is printerName, not nickName: search for printerName in JSON and for m_NickName in
// code.
const char* const K::CKeyOfPrinterDevice::m_NickName = "printerName";
const char* const K::CKeyOfPrinterDevice::m_PortName = "portName";
const char* const K::CKeyOfPrinterDevice::m_ConnectType = "connectType";
const char* const K::CKeyOfPrinterDevice::m_DeviceID = "deviceID";
const char* const K::CKeyOfPrinterDevice::m_PrinterStatus = "printerStatus";
const char* const K::CKeyOfPrinterDevice::m_ContentAccessibility = "contentAccessibility";
const char* const K::CKeyOfPrinterDevice::m_ImgSetting = "imgSetting";
const char* const K::CKeyOfPrinterDevice::m_DocSetting = "docSetting";
const char* const K::CKeyOfPrinterDevice::m_InternalInfo = "internalInfo";
const char* const K::CKeyOfPrinterDevice::m_OSVersion = "OSVersion";
const char* const K::CKeyOfPrinterDevice::m_PdrID = "pdrID";
const char* const K::CKeyOfPrinterDevice::m_MinorVersion = "minorVersion";
const char* const K::CKeyOfPrinterDevice::m_MajorVersion = "majorVersion";

// Begins with a capital, unlike the rest of this group, and is left out of resultJsonKeyList_ at
// the end, so code that walks that list does not meet it.
const char* const K::CKeyOfPrinterCapability::m_SupportInfo = "SupportInfo";
// The keys of this group that end in List, together with printableArea and printableArea2, form
// resultJsonKeyList_. A new list key has to be added there as well to be seen by code that walks
// it.
const char* const K::CKeyOfPrinterCapability::m_SizeList = "sizeList";
const char* const K::CKeyOfPrinterCapability::m_MediaList = "mediaList";
const char* const K::CKeyOfPrinterCapability::marginWideRecommendMediaList_ =
    "marginWideRecommendMediaList";
const char* const K::CKeyOfPrinterCapability::m_ColorModeList = "colorModeList";
const char* const K::CKeyOfPrinterCapability::m_DuplexList = "duplexList";
const char* const K::CKeyOfPrinterCapability::m_BorderlessList = "borderlessList";
const char* const K::CKeyOfPrinterCapability::m_PrintQualityList = "printQualityList";
const char* const K::CKeyOfPrinterCapability::m_InputbinidList = "inputbinidList";
const char* const K::CKeyOfPrinterCapability::m_PapergapList = "papergapList";
const char* const K::CKeyOfPrinterCapability::m_LoadmediaList = "loadmediaList";
const char* const K::CKeyOfPrinterCapability::m_MultiTrayTypeList = "multiTrayTypeList";
const char* const K::CKeyOfPrinterCapability::m_MultiTrayObjPosList = "multiTrayObjPosList";
const char* const K::CKeyOfPrinterCapability::m_CustomPapertypeList = "customPapertypeList";
const char* const K::CKeyOfPrinterCapability::m_PrintPurposeList = "printPurposeList";
const char* const K::CKeyOfPrinterCapability::m_PrintcolormodeIntentList =
    "printcolormodeIntentList";
const char* const K::CKeyOfPrinterCapability::m_PaperOrientList = "paperOrientList";
const char* const K::CKeyOfPrinterCapability::m_RollfitList = "rollfitList";
const char* const K::CKeyOfPrinterCapability::m_PaperSaveList = "paperSaveList";
const char* const K::CKeyOfPrinterCapability::m_GrayscaleThroughModeList =
    "grayscaleThroughModeList";
const char* const K::CKeyOfPrinterCapability::m_RotateList = "rotateList";
const char* const K::CKeyOfPrinterCapability::m_FitPageList = "fitPageList";
const char* const K::CKeyOfPrinterCapability::m_RenderingResolutionList = "renderingResolutionList";
// Custom width and custom height are named unevenly: the height carries Recommended and the width
// does not. Stripping List therefore gives the setting papersizeCustomWidth for the width, but the
// same step does not lead to papersizeCustomHeight.
const char* const K::CKeyOfPrinterCapability::papersizeCustomWidthList_ =
    "papersizeCustomWidthList";
const char* const K::CKeyOfPrinterCapability::papersizeCustomHeightRecommendedList_ =
    "papersizeCustomHeightRecommendedList";
const char* const K::CKeyOfPrinterCapability::papersizeCustomMin_ = "min";
const char* const K::CKeyOfPrinterCapability::papersizeCustomMax_ = "max";
// Both area keys are in resultJsonKeyList_, whereas the m_PrintableArea_ names below, from width
// to duplex, are not, so a walk over the list does not reach those by name.
const char* const K::CKeyOfPrinterCapability::m_PrintableArea = "printableArea";
const char* const K::CKeyOfPrinterCapability::m_PrintableArea2 = "printableArea2";
// The text width also belongs to m_ThumbnailWidth, and height to m_ThumbnailHeight. The meaning
// comes from the enclosing object, so pick the constant of the matching group even though another
// would give the same text.
const char* const K::CKeyOfPrinterCapability::m_PrintableArea_width = "width";
const char* const K::CKeyOfPrinterCapability::m_PrintableArea_height = "height";
const char* const K::CKeyOfPrinterCapability::m_PrintableArea_marginTop = "marginTop";
const char* const K::CKeyOfPrinterCapability::m_PrintableArea_marginBottom = "marginBottom";
const char* const K::CKeyOfPrinterCapability::m_PrintableArea_marginLeft = "marginLeft";
const char* const K::CKeyOfPrinterCapability::m_PrintableArea_marginRight = "marginRight";
const char* const K::CKeyOfPrinterCapability::m_PrintableArea_border = "border";
const char* const K::CKeyOfPrinterCapability::m_PrintableArea_borderless = "borderless";
const char* const K::CKeyOfPrinterCapability::m_PrintableArea_duplex = "duplex";

// This group is spelled in lower case throughout, while the printer settings use names such as
// colorMode and printQuality. The two sets are not interchangeable: looking up printcolormode does
// not find a member called colorMode.
const char* const K::CKeyOfAvailableSettingsList::m_Printcolormode = "printcolormode";
const char* const K::CKeyOfAvailableSettingsList::m_Duplexprint = "duplexprint";
const char* const K::CKeyOfAvailableSettingsList::m_Borderlessprint = "borderlessprint";
const char* const K::CKeyOfAvailableSettingsList::m_Printquality = "printquality";
// The one key with the same text in this group and in the printer settings.
const char* const K::CKeyOfAvailableSettingsList::m_Inputbinid = "inputbinid";
const char* const K::CKeyOfAvailableSettingsList::m_Attribute = "attribute";
// Each of these five names is the word available plus a name from above: printcolormode gives
// availableprintcolormode. The names attribute, papersize and papertype have no such partner.
const char* const K::CKeyOfAvailableSettingsList::m_Availableprintcolormode =
    "availableprintcolormode";
const char* const K::CKeyOfAvailableSettingsList::m_Availableduplexprint = "availableduplexprint";
const char* const K::CKeyOfAvailableSettingsList::m_Availableborderlessprint =
    "availableborderlessprint";
const char* const K::CKeyOfAvailableSettingsList::m_Availableprintquality = "availableprintquality";
const char* const K::CKeyOfAvailableSettingsList::m_Availableinputbinid = "availableinputbinid";
const char* const K::CKeyOfAvailableSettingsList::m_Papersize = "papersize";
const char* const K::CKeyOfAvailableSettingsList::m_Papertype = "papertype";

// Adding List to a setting gives its capability key, as size gives sizeList and colorMode gives
// colorModeList. The exceptions are copies, which has no list, and papersizeCustomHeight, whose
// list is papersizeCustomHeightRecommendedList. The compiler does not check this pairing, so a
// rename has to be made on both sides.
const char* const K::CKeyOfPrinterSettings::m_Size = "size";
const char* const K::CKeyOfPrinterSettings::m_Media = "media";
const char* const K::CKeyOfPrinterSettings::m_ColorMode = "colorMode";
const char* const K::CKeyOfPrinterSettings::m_Duplex = "duplex";
const char* const K::CKeyOfPrinterSettings::m_Borderless = "borderless";
const char* const K::CKeyOfPrinterSettings::m_PrintQuality = "printQuality";
const char* const K::CKeyOfPrinterSettings::m_Inputbinid = "inputbinid";
const char* const K::CKeyOfPrinterSettings::m_Papergap = "papergap";
const char* const K::CKeyOfPrinterSettings::m_Loadmedia = "loadmedia";
const char* const K::CKeyOfPrinterSettings::m_MultiTrayType = "multiTrayType";
const char* const K::CKeyOfPrinterSettings::m_MultiTrayObjPos = "multiTrayObjPos";
const char* const K::CKeyOfPrinterSettings::m_Copies = "copies";
const char* const K::CKeyOfPrinterSettings::m_CustomPapertype = "customPapertype";
const char* const K::CKeyOfPrinterSettings::m_PrintPurpose = "printPurpose";
const char* const K::CKeyOfPrinterSettings::m_PrintcolormodeIntent = "printcolormodeIntent";
const char* const K::CKeyOfPrinterSettings::m_PaperOrient = "paperOrient";
const char* const K::CKeyOfPrinterSettings::m_Rollfit = "rollfit";
const char* const K::CKeyOfPrinterSettings::m_PaperSave = "paperSave";
const char* const K::CKeyOfPrinterSettings::m_GrayscaleThroughMode = "grayscaleThroughMode";
const char* const K::CKeyOfPrinterSettings::m_Rotate = "rotate";
const char* const K::CKeyOfPrinterSettings::m_FitPage = "fitPage";
const char* const K::CKeyOfPrinterSettings::m_RenderingResolution = "renderingResolution";
const char* const K::CKeyOfPrinterSettings::m_PapersizeCustomWidth = "papersizeCustomWidth";
const char* const K::CKeyOfPrinterSettings::m_PapersizeCustomHeight = "papersizeCustomHeight";

// These two use lower case with underscores, unlike the camel-case keys of the other groups.
// Changing such a text also cuts off data stored earlier, because a lookup under the new name does
// not find a value saved under the old one.
const char* const K::CKeyOfPrinterManagerFile::m_PrinterManagerMaxID = "printer_manager_max_id";
const char* const K::CKeyOfPrinterManagerFile::m_PrinterManagerSelectedID =
    "printer_manager_selected_id";
const char* const K::CKeyOfPrinterManagerFile::m_RegisteredPrinterNumber = "number";

const char* const K::CKeyOfJob::m_JobId = "jobId";
const char* const K::CKeyOfJob::m_PrintImage = "printImage";
const char* const K::CKeyOfJob::m_JobName = "jobName";
const char* const K::CKeyOfJob::m_UserNamed = "userName";
const char* const K::CKeyOfJob::m_ComputerName = "computerName";
const char* const K::CKeyOfJob::m_JobDescription = "jobDescription";
const char* const K::CKeyOfJob::m_JKey = "jkey";
const char* const K::CKeyOfJob::m_ImpressionNum = "impressionNum";
const char* const K::CKeyOfJob::startJob_ = "startJob";
const char* const K::CKeyOfJob::endJob_ = "endJob";
const char* const K::CKeyOfJob::m_TotalPage = "totalPage";
// The text is printingPage although the constant speaks of a printed page, so look for
// printingPage when following the value through JSON.
const char* const K::CKeyOfJob::m_PrintedPage = "printingPage";
const char* const K::CKeyOfJob::m_JobStatusId = "jobStatusId";
const char* const K::CKeyOfJob::m_JobStatus = "jobStatus";
const char* const K::CKeyOfJob::m_PrinterStatusId = "printerStatusId";
const char* const K::CKeyOfJob::m_PrinterStatus = "printerStatus";
const char* const K::CKeyOfJob::m_SupportCode = "supportCode";
const char* const K::CKeyOfJob::m_JobProgress = "jobProgress";

const char* const K::CKeyOfPrinterImage::m_Id = "id";
const char* const K::CKeyOfPrinterImage::m_Original = "original";
// m_Width and m_Height stand for paperWidth and paperHeight; the plain width and height belong to
// the m_Thumbnail constants below. Using m_Width where width is meant compiles but reads or writes
// another member.
const char* const K::CKeyOfPrinterImage::m_Width = "paperWidth";
const char* const K::CKeyOfPrinterImage::m_Height = "paperHeight";
const char* const K::CKeyOfPrinterImage::m_Url = "url";
const char* const K::CKeyOfPrinterImage::m_ScaleType = "scaleType";
const char* const K::CKeyOfPrinterImage::m_Path = "path";
const char* const K::CKeyOfPrinterImage::m_ThumbnailWidth = "width";
const char* const K::CKeyOfPrinterImage::m_ThumbnailHeight = "height";
const char* const K::CKeyOfPrinterImage::m_ThumbnailData = "thumbnailData";
const char* const K::CKeyOfPrinterImage::m_ImageData = "imageData";
const char* const K::CKeyOfPrinterImage::m_imageSizeUpperLimit = "imageSizeUpperLimit";
const char* const K::CKeyOfPrinterImage::m_resizeMethod = "resizeMethod";
const char* const K::CKeyOfPrinterImage::m_shortSize = "shortSize";
const char* const K::CKeyOfPrinterImage::m_exifData = "exifData";

const char* const K::CKeyOfSVG::m_name = "name";
const char* const K::CKeyOfSVG::m_content = "content";
const char* const K::CKeyOfSVG::m_metaData = "metaData";
const char* const K::CKeyOfSVG::m_imageIdList = "imageIdList";
const char* const K::CKeyOfSVG::m_offset = "offset";
const char* const K::CKeyOfSVG::m_count = "count";
const char* const K::CKeyOfSVG::m_totalCount = "totalCount";
const char* const K::CKeyOfSVG::m_items = "items";
// Has the same text as m_name at the top of this group. The two can appear in one document only in
// different objects; within a single object they would be the same member.
const char* const K::CKeyOfSVG::m_items_name = "name";
const char* const K::CKeyOfSVG::m_items_thumbnailPath = "thumbnailPath";

// The one key here written with hyphens. It does not work as a plain identifier, for example after
// a dot in JavaScript, and has to be quoted in such places.
const char* const K::CKeyOfImageProcessing::m_Identifier = "print-image-id";
const char* const K::CKeyOfImageProcessing::m_ProcessType = "processType";
const char* const K::CKeyOfImageProcessing::m_Data = "data";
const char* const K::CKeyOfImageProcessing::m_AutoRedEyeFlag = "autoRedEyeFlag";
const char* const K::CKeyOfImageProcessing::m_ExpWBFlag = "expWBFlag";
const char* const K::CKeyOfImageProcessing::m_CRFlag = "crFlag";
const char* const K::CKeyOfImageProcessing::m_SceneManualSetting = "sceneManualSetting";
const char* const K::CKeyOfImageProcessing::m_Level = "level";
const char* const K::CKeyOfImageProcessing::m_FilterNo = "filterNo";
// These three begin with a capital I, while the flags above start in lower case, so isBackOK would
// not match.
const char* const K::CKeyOfImageProcessing::m_IsBackOK = "IsBackOK";
const char* const K::CKeyOfImageProcessing::m_IsForwardOK = "IsForwardOK";
const char* const K::CKeyOfImageProcessing::m_IsFuncOn = "IsFuncOn";

// The group's own name is in lower case, while the names below it use the Exif standard's
// capitalised tag names, such as Orientation and YCbCrCoefficients. Keeping that spelling lets a
// key be looked up in the standard.
const char* const K::CKeyOfExif_Image::m_Image = "image";
const char* const K::CKeyOfExif_Image::m_Orientation = "Orientation";
const char* const K::CKeyOfExif_Image::m_WhitePoint = "WhitePoint";
const char* const K::CKeyOfExif_Image::m_PrimaryChromaticities = "PrimaryChromaticities";
const char* const K::CKeyOfExif_Image::m_YCbCrCoefficients = "YCbCrCoefficients";

const char* const K::CKeyOfExif_Thumbnail::m_Thumbnail = "thumbnail";

const char* const K::CKeyOfExif_Exif::m_Exif = "exif";
const char* const K::CKeyOfExif_Exif::m_ExifVersion = "ExifVersion";
const char* const K::CKeyOfExif_Exif::m_DateTimeOriginal = "DateTimeOriginal";
const char* const K::CKeyOfExif_Exif::m_ExposureTime = "ExposureTime";
const char* const K::CKeyOfExif_Exif::m_Flash = "Flash";
const char* const K::CKeyOfExif_Exif::m_ExposureMode = "ExposureMode";
const char* const K::CKeyOfExif_Exif::m_WhiteBalance = "WhiteBalance";
const char* const K::CKeyOfExif_Exif::m_SceneCaptureType = "SceneCaptureType";
const char* const K::CKeyOfExif_Exif::m_CustomRendered = "CustomRendered";
// Shorter than the standard's tag name, which is ISOSpeedRatings in older Exif versions and
// PhotographicSensitivity in later ones, so a search for those names does not lead here.
const char* const K::CKeyOfExif_Exif::m_ISO = "ISO";
const char* const K::CKeyOfExif_Exif::m_FileSource = "FileSource";
const char* const K::CKeyOfExif_Exif::m_ColorSpace = "ColorSpace";
const char* const K::CKeyOfExif_Exif::m_Gamma = "Gamma";
// Lower case, unlike the tag names above, and the same text as m_Data of the image processing
// group.
const char* const K::CKeyOfExif_Exif::m_Data = "data";

// Like the thumbnail and makernote groups, this one defines just its own name and no tags.
const char* const K::CKeyOfExif_Interoperability::m_Interoperability = "interoperability";

// The list defined next stores pointers to the literals, not copies of the texts. Compare its
// entries as text, with strcmp or std::string, since == between two const char* compares addresses
// and equal texts may lie at different ones.
const char* const K::CKeyOfExif_Makernote::m_Makernote = "makernote";

// Defined after the constants it reads, so it is built from their final values.
const std::vector<const char*> K::CKeyOfPrinterCapability::resultJsonKeyList_ = {
    K::CKeyOfPrinterCapability::m_SizeList,
    K::CKeyOfPrinterCapability::m_MediaList,
    K::CKeyOfPrinterCapability::m_ColorModeList,
    K::CKeyOfPrinterCapability::m_DuplexList,
    K::CKeyOfPrinterCapability::m_BorderlessList,
    K::CKeyOfPrinterCapability::m_PrintQualityList,
    K::CKeyOfPrinterCapability::m_InputbinidList,
    K::CKeyOfPrinterCapability::m_PapergapList,
    K::CKeyOfPrinterCapability::m_LoadmediaList,
    K::CKeyOfPrinterCapability::m_MultiTrayTypeList,
    K::CKeyOfPrinterCapability::m_MultiTrayObjPosList,
    K::CKeyOfPrinterCapability::m_PrintableArea,
    K::CKeyOfPrinterCapability::m_PrintableArea2,
    K::CKeyOfPrinterCapability::m_CustomPapertypeList,
    K::CKeyOfPrinterCapability::m_PrintPurposeList,
    K::CKeyOfPrinterCapability::m_PrintcolormodeIntentList,
    K::CKeyOfPrinterCapability::m_PaperOrientList,
    K::CKeyOfPrinterCapability::m_RollfitList,
    K::CKeyOfPrinterCapability::m_PaperSaveList,
    K::CKeyOfPrinterCapability::m_GrayscaleThroughModeList,
    K::CKeyOfPrinterCapability::m_RotateList,
    K::CKeyOfPrinterCapability::m_FitPageList,
    K::CKeyOfPrinterCapability::m_RenderingResolutionList,
    K::CKeyOfPrinterCapability::papersizeCustomWidthList_,
    K::CKeyOfPrinterCapability::papersizeCustomHeightRecommendedList_,
    K::CKeyOfPrinterCapability::marginWideRecommendMediaList_,
};

}  // namespace pelor::sdk::rendering::json
