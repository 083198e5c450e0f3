// A synthetic resource tree of presets made from the document core's fixtures.
#pragma once

// A synthetic resource tree of presets: packages made from the document core's fixtures, with
// generated images, stamps and frames.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/document/CUBODataManager.h"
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

// Checks that the installed template folder (.../TemplateData/{themeId}/template/) of a package
// written by WritePackage from the card fixture's card_a holds the document core's texts for
// the same inputs, made here in the test process, and the package's files and images.
inline void ExpectInstalledLikeTheCore(const std::string& out, const std::string& package,
                                       const std::string& themeId, const std::string& layout) {
    auto& core = pelor::ubodatamanager::CUBODataManager::GetInstance();
    const std::string theme = Fixture("card/theme.xml");
    core.prepareTemplate(core.getCategory(theme), core.getSubCategory(theme), themeId, theme,
                         Fixture("card/card_a.settings.xml"),
                         Fixture("card/card_a.settings.xml.default.xml"),
                         Fixture("card/card_a.svg"), Fixture("work_template_info_skeleton.json"),
                         Fixture("work_info_skeleton.json"));
    EXPECT_EQ(ReadText(out + "qzr/" + layout + ".svg"), core.getTemplateSVG());
    EXPECT_EQ(ReadText(out + "qzr/" + layout + ".workinfo.json"), core.getWorkSkelton());
    EXPECT_EQ(ReadText(out + "qzr/" + layout + ".template.json"), core.getTemplateSkelton());
    EXPECT_FALSE(core.getTemplateSVG().empty());
    for (const char* file : {"theme.xml", "ThemeExInfo.xml", "thumbnail.png"}) {
        EXPECT_EQ(ReadText(out + file), ReadText(package + "/template/" + file)) << file;
    }
    EXPECT_FALSE(core.getTemplateImages().empty());
    for (const std::string& image : core.getTemplateImages()) {
        EXPECT_EQ(ReadText(out + image), ReadText(package + "/template/" + image)) << image;
    }
}

// The resource folder for the configuration's appBasePath root/app.
inline std::string ResourceFolderOf(const std::string& root) {
    return root + "/app/addons/pelor-ubodt/res";
}

// That resource folder with the work and template skeletons that installation reads; answers
// its path.
inline std::string WriteResourceFolder(const std::string& root) {
    const std::string res = ResourceFolderOf(root);
    WriteText(res + "/work_info_skeleton.json", Fixture("work_info_skeleton.json"));
    WriteText(res + "/work_template_info_skeleton.json",
              Fixture("work_template_info_skeleton.json"));
    return res;
}

}  // namespace capi_test
