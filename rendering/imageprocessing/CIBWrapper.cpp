// The JSON front of image correction: requests to image-handler calls, outcomes to replies.
#include "imageprocessing/CIBWrapper.h"

#include <limits>
#include <set>

#include "CReply.h"
#include "imageprocessing/IBHandler.h"
#include "util/CBase64.h"
#include "util/CancelRendering.h"

namespace pelor::sdk::rendering::imageprocessing {

using json::CJsonObject;
using IP = json::CJsonKeyConstants::CKeyOfImageProcessing;
using util::CTavoErrorMessage;
using E = util::CTavoErrorMessage;

// Turns JSON request texts into calls of the ibh functions and their outcomes into reply texts. A
// request entry takes the mutex first, parses the text, reads its fields one by one and stops at
// the first bad one with a logged failure reply. Entries that change or render a photo also test
// the form of its id before the ibh call, so a malformed id goes no further. The mutex is not
// recursive: a thread that holds it may call freeIBAllMemory and RegisteredImageIds, which rely on
// the caller's lock, but not the entries that lock it themselves.
std::mutex g_imgProcessMutex;

namespace {

// The set calls and execFinalToIB answer with this "ret" form; execNormalToIB builds on
// SuccessReply instead, so the two kinds of success are not interchangeable for a host.
std::string OkReply() {
    CJsonObject reply;
    reply.SetStringValue("ret", "OK");
    return reply.ToJsonString();
}

// Like the other readers here, this leaves out untouched when it answers false.
bool ReadText(CJsonObject& request, const char* key, std::string& out) {
    auto value = request.GetStringValue(key);
    if (!value) return false;
    out = value->GetValue().get<std::string>();
    return true;
}

// A 32-bit integer; numeric texts count, fractions, booleans and wider values do not.
bool ReadInt(CJsonObject& request, const char* key, int32_t& out) {
    auto value = request.GetIntValue(key);
    if (!value) return false;
    const auto json = value->GetValue();
    // This must come before the signed read: 18446744073709551615 read as int64_t would turn into
    // -1 and pass the range test below.
    if (json.is_number_unsigned() &&
        json.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return false;
    const auto wide = json.get<int64_t>();
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(wide);
    return true;
}

bool ReadFlag(CJsonObject& request, const char* key, bool& out) {
    auto value = request.GetBoolValue(key);
    if (!value) return false;
    out = value->GetValue().get<bool>();
    return true;
}

std::string Failure(const char* logText, util::TAVOSDK_ERROR_CODE code) {
    // The text goes through "%s", so a percent sign in it is printed and not taken as a format.
    TAVO_LOG(LOG_LEVEL_ERROR, "%s", logText);
    return FailureReply(code);
}

// The id of a request; false when it is absent or of another type.
bool ReadId(CJsonObject& request, std::string& id) {
    return ReadText(request, IP::m_Identifier, id);
}

// Upper-case digits are refused, so an id has one spelling and can be compared as plain text.
bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

CIBWrapper::CIBWrapper() = default;
CIBWrapper::~CIBWrapper() = default;

bool CIBWrapper::IsImageIdForm(const std::string& id) {
    std::string_view uuid = id;
    // The prefix is taken off once at most: "asis_" and a UUID make 41 characters and leave 36,
    // while a doubled prefix leaves 41 and fails the length test.
    if (uuid.starts_with("asis_")) uuid.remove_prefix(5);
    if (uuid.size() != 36) return false;
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        // These positions split the 36 characters into groups of 8, 4, 4, 4 and 12. A dash is
        // required there and refused elsewhere.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? uuid[i] != '-' : !IsHex(uuid[i])) return false;
    }
    return true;
}

void CIBWrapper::freeIBAllMemory() {
    ibhFreeAllMemory();
}

namespace {

// Under g_imgProcessMutex. Never destroyed, as a detached clean-up pass may read it at exit.
std::multiset<std::string>& ImportsInProgress() {
    static auto* const ids = new std::multiset<std::string>;
    return *ids;
}

}  // namespace

std::vector<std::string> CIBWrapper::RegisteredImageIds() {
    std::vector<std::string> ids = ibhRegisteredIds();
    // An import adds both forms because either file may exist before registration. An id that is
    // registered and still importing can appear twice, so the result is a list to search, not to
    // count.
    for (const std::string& id : ImportsInProgress()) {
        ids.push_back(id);
        ids.push_back("asis_" + id);
    }
    return ids;
}

// Locks the mutex itself, so a thread that already holds it must not create one. The mark has to
// exist before the import writes its first file.
CIBWrapper::ImportInProgress::ImportInProgress(std::string id) : m_Id(std::move(id)) {
    std::lock_guard<std::mutex> lock(g_imgProcessMutex);
    ImportsInProgress().insert(m_Id);
}

CIBWrapper::ImportInProgress::~ImportInProgress() {
    std::lock_guard<std::mutex> lock(g_imgProcessMutex);
    // Erases one entry through its iterator. Erasing by value would drop all equal ids and so end
    // the mark of a second import of the same photo that is still running.
    ImportsInProgress().erase(ImportsInProgress().find(m_Id));
}

int CIBWrapper::setImageToIB(const std::string& id, uint64_t width, uint64_t height,
                             const std::string& rawPath, const std::string& bmpPath,
                             const std::string& jpegPath, uint64_t shortSide, CJsonObject* exif,
                             uint32_t subSampling, uint32_t quality) {
    std::lock_guard<std::mutex> lock(g_imgProcessMutex);
    EXIF_FILEINFO info;
    if (exif) setupExifDataStruct(*exif, info);
    // A short side beyond 32 bits is cut to the largest value, 4294967296 becoming 4294967295,
    // whereas such a width or height fails the call.
    const auto clamp32 = [](uint64_t v) {
        return static_cast<uint32_t>(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max()));
    };
    // The range tests stand before ibhSetup so that the casts never lose bits; a width of
    // 4294967297 would otherwise arrive as 1. Both kinds of failure give the same code.
    if (width > std::numeric_limits<uint32_t>::max() ||
        height > std::numeric_limits<uint32_t>::max() ||
        !ibhSetup(id, static_cast<uint32_t>(width), static_cast<uint32_t>(height), rawPath, bmpPath,
                  jpegPath, clamp32(shortSide), &info, subSampling, quality)) {
        TAVO_LOG(LOG_LEVEL_ERROR, "setImageToIB : Memory Error");
        return E::TAVOSDK_NOMEMORY;
    }
    return 0;
}

void CIBWrapper::unsetImageFromIB(const std::string& id) {
    std::lock_guard<std::mutex> lock(g_imgProcessMutex);
    ibhRemove(id);
}

std::string CIBWrapper::execNormalToIB(const std::string& requestText) {
    std::lock_guard<std::mutex> lock(g_imgProcessMutex);
    CJsonObject request(requestText);
    std::string id;
    if (!ReadId(request, id))
        return Failure("execNormal : identifier error", E::TAVOSDK_ARGUMENT_ERROR);
    std::string jpegPath;
    // The form test runs first and keeps ibhExecNormal from seeing a malformed id. Here that gives
    // the memory error code, unlike the set calls, which answer with the argument error.
    if (!IsImageIdForm(id) || !ibhExecNormal(id, jpegPath))
        return Failure("execNormal : call error", E::TAVOSDK_MEMORY_ERROR);
    std::string dataUrl;
    constexpr std::string_view prefix = util::CBase64::kJpegDataUrlPrefix;
    // A data URL no longer than its prefix carries no image data, so it counts as a failure even
    // though the conversion succeeded.
    if (!util::CBase64::FileToDataUrl(jpegPath, prefix, dataUrl) ||
        dataUrl.size() <= prefix.size()) {
        TAVO_LOG(LOG_LEVEL_ERROR, "execNormal : base64 error");
        // This reply carries a message in the path member and no error code, so a host must look
        // at the result before it uses the path as an image.
        CJsonObject reply;
        reply.SetStringValue(json::CJsonKeyConstants::m_Result, false);
        reply.SetStringValue(json::CJsonKeyConstants::CKeyOfPrinterImage::m_Path,
                             "Error : Argument Error");
        return reply.ToJsonString();
    }
    CJsonObject reply = SuccessReply();
    reply.SetStringValue(json::CJsonKeyConstants::CKeyOfPrinterImage::m_Path, dataUrl);
    return reply.ToJsonString();
}

std::string CIBWrapper::execFinalToIB(const std::string& imageId) {
    std::lock_guard<std::mutex> lock(g_imgProcessMutex);
    // Tested after the lock is taken, so a cancellation raised while this call waited for another
    // one is still seen before the rendering starts.
    if (util::CancelRendering::cancelRenderingCheck()) {
        TAVO_LOG(LOG_LEVEL_ERROR, "Cancelled execFinalToIB");
        return FailureReply(E::TAVOSDK_RENDERING_CANCELLED);
    }
    if (!IsImageIdForm(imageId) || !ibhExecFinal(imageId))
        return Failure("ibhExecFinal : error", E::TAVOSDK_SYSTEM_ERROR);
    return OkReply();
}

std::string CIBWrapper::setAutoImageFixParam(const std::string& requestText) {
    std::lock_guard<std::mutex> lock(g_imgProcessMutex);
    CJsonObject request(requestText);
    const auto argumentError = E::TAVOSDK_ARGUMENT_ERROR;
    std::string id;
    int32_t processType = 0;
    bool autoRedEye = false;
    bool expWB = false;
    bool cr = false;
    int32_t scene = 0;
    if (!ReadId(request, id))
        return Failure("setAutoImageFixParam : identifier error", argumentError);
    if (!ReadInt(request, IP::m_ProcessType, processType))
        return Failure("setAutoImageFixParam : processType error", argumentError);
    if (!ReadFlag(request, IP::m_AutoRedEyeFlag, autoRedEye))
        return Failure("setAutoImageFixParam : data AutoRedEyeFlag", argumentError);
    if (!ReadFlag(request, IP::m_ExpWBFlag, expWB))
        return Failure("setAutoImageFixParam : ExpWBFlag error", argumentError);
    if (!ReadFlag(request, IP::m_CRFlag, cr))
        return Failure("setAutoImageFixParam : CRFlag error", argumentError);
    if (!ReadInt(request, IP::m_SceneManualSetting, scene))
        return Failure("setAutoImageFixParam : SceneManualSetting error", argumentError);
    // Reached only when all six fields were read, so a partly filled request changes no settings.
    if (!IsImageIdForm(id) ||
        !ibhSetAutoImageFixParam(id, processType, autoRedEye, expWB, cr, scene))
        return Failure("setAutoImageFixParam : call error", argumentError);
    return OkReply();
}

namespace {

// The three parameter calls of the form id, processType, data.
using DataCall = bool (*)(const std::string&, int32_t, int32_t);

// The shared body of three set calls. The value is read from the same data key for each of them;
// dataLog only changes the logged text, as the art filter logs "filterNo error".
std::string SetDataParam(const std::string& requestText, const char* name, const char* dataLog,
                         DataCall call) {
    std::lock_guard<std::mutex> lock(g_imgProcessMutex);
    CJsonObject request(requestText);
    const auto argumentError = E::TAVOSDK_ARGUMENT_ERROR;
    const std::string prefix = std::string(name) + " : ";
    std::string id;
    int32_t processType = 0;
    int32_t data = 0;
    // The joined text is a temporary that lives until the full expression ends, which is long
    // enough because Failure has logged it by then.
    if (!ReadId(request, id)) return Failure((prefix + "identifier error").c_str(), argumentError);
    if (!ReadInt(request, IP::m_ProcessType, processType))
        return Failure((prefix + "processType error").c_str(), argumentError);
    if (!ReadInt(request, IP::m_Data, data))
        return Failure((prefix + dataLog).c_str(), argumentError);
    if (!CIBWrapper::IsImageIdForm(id) || !call(id, processType, data))
        return Failure((prefix + "call error").c_str(), argumentError);
    return OkReply();
}

std::string GetParam(const std::string& requestText, const char* name,
                     bool (*call)(const std::string&)) {
    std::lock_guard<std::mutex> lock(g_imgProcessMutex);
    CJsonObject request(requestText);
    const std::string prefix = std::string(name) + " : ";
    std::string id;
    if (!ReadId(request, id))
        return Failure((prefix + "identifier error").c_str(), E::TAVOSDK_ARGUMENT_ERROR);
    // The result is not used: once the id is read, the reply is the getting-values error whatever
    // the call answers.
    call(id);
    return Failure((prefix + "call error").c_str(), E::TAVOSDK_GETTING_VALUES_ERROR);
}

}  // namespace

std::string CIBWrapper::setAutoRedeyeRemovalParam(const std::string& request) {
    return SetDataParam(request, "setAutoRedeyeRemovalParam", "data error",
                        &ibhSetAutoRedeyeRemovalParam);
}
std::string CIBWrapper::setSepiaTransParam(const std::string& request) {
    return SetDataParam(request, "setSepiaTransParam", "data error", &ibhSetSepiaTransParam);
}
std::string CIBWrapper::setArtFilterParam(const std::string& request) {
    return SetDataParam(request, "setArtFilterParam", "filterNo error", &ibhSetArtFilterParam);
}

std::string CIBWrapper::getAutoImageFixParam(const std::string& request) {
    return GetParam(request, "getAutoImageFixParam", &ibhGetAutoImageFixParam);
}
std::string CIBWrapper::getAutoRedeyeRemovalParam(const std::string& request) {
    return GetParam(request, "getAutoRedeyeRemovalParam", &ibhGetAutoRedeyeRemovalParam);
}
std::string CIBWrapper::getArtFilterParam(const std::string& request) {
    return GetParam(request, "getArtFileterParam", &ibhGetArtFilterParam);
}

}  // namespace pelor::sdk::rendering::imageprocessing
