// Tests of the data store's layout: paths, set-up, folders, path checks, new ids, disk space.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "base/log/LoggerHelper.h"
#include "base/paths/PathChecks.h"
#include "store/UboDataManager.h"
#include "support/StoreEnvironment.h"

namespace {

using pelor::ubodatamanager::CLogger;
using pelor::ubodatamanager::UboDataManager;
namespace fs = std::filesystem;

// All entries below root, as relative paths.
std::set<std::string> Tree(const std::string& root) {
    // A sorted set, because the iterator promises no order and the tests compare whole trees.
    // Links to folders are listed but not entered.
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        entries.insert(fs::relative(entry.path(), root).string());
    }
    return entries;
}

// Each test gets a new fixture and so a new environment, while the store, the configuration and
// the logger are singletons shared by the whole process. Expected paths are built from the
// environment's root.
class StoreLayoutTest : public ::testing::Test {
protected:
    // The name given here is the folder name that the expected paths contain below "Pelor".
    StoreLayoutTest() : m_Env(R"({"applicationName":"PhotoApp"})") {}
    std::string Data() const { return m_Env.Root().Path("data"); }
    // The folder name carries the effective user id, for example pelor-1000 for user 1000, so
    // users sharing a temporary base do not meet in one folder.
    std::string Tmp() const { return m_Env.Root().Path("tmp/pelor-" + std::to_string(geteuid())); }
    // Logs error lines to a file outside the data folder, so the tree shows only the store.
    void LogTo(const std::string& root) {
        // Initialize comes before Create. A failed ASSERT in a helper leaves only the helper, and
        // the test goes on.
        CLogger::GetInstance().Initialize(
            root, &pelor::ubodatamanager::util::LoggerHelper::GetInstance());
        ASSERT_TRUE(
            CLogger::GetInstance().Create("UboDataManager", CLogger::LOG_LEVEL_DEBUG, 2, "t"));
    }
    // Needs an earlier LogTo with the same root, as the iterator throws when the logs folder is
    // missing. Lines keep their order within a file, which the checks by index rely on.
    std::vector<std::string> ErrorLines(const std::string& root) {
        std::vector<std::string> errors;
        for (const auto& entry : fs::directory_iterator(root + "/logs")) {
            for (const std::string& line : dm_test::Lines(dm_test::ReadFile(entry.path()))) {
                if (line.find(",E,") != std::string::npos) errors.push_back(line);
            }
        }
        return errors;
    }
    // As a member it is built before the test body and outlives the body's locals, so nested
    // ScopedEnv objects are undone first.
    dm_test::StoreEnvironment m_Env;
};

TEST_F(StoreLayoutTest, PathsForAConfiguredName) {
    const std::string app = Data() + "/Pelor/PhotoApp";
    EXPECT_EQ(UboDataManager::appDataPath(), app);
    EXPECT_EQ(UboDataManager::logRootPath(), app);
    EXPECT_EQ(UboDataManager::workRootPath(), app + "/WorkData");
    EXPECT_EQ(UboDataManager::templateRootPath(), app + "/TemplateData");
    EXPECT_EQ(UboDataManager::gaCachePath(), app + "/ga");
    EXPECT_EQ(UboDataManager::workDirectoryPath("ABC"), app + "/WorkData/ABC");
    EXPECT_EQ(UboDataManager::picturesInWorkDirectoryPath("ABC"), app + "/WorkData/ABC/pictures");
    EXPECT_EQ(UboDataManager::templatesInWorkDirectoryPath("ABC"), app + "/WorkData/ABC/templates");
    EXPECT_EQ(UboDataManager::thumbnailInWorkDirectoryPath("ABC"),
              app + "/WorkData/ABC/thumbnails");
    EXPECT_EQ(UboDataManager::templateDirectoryPath("T1"), app + "/TemplateData/T1");
    EXPECT_EQ(UboDataManager::templateThumbnailPath(), app + "/TemplateData/thumbnails");
    EXPECT_EQ(UboDataManager::temporaryPath(), Tmp() + "/ubo");
    EXPECT_EQ(UboDataManager::cloudIconThumbnailPath(), Tmp() + "/ubo/cloudicons");
    // The configuration has no appBasePath yet, so both resource paths are empty. The file variant
    // does not fall back to the bare file name.
    EXPECT_EQ(UboDataManager::sharedManager().resourcePath(), "");
    EXPECT_EQ(UboDataManager::sharedManager().resourceFilePath("gengo_data.json"), "");
    EXPECT_FALSE(fs::exists(Data() + "/Pelor")) << "path operations create nothing";

    // Initializing again replaces the configuration. "a/b" would span two folders, so the
    // application folder falls back to UboDataManager, and the trailing slash of the base path is
    // not doubled in the resource path.
    pelor::ubodatamanager::UBOConfig::sharedInstance().initialize(
        std::string(R"({"appBasePath":"/opt/host/","applicationName":"a/b"})"));
    EXPECT_EQ(UboDataManager::appDataPath(), Data() + "/Pelor/UboDataManager");
    EXPECT_EQ(UboDataManager::sharedManager().resourcePath(), "/opt/host/addons/pelor-ubodt/res");
    EXPECT_EQ(UboDataManager::sharedManager().resourceFilePath("x.json"),
              "/opt/host/addons/pelor-ubodt/res/x.json");
    // Unlike the path calls above, this one creates its folder: setupDirectory has not run in this
    // test.
    EXPECT_EQ(UboDataManager::splitPNGPath(), Tmp() + "/ubo/decodedImages/splitPNG");
    EXPECT_TRUE(fs::is_directory(Tmp() + "/ubo/decodedImages/splitPNG"));
}

TEST_F(StoreLayoutTest, SetupDirectoryFirstAndSecondRun) {
    dm_test::TempFolder logs;
    LogTo(logs.Path());
    UboDataManager::sharedManager().setupDirectory();
    // The ga folder is absent although gaCachePath names it, so code that writes there cannot
    // count on the set-up for it.
    const std::set<std::string> expected = {"Pelor", "Pelor/PhotoApp", "Pelor/PhotoApp/WorkData",
                                            "Pelor/PhotoApp/TemplateData",
                                            "Pelor/PhotoApp/TemplateData/thumbnails"};
    EXPECT_EQ(Tree(Data()), expected);
    EXPECT_EQ(Tree(Tmp()), (std::set<std::string>{"ubo", "ubo/cloudicons"}));
    EXPECT_TRUE(ErrorLines(logs.Path()).empty());

    // Running the set-up on an existing store changes nothing on disk but logs an error for each
    // of three folders. The first run logged none, so all the lines found now belong to this one.
    UboDataManager::sharedManager().setupDirectory();
    EXPECT_EQ(Tree(Data()), expected);
    const std::vector<std::string> errors = ErrorLines(logs.Path());
    // An ASSERT, because the lines below index into the vector. They also fix the order: the
    // template thumbnails come first, the cloud icons last.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find(",\"Error "), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("TemplateData/thumbnails"), std::string::npos) << errors[0];
    EXPECT_NE(errors[2].find("cloudicons"), std::string::npos) << errors[2];
}

TEST_F(StoreLayoutTest, WorkAndTemplateFolders) {
    UboDataManager& store = UboDataManager::sharedManager();
    // The WorkData folder is a precondition. Without it the call does not build the missing
    // parents, so setupDirectory must run first.
    store.createWorkDirectory("W1");
    EXPECT_FALSE(fs::exists(Data() + "/Pelor")) << "no WorkData, nothing created";
    store.setupDirectory();
    store.createWorkDirectory("W1");
    const std::string work = UboDataManager::workDirectoryPath("W1");
    // A file inside the work shows that newEditnigWorkDirectory on an existing work keeps what is
    // there instead of starting with empty folders.
    std::ofstream(work + "/pictures/p.jpg") << "photo";
    store.newEditnigWorkDirectory("W1");
    EXPECT_EQ(Tree(work),
              (std::set<std::string>{"pictures", "pictures/p.jpg", "templates", "thumbnails"}));
    // The path passed second leaves no trace in the tree.
    store.setupTemplateDirectory("T1", "/ignored");
    EXPECT_EQ(Tree(UboDataManager::templateDirectoryPath("T1")),
              (std::set<std::string>{"template", "template/qzr"}));

    // Taken after the valid ids were used, so any change after the loop comes from a refused one.
    // "." and ".." would name WorkData itself or its parent, and separators would lead into other
    // folders. The id with a NUL is built with its length, since the plain literal would end at
    // "a", which is a valid id.
    const std::set<std::string> before = Tree(Data());
    const std::vector<std::string> refused = {"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3),
                                              "/"};
    for (const std::string& id : refused) {
        store.createWorkDirectory(id);
        store.newEditnigWorkDirectory(id);
        store.setupTemplateDirectory(id, "");
        EXPECT_FALSE(pelor::ubodatamanager::IsValidFolderId(id)) << id;
    }
    EXPECT_EQ(Tree(Data()), before);
    // Dots are refused only when they are the whole name, as "." or "..".
    EXPECT_TRUE(pelor::ubodatamanager::IsValidFolderId("7D1C...X"));
}

TEST_F(StoreLayoutTest, RelativePathChecks) {
    dm_test::TempFolder root;
    dm_test::TempFolder outside;
    // Two links with opposite outcomes: "out" leaves the root and "inner" stays within it. The
    // check must therefore follow links rather than compare text or refuse every link.
    fs::create_directories(root.Path("in/sub"));
    fs::create_directory_symlink(outside.Path(), root.Path("out"));
    fs::create_directory_symlink(root.Path("in/sub"), root.Path("inner"));
    struct Row {
        std::string path;
        bool safe;
    };
    // The path need not exist, as "new/deeper/file" shows. "in/../../x" enters one folder and
    // climbs two, ending above the root. The link "out" is refused by itself, not only for paths
    // below it, and a backslash is refused although Linux allows it in names.
    const Row rows[] = {
        {"in/sub/x.png", true},
        {"new/deeper/file", true},
        {"inner/y.png", true},
        {"in/./a", true},
        {"", false},
        {"/etc/passwd", false},
        {"../x", false},
        {"in/../../x", false},
        {"a\\b", false},
        {std::string("a\0b", 3), false},
        {"out/x.png", false},
        {"out", false},
        {"..", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(pelor::ubodatamanager::IsSafeRelativePath(root.Path(), row.path), row.safe)
            << row.path;
    }
}

TEST_F(StoreLayoutTest, NewImageIdsAreUpperCaseAndDistinct) {
    std::set<std::string> ids;
    for (int i = 0; i < 100; ++i) {
        const std::string id = UboDataManager::sharedManager().newImageId();
        // The UUID text form has 32 hexadecimal digits and 4 hyphens. Index 14 follows groups of 8
        // and 4 digits with their hyphens (8 + 1 + 4 + 1) and holds the version, 4 for random ids.
        // The size is asserted first because that index is read below.
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(std::count(id.begin(), id.end(), '-'), 4);
        EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos) << id;
        EXPECT_EQ(id[14], '4');
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 100u);
}

TEST_F(StoreLayoutTest, TemporaryFolderRefusesALinkAndAnOpenFolder) {
    const std::string tmp = Tmp();
    dm_test::TempFolder elsewhere;
    // The link's target is as private as the store demands, so the refusal can only be due to the
    // link.
    chmod(elsewhere.Path().c_str(), 0700);
    fs::create_directory_symlink(elsewhere.Path(), tmp);
    const std::string viaLink = UboDataManager::temporaryPath();
    EXPECT_NE(viaLink, tmp + "/ubo");
    // The replacement keeps the refused name as its prefix and adds a hyphen and a suffix.
    EXPECT_EQ(viaLink.rfind(tmp + "-", 0), 0u) << viaLink;
    struct stat info {};
    // lstat does not follow links, so a link to a folder would fail the S_ISDIR check. The parent
    // is examined because the returned path ends in "/ubo".
    ASSERT_EQ(lstat(fs::path(viaLink).parent_path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(UboDataManager::temporaryPath(), viaLink) << "the process keeps its folder";
    EXPECT_TRUE(fs::is_empty(elsewhere.Path()));

    // An open folder of that name in another temporary base.
    dm_test::TempFolder base;
    dm_test::ScopedEnv tmpdir("TMPDIR", base.Path());
    const std::string open = base.Path("pelor-" + std::to_string(geteuid()));
    fs::create_directory(open);
    // Set with chmod because the umask may take bits away from the mode given at creation.
    chmod(open.c_str(), 0777);
    // The folder kept by the process holds for one temporary base. With TMPDIR changed, the choice
    // is made again.
    const std::string fresh = UboDataManager::temporaryPath();
    EXPECT_EQ(fresh.rfind(open + "-", 0), 0u) << fresh;
    // The set-up creates the ubo folders, which must land in the replacement and leave the open
    // folder empty.
    UboDataManager::sharedManager().setupDirectory();
    EXPECT_TRUE(fs::is_empty(open));

    // A private one is used as it is, and one that is missing is made private.
    dm_test::TempFolder base2;
    // The trailing slash must not show up as a double slash in the result.
    dm_test::ScopedEnv tmpdir2("TMPDIR", base2.Path() + "/");
    EXPECT_EQ(UboDataManager::temporaryPath(),
              base2.Path("pelor-" + std::to_string(geteuid()) + "/ubo"));
    ASSERT_EQ(lstat(base2.Path("pelor-" + std::to_string(geteuid())).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(StoreLayoutTest, FreeDiskspaceOfTheDocumentsVolume) {
    dm_test::ScopedEnv home("HOME", m_Env.Root().Path());
    // HOME decides which volume is measured. A home that does not exist gives no value instead of
    // 0, so a failed query cannot pass for a full disk.
    const std::optional<std::uint64_t> free = UboDataManager::sharedManager().freeDiskspace();
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
    dm_test::ScopedEnv gone("HOME", m_Env.Root().Path("missing"));
    EXPECT_FALSE(UboDataManager::sharedManager().freeDiskspace().has_value());
}

}  // namespace
