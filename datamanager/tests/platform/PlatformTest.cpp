#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/SystemLocale.h"
#include "support/DmTestEnvironment.h"

namespace {

namespace platform = pelor::ubodatamanager::platform;
namespace fs = std::filesystem;

using dm_test::ScopedEnv;
using dm_test::TempFolder;

std::string Read(const std::string& path) {
    return dm_test::ReadFile(path);
}

TEST(SystemLocale, ParsesPosixNames) {
    struct Row {
        const char* name;
        const char* language;
        const char* country;
        const char* identifier;
    };
    const Row rows[] = {
        {"ja_JP.UTF-8", "ja", "JP", "ja_JP"},
        {"de_DE@euro", "de", "DE", "de_DE"},
        {"sr_RS.UTF-8@latin", "sr", "RS", "sr_RS"},
        {"fr", "fr", "", "fr"},
        {"zh_TW.Big5", "zh", "TW", "zh-Hant_TW"},
        {"zh_MO", "zh", "MO", "zh-Hant_MO"},
        {"zh_SG.UTF-8", "zh", "SG", "zh-Hans_SG"},
        {"zh", "zh", "", "zh-Hans"},
        {"C", "en", "", "en"},
        {"C.UTF-8", "en", "", "en"},
        {"POSIX", "en", "", "en"},
        {"", "en", "", "en"},
    };
    for (const Row& row : rows) {
        const platform::SystemLocaleInfo info = platform::ParseLocaleName(row.name);
        EXPECT_EQ(info.language, row.language) << row.name;
        EXPECT_EQ(info.country, row.country) << row.name;
        EXPECT_EQ(info.identifier, row.identifier) << row.name;
    }
}

TEST(Folders, DataAndConfigFoldersFollowXdgWhenAbsolute) {
    ScopedEnv home("HOME", "/home/tester");
    {
        ScopedEnv data("XDG_DATA_HOME", "/data/x");
        ScopedEnv config("XDG_CONFIG_HOME", "/config/y");
        EXPECT_EQ(platform::ApplicationSupportFolder(), "/data/x");
        EXPECT_EQ(platform::ConfigFolder(), "/config/y");
    }
    ScopedEnv data("XDG_DATA_HOME", "relative/data");
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(platform::ApplicationSupportFolder(), "/home/tester/.local/share");
    EXPECT_EQ(platform::ConfigFolder(), "/home/tester/.config");

    ScopedEnv noHome("HOME", std::nullopt);
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(platform::HomeFolder(), entry->pw_dir);
}

TEST(Folders, DocumentsFromUserDirsThenHomeDocumentsThenHome) {
    TempFolder root;
    ScopedEnv home("HOME", root.Path());
    ScopedEnv config("XDG_CONFIG_HOME", root.Path("cfg"));
    EXPECT_EQ(platform::DocumentsFolder(), root.Path());
    fs::create_directory(root.Path("Documents"));
    EXPECT_EQ(platform::DocumentsFolder(), root.Path("Documents"));
    fs::create_directory(root.Path("cfg"));
    std::ofstream(root.Path("cfg/user-dirs.dirs"))
        << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n";
    EXPECT_EQ(platform::DocumentsFolder(), root.Path("Docs"));
}

TEST(AtomicFile, ReplacesWholeAndLeavesTheOldFileOnFailure) {
    TempFolder root;
    const std::string path = root.Path("f.json");
    ASSERT_TRUE(platform::WriteFileAtomically(path, "old"));
    ASSERT_TRUE(platform::WriteFileAtomically(path, "new"));
    EXPECT_EQ(Read(path), "new");
    chmod(root.Path().c_str(), 0500);  // no temporary file can be made beside it
    if (geteuid() != 0) {
        EXPECT_FALSE(platform::WriteFileAtomically(path, "newer"));
        EXPECT_EQ(Read(path), "new");
    }
    chmod(root.Path().c_str(), 0700);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root.Path())) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file stays behind";
    EXPECT_FALSE(platform::WriteFileAtomically(root.Path("missing/f.json"), "x"));
}

}  // namespace
