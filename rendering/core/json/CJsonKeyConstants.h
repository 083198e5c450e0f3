// The member names of the library's requests, replies and files, spelled once.
#pragma once

#include <vector>

namespace pelor::sdk::rendering::json {

// The member names of the library's requests, replies and files, spelled once. Exported as data.
class __attribute__((visibility("default"))) CJsonKeyConstants {
public:
    // No object of the outer class can be made; its names are read through the class scope. The
    // nested groups have no deleted constructor, but they hold static members alone, so an
    // instance of one would carry no data.
    CJsonKeyConstants() = delete;

    // Both the pointer and its characters are const, so a name cannot be repointed or edited at
    // run time. These are declarations without values: a constant added here needs one matching
    // definition in a single source file, or code that uses it fails to link. Since the text is
    // not in the header, it cannot serve in a constant expression.
    static const char* const m_Result;
    // The fallback reply in CJsonObject.cpp spells its member names as literal text and does not
    // use these constants, so a changed reply name has to be changed there too.
    static const char* const m_Code;
    static const char* const m_Message;
    static const char* const m_Version;
    static const char* const m_Lang;
    static const char* const m_IsComplete;
    static const char* const m_IsFinished;
    static const char* const m_TavoSDKVersion;
    static const char* const m_PrinterDeviceList;

    // The visibility attribute keeps the static members exported when the library is built with
    // hidden symbols by default. Keep it on a new group whose names are used from outside the
    // library.
    class __attribute__((visibility("default"))) CKeyOfPrinterDevice {
    public:
        static const char* const m_PrinterId;
        static const char* const m_PrinterModelName;
        static const char* const m_PrinterNameOfDriver;
        static const char* const m_DeviceCategory;
        static const char* const m_IPAddress;
        static const char* const m_MacAddress;
        static const char* const m_ModelName;
        static const char* const m_NickName;
        static const char* const m_PortName;
        static const char* const m_ConnectType;
        static const char* const m_DeviceID;
        // CKeyOfJob declares a constant with this same name. The two are separate symbols with
        // separately set texts, so qualify the name with the group of the record at hand.
        static const char* const m_PrinterStatus;
        static const char* const m_ContentAccessibility;
        static const char* const m_ImgSetting;
        static const char* const m_DocSetting;
        static const char* const m_InternalInfo;
        static const char* const m_OSVersion;
        static const char* const m_PdrID;
        static const char* const m_MinorVersion;
        static const char* const m_MajorVersion;
    };

    // A list name added to this group does not enter resultJsonKeyList_ by itself; the vector is
    // filled separately, and its order is the order of the answer. It holds pointers, not copies
    // of the texts. Being a vector, it is built during static initialisation, so the initialiser
    // of a global in another source file must not rely on it being filled.
    class __attribute__((visibility("default"))) CKeyOfPrinterCapability {
    public:
        static const char* const m_SupportInfo;
        static const char* const m_SizeList;
        static const char* const m_MediaList;
        // The C++ spellings are mixed here, some with a leading m_ and some with a trailing
        // underscore. Neither form tells how the JSON name is written; the text in the definition
        // alone decides that.
        static const char* const marginWideRecommendMediaList_;
        static const char* const m_ColorModeList;
        static const char* const m_DuplexList;
        static const char* const m_BorderlessList;
        static const char* const m_PrintQualityList;
        static const char* const m_InputbinidList;
        static const char* const m_PapergapList;
        static const char* const m_LoadmediaList;
        static const char* const m_MultiTrayTypeList;
        static const char* const m_MultiTrayObjPosList;
        static const char* const m_CustomPapertypeList;
        static const char* const m_PrintPurposeList;
        static const char* const m_PrintcolormodeIntentList;
        static const char* const m_PaperOrientList;
        static const char* const m_RollfitList;
        static const char* const m_PaperSaveList;
        static const char* const m_GrayscaleThroughModeList;
        static const char* const m_RotateList;
        static const char* const m_FitPageList;
        static const char* const m_RenderingResolutionList;
        static const char* const papersizeCustomWidthList_;
        static const char* const papersizeCustomHeightRecommendedList_;
        static const char* const papersizeCustomMin_;
        static const char* const papersizeCustomMax_;
        // A shared prefix does not make these constants a path. CJsonObject's getters look up one
        // member name at a time, so to read a nested record, take the outer member with
        // GetObjectValue, turn its handle into a child with GetObject, and ask that child for the
        // inner name.
        static const char* const m_PrintableArea;
        static const char* const m_PrintableArea2;
        static const char* const m_PrintableArea_width;
        static const char* const m_PrintableArea_height;
        static const char* const m_PrintableArea_marginTop;
        static const char* const m_PrintableArea_marginBottom;
        static const char* const m_PrintableArea_marginLeft;
        static const char* const m_PrintableArea_marginRight;
        static const char* const m_PrintableArea_border;
        static const char* const m_PrintableArea_borderless;
        static const char* const m_PrintableArea_duplex;
        // The list members of a capability record, in the order they are answered.
        static const std::vector<const char*> resultJsonKeyList_;
    };

    // Five of the names come in pairs, one plain and one starting with Available. They differ in
    // that prefix alone and share one type, so a mix-up compiles and shows up at run time as a
    // wrong or absent member.
    class __attribute__((visibility("default"))) CKeyOfAvailableSettingsList {
    public:
        static const char* const m_Printcolormode;
        static const char* const m_Duplexprint;
        static const char* const m_Borderlessprint;
        static const char* const m_Printquality;
        static const char* const m_Inputbinid;
        static const char* const m_Attribute;
        static const char* const m_Availableprintcolormode;
        static const char* const m_Availableduplexprint;
        static const char* const m_Availableborderlessprint;
        static const char* const m_Availableprintquality;
        static const char* const m_Availableinputbinid;
        static const char* const m_Papersize;
        static const char* const m_Papertype;
    };

    // A constant carries a name and no JSON type. The caller has to choose the getter or setter
    // that fits the member; a getter that does not fit logs an error and answers a null handle.
    class __attribute__((visibility("default"))) CKeyOfPrinterSettings {
    public:
        static const char* const m_Size;
        static const char* const m_Media;
        static const char* const m_ColorMode;
        static const char* const m_Duplex;
        static const char* const m_Borderless;
        static const char* const m_PrintQuality;
        // CKeyOfAvailableSettingsList has a constant of the same name, so the group must be
        // spelled out. A change to one text leaves the other as it was.
        static const char* const m_Inputbinid;
        static const char* const m_Papergap;
        static const char* const m_Loadmedia;
        static const char* const m_MultiTrayType;
        static const char* const m_MultiTrayObjPos;
        static const char* const m_Copies;
        static const char* const m_CustomPapertype;
        static const char* const m_PrintPurpose;
        static const char* const m_PrintcolormodeIntent;
        static const char* const m_PaperOrient;
        static const char* const m_Rollfit;
        static const char* const m_PaperSave;
        static const char* const m_GrayscaleThroughMode;
        static const char* const m_Rotate;
        static const char* const m_FitPage;
        static const char* const m_RenderingResolution;
        static const char* const m_PapersizeCustomWidth;
        static const char* const m_PapersizeCustomHeight;
    };

    // For names kept in a file, a changed text affects data already saved: a member stored under
    // the old name is then treated as absent, so Exists answers false and the getters answer a
    // null handle.
    class __attribute__((visibility("default"))) CKeyOfPrinterManagerFile {
    public:
        static const char* const m_PrinterManagerMaxID;
        static const char* const m_PrinterManagerSelectedID;
        static const char* const m_RegisteredPrinterNumber;
    };

    // The lookup in CJsonObject::Exists compares names exactly, including upper and lower case. A
    // text here must therefore match the other side of the exchange byte for byte, or the member
    // counts as missing.
    class __attribute__((visibility("default"))) CKeyOfJob {
    public:
        static const char* const m_JobId;
        static const char* const m_PrintImage;
        static const char* const m_JobName;
        static const char* const m_UserNamed;
        static const char* const m_ComputerName;
        static const char* const m_JobDescription;
        static const char* const m_JKey;
        static const char* const m_ImpressionNum;
        static const char* const startJob_;
        static const char* const endJob_;
        static const char* const m_TotalPage;
        static const char* const m_PrintedPage;
        static const char* const m_JobStatusId;
        static const char* const m_JobStatus;
        static const char* const m_PrinterStatusId;
        static const char* const m_PrinterStatus;
        static const char* const m_SupportCode;
        static const char* const m_JobProgress;
    };

    // The getters and setters take the key as a std::string, so passing one of these pointers
    // builds a temporary string for the call. The pointer must not be null at that moment.
    class __attribute__((visibility("default"))) CKeyOfPrinterImage {
    public:
        static const char* const m_Id;
        static const char* const m_Original;
        static const char* const m_Width;
        static const char* const m_Height;
        static const char* const m_Url;
        static const char* const m_ScaleType;
        static const char* const m_Path;
        static const char* const m_ThumbnailWidth;
        static const char* const m_ThumbnailHeight;
        static const char* const m_ThumbnailData;
        static const char* const m_ImageData;
        static const char* const m_imageSizeUpperLimit;
        static const char* const m_resizeMethod;
        static const char* const m_shortSize;
        static const char* const m_exifData;
    };

    // The underscore in a name such as m_items_name is part of the C++ identifier and separates
    // nothing. The write-through of CJsonObject joins keys with "/" into a JSON pointer, so a text
    // used as a setter key should hold neither "/" nor "~", which have a meaning of their own
    // there.
    class __attribute__((visibility("default"))) CKeyOfSVG {
    public:
        static const char* const m_name;
        static const char* const m_content;
        static const char* const m_metaData;
        static const char* const m_imageIdList;
        static const char* const m_offset;
        static const char* const m_count;
        static const char* const m_totalCount;
        static const char* const m_items;
        static const char* const m_items_name;
        static const char* const m_items_thumbnailPath;
    };

    // Compare a name read from JSON with these constants by content, for example through
    // std::string. Using == on two char pointers compares addresses, which can differ for equal
    // texts.
    class __attribute__((visibility("default"))) CKeyOfImageProcessing {
    public:
        static const char* const m_Identifier;
        static const char* const m_ProcessType;
        // CKeyOfExif_Exif also has an m_Data, set independently of this one.
        static const char* const m_Data;
        static const char* const m_AutoRedEyeFlag;
        static const char* const m_ExpWBFlag;
        static const char* const m_CRFlag;
        static const char* const m_SceneManualSetting;
        static const char* const m_Level;
        static const char* const m_FilterNo;
        static const char* const m_IsBackOK;
        static const char* const m_IsForwardOK;
        static const char* const m_IsFuncOn;
    };

    // The groups starting with CKeyOfExif_ share one pattern: each has a constant that repeats the
    // last part of its group's name, here m_Image, beside the further names of that group, if it
    // has some.
    class __attribute__((visibility("default"))) CKeyOfExif_Image {
    public:
        static const char* const m_Image;
        static const char* const m_Orientation;
        static const char* const m_WhitePoint;
        static const char* const m_PrimaryChromaticities;
        static const char* const m_YCbCrCoefficients;
    };

    class __attribute__((visibility("default"))) CKeyOfExif_Thumbnail {
    public:
        static const char* const m_Thumbnail;
    };

    // The last part of the name repeats Exif because the group follows the same pattern as its
    // neighbours; m_Exif is the constant that matches it.
    class __attribute__((visibility("default"))) CKeyOfExif_Exif {
    public:
        static const char* const m_Exif;
        static const char* const m_ExifVersion;
        static const char* const m_DateTimeOriginal;
        static const char* const m_ExposureTime;
        static const char* const m_Flash;
        static const char* const m_ExposureMode;
        static const char* const m_WhiteBalance;
        static const char* const m_SceneCaptureType;
        static const char* const m_CustomRendered;
        static const char* const m_ISO;
        static const char* const m_FileSource;
        static const char* const m_ColorSpace;
        static const char* const m_Gamma;
        static const char* const m_Data;
    };

    class __attribute__((visibility("default"))) CKeyOfExif_Interoperability {
    public:
        static const char* const m_Interoperability;
    };

    // This group and the ones for Thumbnail and Interoperability hold a single name. Keeping them
    // as classes lets callers qualify them like the larger groups.
    class __attribute__((visibility("default"))) CKeyOfExif_Makernote {
    public:
        static const char* const m_Makernote;
    };
};

}  // namespace pelor::sdk::rendering::json
