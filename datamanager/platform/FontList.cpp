#include "platform/FontList.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

namespace pelor::ubodatamanager::platform {

namespace {

// The value of a name element (family, style, full name) whose language entry is English, else
// the first; "" when the pattern has none.
std::string EnglishEntry(FcPattern* pattern, const char* object, const char* langObject) {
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
    return first != nullptr ? reinterpret_cast<const char*>(first) : "";
}

int IntegerOf(FcPattern* pattern, const char* object, int fallback) {
    int value = fallback;
    FcPatternGetInteger(pattern, object, 0, &value);
    return value;
}

struct Member {
    int weight;
    int width;
    FontFace face;
};

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const {
        const int order = strcasecmp(a.c_str(), b.c_str());
        return order != 0 ? order < 0 : a < b;
    }
};

}  // namespace

std::vector<FontFamily> InstalledFontFamilies() {
    static std::once_flag init;
    static bool ready = false;
    std::call_once(init, [] { ready = FcInit() == FcTrue; });
    if (!ready) return {};

    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                    FcPatternDestroy);
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_STYLELANG, FC_FULLNAME,
                         FC_FULLNAMELANG, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_WIDTH, FC_SLANT,
                         nullptr),
        FcObjectSetDestroy);
    if (!pattern || !objects) return {};
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(nullptr, pattern.get(), objects.get()), FcFontSetDestroy);
    if (!fonts) return {};

    std::map<std::string, std::vector<Member>, CaseInsensitiveLess> families;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcChar8* postScript = nullptr;
        if (FcPatternGetString(font, FC_POSTSCRIPT_NAME, 0, &postScript) != FcResultMatch ||
            postScript == nullptr || *postScript == '\0') {
            continue;
        }
        const std::string family = EnglishEntry(font, FC_FAMILY, FC_FAMILYLANG);
        if (family.empty()) continue;
        Member member;
        member.weight = IntegerOf(font, FC_WEIGHT, FC_WEIGHT_REGULAR);
        member.width = IntegerOf(font, FC_WIDTH, FC_WIDTH_NORMAL);
        member.face.postScriptName = reinterpret_cast<const char*>(postScript);
        member.face.style = EnglishEntry(font, FC_STYLE, FC_STYLELANG);
        member.face.fullName = EnglishEntry(font, FC_FULLNAME, FC_FULLNAMELANG);
        member.face.boldTrait = member.weight >= FC_WEIGHT_BOLD;
        member.face.italicTrait = IntegerOf(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
        families[family].push_back(std::move(member));
    }

    std::vector<FontFamily> result;
    result.reserve(families.size());
    for (auto& [name, members] : families) {
        std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
            return std::tie(a.weight, a.width, a.face.postScriptName) <
                   std::tie(b.weight, b.width, b.face.postScriptName);
        });
        FontFamily family;
        family.name = name;
        std::set<std::string> seen;
        for (Member& member : members) {
            if (seen.insert(member.face.postScriptName).second) {
                family.members.push_back(std::move(member.face));
            }
        }
        result.push_back(std::move(family));
    }
    return result;
}

}  // namespace pelor::ubodatamanager::platform
