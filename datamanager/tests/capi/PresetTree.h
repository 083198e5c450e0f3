#pragma once

// A synthetic resource tree of presets: packages made from the document core's fixtures, with
// generated images, stamps and frames.
#include <png.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TemplateImageWriters.h"

namespace capi_test {

namespace fs = std::filesystem;

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string Fixture(const std::string& name) {
    return ReadText(std::string(UBO_DM_TEST_DATA) + "/templates/" + name);
}

inline ubo_test::Bytes Png(int width, int height) {
    return ubo_test::encodePng(width, height, PNG_COLOR_TYPE_RGB, 8,
                               [](int x, int y, uint16_t* s) { s[0] = x, s[1] = y, s[2] = 7; });
}

inline void WriteImage(const std::string& path, const ubo_test::Bytes& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    ubo_test::writeFileBytes(path, bytes);
}

// The images the card fixture's layout names, each a small PNG of its own size.
inline const char* const kCardImages[] = {
    "images/bg_card.png", "print/bg_card.png", "deco/star.png", "print/star.png",
    "dupimg.png",         "print/dupimg.png",  "deco/moon.jpg", "print/moon.jpg"};

// One package folder {res}/templates_preset/{category}/{name} with the fixture folder's layout
// (card_a, id_a, ...) under each of the layout names; themeXml replaces the fixture theme.
inline std::string WritePackage(const std::string& res, const std::string& category,
                                const std::string& name, const std::string& fixture,
                                const std::string& fixtureLayout,
                                const std::vector<std::string>& layouts,
                                const std::string& themeXml = "") {
    const std::string package = res + "/templates_preset/" + category + "/" + name;
    const std::string t = package + "/template/";
    WriteText(t + "theme.xml", themeXml.empty() ? Fixture(fixture + "/theme.xml") : themeXml);
    WriteText(t + "ThemeExInfo.xml", Fixture(fixture + "/ThemeExInfo.xml"));
    WriteImage(t + "thumbnail.png", Png(3, 2));
    for (const std::string& layout : layouts) {
        const std::string base = t + "qzr/" + layout;
        WriteText(base, "");
        WriteText(base + ".svg", Fixture(fixture + "/" + fixtureLayout + ".svg"));
        WriteText(base + ".settings.xml", Fixture(fixture + "/" + fixtureLayout + ".settings.xml"));
        WriteText(base + ".settings.xml.default.xml",
                  Fixture(fixture + "/" + fixtureLayout + ".settings.xml.default.xml"));
    }
    int i = 1;
    for (const char* image : kCardImages) WriteImage(t + image, Png(i, i + 1)), ++i;
    return package;
}

// The resource folder for the configuration's appBasePath root/app.
inline std::string ResourceFolderOf(const std::string& root) {
    return root + "/app/addons/pelor-ubodt/res";
}

}  // namespace capi_test
