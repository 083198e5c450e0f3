// The process-wide locale and the codes the document core, the store and the online clients speak.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace pelor::ubodatamanager {

// The process-wide locale: the codes the document core, the store and the online clients speak,
// derived once per initialize from the system's current locale.
class UBOLocale {
public:
    static UBOLocale& sharedInstance();

    void initialize();

    // "zh" becomes "zh-CN" or "zh-TW" by the script of the system locale's identifier; any
    // other code is answered unchanged.
    std::string getLocaleKey(const std::string& language) const;
    std::string geUboLocale(const std::string& language) const;
    std::string getVKLang(const std::string& language) const;
    std::string getTemplateLang(const std::string& language) const;
    std::string geZCSLang(const std::string& language) const;
    std::string getVKRegion(const std::string& country) const;
    std::string getVKArea(const std::string& country) const;
    std::string getGengoJson() const;
    // "gengo_data.json" of the resource folder when it parses as an object with a "gengo"
    // array, else the built-in era text.
    std::string readGengoJson() const;

    std::string locale() const;
    std::string language() const;
    std::string REGION() const;
    std::string AREA() const;
    std::string LANG() const;
    std::string gengo() const;
    std::string ZCS_LANG() const;

private:
    UBOLocale() = default;

    mutable std::mutex m_Mutex;
    std::string m_Locale;
    std::string m_Language;
    std::string m_Region;
    std::string m_Area;
    std::string m_Lang;
    std::string m_Gengo;
    std::string m_ZcsLang;
};

}  // namespace pelor::ubodatamanager
