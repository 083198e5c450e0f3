// The user-interface language, cached and kept as "lang" in settings/settings.json.
#include "CSettingsManager.h"

#include <algorithm>

#include "CReply.h"
#include "util/CFileUtil.h"
#include "util/Url.h"
#include "wrapper/host/PLBundle.h"

namespace pelor::sdk::rendering {

using json::CJsonObject;
using K = json::CJsonKeyConstants;
using util::CFileUtil;
using util::CTavoErrorMessage;
using util::CTavoException;
using util::Url;

namespace {
// Resolves the interface language from three sources in turn: the cached code, the code stored in
// the settings file, and the host's locale, with a default when that locale is unsupported. A
// change is written to the file first and cached only after the write succeeds, so a failed write
// leaves the cache as it was. SetLanguage, GetLanguage and SetLangCode take the mutex, and
// SetLangCodeLocked relies on them having done so.
const char* const DEFAULT_LANG = "en_US";
}

const std::vector<std::string>& CSettingsManager::LangList() {
    // Built on the first call and shared afterwards, so callers may keep the returned reference.
    static const std::vector<std::string> LANG_LIST = {
        "ja_JP", "en_US", "fr_FR", "de_DE", "it_IT", "es_ES", "pt_BR", "nl_NL", "da_DK", "nb_NO",
        "sv_SE", "fi_FI", "pl_PL", "cs_CZ", "ru_RU", "zh_CN", "zh_TW", "ko_KR", "th_TH", "id_ID"};
    return LANG_LIST;
}

// The match is exact and case-sensitive: "en_US" passes, while "en", "en-US" and "en_us" do not.
bool CSettingsManager::IsSupported(const std::string& code) {
    const auto& list = LangList();
    return std::find(list.begin(), list.end(), code) != list.end();
}

CSettingsManager::CSettingsManager() = default;
CSettingsManager::~CSettingsManager() = default;

std::string CSettingsManager::SettingsFilePath() const {
    return Url::GetFilePath(m_SettingsDir, m_SettingFileName, "");
}

std::string CSettingsManager::GetUserLanguage() {
    OCWrapper::PLBundle bundle;
    return bundle.GetLocaleID();
}

void CSettingsManager::SetLangCode(const std::string& code) {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    SetLangCodeLocked(code);
}

// The caller must hold m_Mutex. Both failures throw before m_LangCode is assigned.
void CSettingsManager::SetLangCodeLocked(const std::string& code) {
    const std::string folder = Url::GetDirectory(m_SettingsDir);
    if (CFileUtil::CreateDirectory(folder) == -1) {
        TAVO_LOG(LOG_LEVEL_ERROR, "SetLangCode : CreateDirectory(%s) error", folder.c_str());
        throw CTavoException(CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR, "SetLanguage error");
    }
    const std::string path = SettingsFilePath();
    if (!CFileUtil::WriteJsonFile(path, K::m_Lang, code)) {
        TAVO_LOG(LOG_LEVEL_ERROR, "SetLangCode : WriteJsonFile(%s) error", path.c_str());
        throw CTavoException(CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR, "SetLanguage error");
    }
    m_LangCode = code;
}

std::string CSettingsManager::SetLanguage(const std::string& requestText) {
    CJsonObject request(requestText);
    auto value = request.GetStringValue(K::m_Lang);
    if (!value) {
        TAVO_LOG(LOG_LEVEL_ERROR, "SetLanguage : %s", "LangCode error");
        return FailureReply(CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
    }
    std::string code = value->GetValue().get<std::string>();
    // An empty code asks for the user's own locale, which must then pass the same support test as
    // a code sent by the caller.
    if (code.empty()) code = GetUserLanguage();

    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    try {
        if (IsSupported(code)) {
            SetLangCodeLocked(code);
            return SuccessReply().ToJsonString();
        }
        // An unsupported code still changes the language: "xx_XX" stores and caches en_US, and the
        // reply then reports an argument error. If that write fails, the catch answers with a
        // system error instead.
        SetLangCodeLocked(DEFAULT_LANG);
    } catch (const CTavoException&) {
        TAVO_LOG(LOG_LEVEL_ERROR, "SetLanguage : %s", "SetLangCode error");
        return FailureReply(CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR);
    }
    TAVO_LOG(LOG_LEVEL_ERROR, "SetLanguage : %s", "LangCode error");
    return FailureReply(CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
}

std::string CSettingsManager::GetLanguage() {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (!m_LangCode.empty()) return m_LangCode;
    std::string code;
    // The settings folder may not exist yet (a call before initSdk); the missing file is then
    // made empty in it rather than failing the call.
    CFileUtil::CreateDirectory(Url::GetDirectory(m_SettingsDir));
    CFileUtil::GetKeyValueFromReadJsonFile(SettingsFilePath(), K::m_Lang, code);
    if (code.empty()) {
        // A locale outside the supported list would reach printing texts and the settings
        // file as a code nothing can show; the default language stands in for it.
        code = GetUserLanguage();
        if (!IsSupported(code)) code = DEFAULT_LANG;
        // Storing the result lets later runs read it from the file instead of asking for the
        // locale again.
        SetLangCodeLocked(code);
    }
    m_LangCode = code;
    return m_LangCode;
}

}  // namespace pelor::sdk::rendering
