// The installed fonts from fontconfig.
#include "platform/FontList.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace pelor::ubodatamanager::platform {

namespace {

// The value of a name element (family, style, full name) whose language entry is English, else
// the first; null when the pattern has none. Points into the pattern.
const char* EnglishEntry(FcPattern* pattern, const char* object, const char* langObject) {
    FcChar8* first = nullptr;
    for (int i = 0;; ++i) {
        FcChar8* value = nullptr;
        if (FcPatternGetString(pattern, object, i, &value) != FcResultMatch) break;
        if (first == nullptr) first = value;
        FcChar8* lang = nullptr;
        if (FcPatternGetString(pattern, langObject, i, &lang) == FcResultMatch &&
            (FcStrCmpIgnoreCase(lang, reinterpret_cast<const FcChar8*>("en")) == 0 ||
             FcStrStrIgnoreCase(lang, reinterpret_cast<const FcChar8*>("en-")) == lang)) {
            return reinterpret_cast<const char*>(value);
        }
    }
    return reinterpret_cast<const char*>(first);
}

int IntegerOf(FcPattern* pattern, const char* object, int fallback) {
    int value = fallback;
    FcPatternGetInteger(pattern, object, 0, &value);
    return value;
}

// One listed face; the texts point into the font set.
struct Entry {
    const char* family;
    const char* postScriptName;
    const char* style;
    const char* fullName;
    int weight;
    int width;
    bool italic;
};

// Families without regard to case (ties by bytes), then weight, width and PostScript name.
bool EntryLess(const Entry& a, const Entry& b) {
    if (const int order = strcasecmp(a.family, b.family); order != 0) return order < 0;
    if (const int order = std::strcmp(a.family, b.family); order != 0) return order < 0;
    if (a.weight != b.weight) return a.weight < b.weight;
    if (a.width != b.width) return a.width < b.width;
    if (const int order = std::strcmp(a.postScriptName, b.postScriptName); order != 0) {
        return order < 0;
    }
    // Copies of one face in several files may carry other names: the first by full name, then
    // style, stands for them, whatever order the files were listed in.
    if (const int order = std::strcmp(a.fullName, b.fullName); order != 0) return order < 0;
    return std::strcmp(a.style, b.style) < 0;
}

}  // namespace

std::vector<FontFamily> InstalledFontFamilies() {
    static std::once_flag init;
    static bool ready = false;
    std::call_once(init, [] { ready = FcInit() == FcTrue; });
    if (!ready) return {};

    // The faces are read from the font sets the configuration holds, not from a filtered copy
    // (FcFontList): the texts are copied out once below, while the configuration is held.
    FcInitBringUptoDate();
    std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcConfigReference(nullptr),
                                                                 FcConfigDestroy);
    if (!config) return {};
    std::vector<Entry> entries;
    for (const FcSetName setName : {FcSetSystem, FcSetApplication}) {
        const FcFontSet* fonts = FcConfigGetFonts(config.get(), setName);
        if (fonts == nullptr) continue;
        entries.reserve(entries.size() + static_cast<std::size_t>(fonts->nfont));
        for (int i = 0; i < fonts->nfont; ++i) {
            FcPattern* font = fonts->fonts[i];
            FcChar8* postScript = nullptr;
            if (FcPatternGetString(font, FC_POSTSCRIPT_NAME, 0, &postScript) != FcResultMatch ||
                postScript == nullptr || *postScript == '\0') {
                continue;
            }
            const char* family = EnglishEntry(font, FC_FAMILY, FC_FAMILYLANG);
            if (family == nullptr || *family == '\0') continue;
            const char* style = EnglishEntry(font, FC_STYLE, FC_STYLELANG);
            const char* fullName = EnglishEntry(font, FC_FULLNAME, FC_FULLNAMELANG);
            entries.push_back({family, reinterpret_cast<const char*>(postScript),
                               style != nullptr ? style : "", fullName != nullptr ? fullName : "",
                               IntegerOf(font, FC_WEIGHT, FC_WEIGHT_REGULAR),
                               IntegerOf(font, FC_WIDTH, FC_WIDTH_NORMAL),
                               IntegerOf(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN});
        }
    }
    std::sort(entries.begin(), entries.end(), EntryLess);

    std::vector<FontFamily> result;
    std::size_t familyStart = 0;  // first entry of the current family
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (result.empty() || std::strcmp(entries[familyStart].family, entry.family) != 0) {
            familyStart = i;
            result.push_back({entry.family, {}});
        }
        // One member per PostScript name.
        bool seen = false;
        for (std::size_t j = familyStart; j < i && !seen; ++j) {
            seen = std::strcmp(entries[j].postScriptName, entry.postScriptName) == 0;
        }
        if (seen) continue;
        result.back().members.push_back({entry.postScriptName, entry.style, entry.fullName,
                                         entry.weight >= FC_WEIGHT_BOLD, entry.italic});
    }
    return result;
}

}  // namespace pelor::ubodatamanager::platform
