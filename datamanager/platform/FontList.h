// The installed fonts and their English names.
#pragma once

#include <string>
#include <vector>

namespace pelor::ubodatamanager::platform {

// One installed face, its texts the English entries of the font's names.
struct FontFace {
    std::string postScriptName;
    std::string style;     // face name, such as "Regular" or "Bold Italic"
    std::string fullName;  // display name; "" when the font has none
    bool boldTrait = false;
    bool italicTrait = false;
};

struct FontFamily {
    std::string name;
    std::vector<FontFace> members;
};

// The installed font families, sorted by name without regard to case; each family's members are
// the faces with a PostScript name, ordered by weight, width, then PostScript name. Of several
// faces with one PostScript name (copies in several files) the first by full name, then style,
// stands. Bold trait: weight at least bold; italic trait: any slant but roman.
std::vector<FontFamily> InstalledFontFamilies();

}  // namespace pelor::ubodatamanager::platform
