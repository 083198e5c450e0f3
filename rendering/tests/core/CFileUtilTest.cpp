// Tests of CFileUtil: text files, listings, copies, folders and deletions, without state or locks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "CApplicationContext.h"
#include "support/TempFolder.h"
#include "util/CFileUtil.h"
#include "util/CTavoException.h"
#include "util/Url.h"
#include "util/PLFileUtil.h"

using pelor::sdk::rendering::CApplicationContext;
using pelor::sdk::rendering::OCWrapper::PLFileUtil;
using pelor::sdk::rendering::util::CFileUtil;
using pelor::sdk::rendering::util::CTavoErrorMessage;
using pelor::sdk::rendering::util::CTavoException;
using pelor::sdk::rendering::util::Url;

namespace {

// Checks path forming, then reading, writing, listing, copying and deleting with real files in
// temporary folders. The application base path is shared by the whole process, so the path tests
// that depend on it set it first, and the fixture points it at its own temporary folder before
// each file test. Failures come in different forms that the tests keep apart: an exception with
// the open-file code, or a plain answer such as false, null or -1. In the case table, kRefused
// selects the exception.
constexpr const char* kRefused = "<refused>";

// Only a CTavoException is caught, so another exception type leaves the helper and fails the
// running test. A call that raises nothing is recorded as a failure without ending the test, so
// the checks after it still run.
void ExpectOpenFileError(const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const CTavoException& e) {
        EXPECT_EQ(e.GetMessageCode(), CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR);
    }
}

// ---- Url ----------------------------------------------------------------------------------

struct DirectoryCase {
    const char* base;
    const char* relative;
    const char* expected;  // kRefused: raises TAVOSDK_OPEN_FILE_ERROR
};

// gtest finds this function through the type of its argument and uses it in failure messages;
// without it the case would be shown as raw bytes.
void PrintTo(const DirectoryCase& c, std::ostream* os) {
    *os << "base \"" << c.base << "\", path \"" << c.relative << "\"";
}

class UrlGetDirectory : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(UrlGetDirectory, FormsOrRefusesThePath) {
    const auto& c = GetParam();
    // GetDirectory takes the base from the application context, so it must be set before the call,
    // and each case brings its own.
    CApplicationContext::GetInstance().setApplicationBasePath(c.base);
    // The conversion to std::string makes this compare characters; two plain pointers would
    // compare addresses.
    if (std::string(c.expected) == kRefused) {
        ExpectOpenFileError([&] { Url::GetDirectory(c.relative); });
    } else {
        EXPECT_EQ(Url::GetDirectory(c.relative), c.expected);
    }
}

// Dot components count for the decision but stay in the answer as written. Read as absolute,
// /b/../etc means /etc, which is outside, so it is joined as a relative name; /b//b/../etc then
// stays inside the base. With /bx/../../etc the joined form goes down one level and up two, so it
// is refused. ./../b/x is refused too, although it would end in /b/x again, because it leaves the
// base on the way.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlGetDirectory,
    ::testing::Values(
        // Relative names are joined under the base folder.
        DirectoryCase{"/b", "image", "/b/image"}, DirectoryCase{"/b", "", "/b/"},
        DirectoryCase{"/b", "image/../svgs", "/b/image/../svgs"},
        // Paths already inside the base folder pass unchanged.
        DirectoryCase{"/b", "/b/image", "/b/image"}, DirectoryCase{"/b", "/b", "/b"},
        DirectoryCase{"/b", "/b/./x//y", "/b/./x//y"},
        DirectoryCase{"/b", "/b/x/../y", "/b/x/../y"},
        // A base that ends in "/" doubles the separator; the system accepts it.
        DirectoryCase{"/b/", "image", "/b//image"}, DirectoryCase{"/b/", "/b/image", "/b/image"},
        // Whole components are compared: /bx is not inside /b, so it is joined as relative.
        DirectoryCase{"/b", "/bx", "/b//bx"}, DirectoryCase{"/b", "/bx/..", "/b//bx/.."},
        DirectoryCase{"/b", "/etc/passwd", "/b//etc/passwd"},
        DirectoryCase{"/b", "/b/../etc", "/b//b/../etc"},
        // Climbing out of the base folder is refused.
        DirectoryCase{"/b", "..", kRefused}, DirectoryCase{"/b", "../etc", kRefused},
        DirectoryCase{"/b", "image/../../etc", kRefused}, DirectoryCase{"/b", "./../b/x", kRefused},
        DirectoryCase{"/b", "/../etc", kRefused}, DirectoryCase{"/b", "/bx/../../etc", kRefused}));

TEST(Url, GetFilePathJoinsFolderNameAndExtension) {
    CApplicationContext::GetInstance().setApplicationBasePath("/b");
    EXPECT_EQ(Url::GetFilePath("image", "x", ".jpg"), "/b/image/x.jpg");
    // The extension brings its own dot and is appended as given, which is why the empty one below
    // leaves the bare name.
    EXPECT_EQ(Url::GetFilePath("/b/image", "x", ".jpg"), "/b/image/x.jpg");
    EXPECT_EQ(Url::GetFilePath("log", "TAVOSDK", ""), "/b/log/TAVOSDK");
    ExpectOpenFileError([] { Url::GetFilePath("../x", "y", ".jpg"); });
    // The name is checked together with the folder: image alone is inside, but
    // image/../../etc/passwd goes down one level and up two.
    ExpectOpenFileError([] { Url::GetFilePath("image", "../../etc/passwd", ""); });
}

TEST(Url, CombinePathDoesNotUseTheBaseFolder) {
    CApplicationContext::GetInstance().setApplicationBasePath("/b");
    // With the base set to /b, a join that used it would show /b in these answers.
    EXPECT_EQ(Url::CombinePath("/a", "b"), "/a/b");
    EXPECT_EQ(Url::CombinePathAddExtension("/a", "b", ".txt"), "/a/b.txt");
}

TEST(Url, LongPathsAreKeptWholeUpToTheLimitAndRefusedBeyond) {
    CApplicationContext::GetInstance().setApplicationBasePath("/b");
    // Common file systems limit a single name to 255 bytes, but nothing is created here; only the
    // formed text is compared.
    const std::string name300(300, 'n');
    EXPECT_EQ(Url::GetDirectory(name300), "/b/" + name300);
    EXPECT_EQ(Url::GetFilePath("image", name300, ".jpg"), "/b/image/" + name300 + ".jpg");

    // "/a/" + name is exactly one character too long.
    const std::string fits(Url::kMaxPath - 1 - 3, 'n');
    // The prefix /a/ takes 3 characters, so this name makes a path of kMaxPath characters, while
    // the one before it makes kMaxPath - 1, the longest that is accepted.
    const std::string tooLong(Url::kMaxPath - 3, 'n');
    EXPECT_EQ(Url::CombinePath("/a", fits).size(), Url::kMaxPath - 1);
    ExpectOpenFileError([&] { Url::CombinePath("/a", tooLong); });
    ExpectOpenFileError([&] { Url::CombinePathAddExtension("/a", tooLong, ".x"); });
    ExpectOpenFileError([&] { Url::GetDirectory(tooLong); });
    ExpectOpenFileError([&] { Url::GetFilePath("image", tooLong, ""); });
    // A path already inside the base is passed on without joining, yet the length limit holds for
    // it as well.
    ExpectOpenFileError([&] { Url::GetDirectory("/b/" + tooLong); });
}

// ---- CFileUtil --------------------------------------------------------------------------------

class FileUtilTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test runs its file calls against
    // an empty base path.
    void SetUp() override {
        ASSERT_FALSE(m_Temp.Path().empty());
        CApplicationContext::GetInstance().setApplicationBasePath(m_Temp.Path());
    }

    // The order of a directory listing is not specified, so the names are sorted before they are
    // compared. The sort goes by byte value, which puts a.JPG before a.jpeg. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    std::vector<std::string> Names(const std::string& folder, const std::string& extension,
                                   bool folders = false) {
        std::vector<std::string> names;
        EXPECT_TRUE(CFileUtil::GetFileList(folder, extension, folders, names));
        std::sort(names.begin(), names.end());
        return names;
    }

    // gtest builds a new fixture object for each test, so files left by one test do not show up in
    // the listings of another.
    TempFolder m_Temp;
};

TEST_F(FileUtilTest, ReadTextFileDropsLineFeedsOnly) {
    const std::string path = m_Temp / "t.txt";
    // Nothing takes the place of a dropped line feed, so b and c run together as bc. The carriage
    // return and the space before d survive.
    WriteBytes(path, "a,b\nc\r\n\n d\n");
    EXPECT_EQ(CFileUtil::ReadTextFile(path), "a,bc\r d");
}

TEST_F(FileUtilTest, ReadTextFileOfAMissingFileCreatesItEmpty) {
    const std::string path = m_Temp / "missing.txt";
    EXPECT_EQ(CFileUtil::ReadTextFile(path), "");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(FileUtilTest, ReadTextFileRaisesWhenTheMissingFileCannotBeCreated) {
    // Reading creates a missing file but not its missing parent folders, so the creation fails
    // here and the call raises.
    ExpectOpenFileError([&] { CFileUtil::ReadTextFile(m_Temp / "no/such/folder/x.txt"); });
}

TEST_F(FileUtilTest, ReadTextFileNeverEmptiesAnUnreadableFile) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    const std::string path = m_Temp / "locked.txt";
    WriteBytes(path, "keep me");
    // Mode 0200 lets the owner write but not read. Code that took a failed read for a missing file
    // could still open this one for writing and empty it. The mode must go back to 0600 before the
    // bytes are compared, or they could not be read here either.
    ASSERT_EQ(chmod(path.c_str(), 0200), 0);
    ExpectOpenFileError([&] { CFileUtil::ReadTextFile(path); });
    chmod(path.c_str(), 0600);
    EXPECT_EQ(ReadBytes(path), "keep me");
}

TEST_F(FileUtilTest, WriteTextFileReplacesTheContentAndLeavesNoTemporaryFile) {
    const std::string path = m_Temp / "w.txt";
    // The old content is longer than the new, so bytes left over from it would show in the
    // comparison.
    WriteBytes(path, "a much longer old content");
    CFileUtil::WriteTextFile(path, "new\nbytes");
    EXPECT_EQ(ReadBytes(path), "new\nbytes");
    // A list is joined with a comma and a space, and an empty entry keeps its place between two
    // separators.
    CFileUtil::WriteTextFile(path, std::vector<std::string>{"a", "b", "", "c"});
    EXPECT_EQ(ReadBytes(path), "a, b, , c");
    CFileUtil::WriteTextFile(path, std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(path), "");
    // The empty extension lists every plain file, so a temporary file left beside the target would
    // appear here.
    EXPECT_EQ(Names(m_Temp.Path(), ""), std::vector<std::string>{"w.txt"});
}

TEST_F(FileUtilTest, WriteTextFileIntoAMissingFolderRaises) {
    ExpectOpenFileError([&] { CFileUtil::WriteTextFile(m_Temp / "none/w.txt", "x"); });
}

TEST_F(FileUtilTest, GetFileListComparesTheExtensionExactly) {
    // Only the part after the last dot counts, so b.tar.jpg matches jpg, while the file named jpg
    // has no extension and does not.
    for (const char* name : {"a.jpg", "a.JPG", "a.jpeg", "b.tar.jpg", "jpg", "c.json"}) {
        WriteBytes(m_Temp / name, "x");
    }
    // This folder's name matches the extension, yet it must stay out of the file listing.
    std::filesystem::create_directory(m_Temp / "sub.jpg");
    std::filesystem::create_directory(m_Temp / "other");

    EXPECT_EQ(Names(m_Temp.Path(), "jpg"), (std::vector<std::string>{"a.jpg", "b.tar.jpg"}));
    // The extension is passed without its dot, unlike in GetFilePath and DeleteFile; with the dot
    // nothing matches.
    EXPECT_TRUE(Names(m_Temp.Path(), ".jpg").empty());
    EXPECT_EQ(Names(m_Temp.Path(), ""),
              (std::vector<std::string>{"a.JPG", "a.jpeg", "a.jpg", "b.tar.jpg", "c.json", "jpg"}));
    // When folders are asked for, the extension no longer filters: other is listed beside sub.jpg.
    EXPECT_EQ(Names(m_Temp.Path(), "jpg", true), (std::vector<std::string>{"other", "sub.jpg"}));

    std::vector<std::string> folders;
    EXPECT_TRUE(CFileUtil::GetFolderList(m_Temp.Path(), folders));
    EXPECT_EQ(folders.size(), 2u);
}

TEST_F(FileUtilTest, GetFileListAppendsAndLeavesTheListAloneOnFailure) {
    WriteBytes(m_Temp / "a.txt", "x");
    // The entry already in the list shows that results are appended, so a caller that reuses a
    // vector has to clear it first.
    std::vector<std::string> names{"kept"};
    EXPECT_FALSE(CFileUtil::GetFileList(m_Temp / "missing", "", names));
    EXPECT_FALSE(CFileUtil::GetFileList(m_Temp / "a.txt", "", names));
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    EXPECT_TRUE(CFileUtil::GetFileList(m_Temp.Path(), "txt", names));
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "a.txt"}));
}

TEST_F(FileUtilTest, CopyFileCopiesAndReplacesAnExistingDestination) {
    const std::string source = m_Temp / "s.txt";
    const std::string destination = m_Temp / "d.txt";
    WriteBytes(source, "source");
    EXPECT_TRUE(CFileUtil::CopyFile(source, destination));
    EXPECT_EQ(ReadBytes(destination), "source");

    // Both texts are six bytes long, so a copy skipped because the sizes agree would be noticed.
    WriteBytes(source, "second");
    EXPECT_TRUE(CFileUtil::CopyFile(source, destination));
    EXPECT_EQ(ReadBytes(destination), "second");
}

TEST_F(FileUtilTest, CopyFileCopiesAFolderWithItsContent) {
    std::filesystem::create_directories(m_Temp / "src/inner");
    WriteBytes(m_Temp / "src/inner/f", "f");
    // The destination already has content of its own. The copy replaces the folder instead of
    // merging into it, so old is gone afterwards, and inner lands directly in dst, not in dst/src.
    std::filesystem::create_directories(m_Temp / "dst/old");
    EXPECT_TRUE(CFileUtil::CopyFile(m_Temp / "src", m_Temp / "dst"));
    EXPECT_EQ(ReadBytes(m_Temp / "dst/inner/f"), "f");
    EXPECT_FALSE(std::filesystem::exists(m_Temp / "dst/old"));
}

TEST_F(FileUtilTest, CopyFileFailuresLeaveTheFilesAlone) {
    const std::string source = m_Temp / "s.txt";
    WriteBytes(source, "source");
    EXPECT_FALSE(CFileUtil::CopyFile(m_Temp / "missing", m_Temp / "d.txt"));
    EXPECT_FALSE(std::filesystem::exists(m_Temp / "d.txt"));
    // Copying an item onto itself must not remove it first.
    EXPECT_FALSE(CFileUtil::CopyFile(source, source));
    // The same file is named by a different text here, so comparing the two path strings would not
    // be enough to spot the self-copy.
    EXPECT_FALSE(CFileUtil::CopyFile(source, m_Temp.Path() + "/./s.txt"));
    EXPECT_EQ(ReadBytes(source), "source");
}

TEST_F(FileUtilTest, CreateDirectoryMakesParentsAndLeavesExistingItemsAlone) {
    const std::string nested = m_Temp / "a/b/c";
    // The answer 1 means that an item exists at the path afterwards, not that a folder was made:
    // an existing folder and even a plain file give 1 as well.
    EXPECT_EQ(CFileUtil::CreateDirectory(nested), 1);
    EXPECT_TRUE(std::filesystem::is_directory(nested));

    WriteBytes(nested + "/inside", "x");
    EXPECT_EQ(CFileUtil::CreateDirectory(nested), 1);
    EXPECT_EQ(ReadBytes(nested + "/inside"), "x");

    const std::string file = m_Temp / "plain";
    WriteBytes(file, "data");
    EXPECT_EQ(CFileUtil::CreateDirectory(file), 1);
    EXPECT_EQ(ReadBytes(file), "data");

    // A plain file cannot hold a folder, so nothing can be created below it and the answer is -1.
    EXPECT_EQ(CFileUtil::CreateDirectory(file + "/below"), -1);
}

TEST_F(FileUtilTest, ExistsIsTrueForFilesAndFolders) {
    WriteBytes(m_Temp / "f", "x");
    // Both functions must pass the same checks. ExistsDirectory is also true for a plain file, so
    // it does not tell a folder from a file.
    for (const auto& exists : {&CFileUtil::Exists, &CFileUtil::ExistsDirectory}) {
        EXPECT_TRUE(exists(m_Temp / "f"));
        EXPECT_TRUE(exists(m_Temp.Path()));
        EXPECT_FALSE(exists(m_Temp / "missing"));
    }
}

TEST_F(FileUtilTest, DeleteFileRemovesTheItemUnderTheBaseFolder) {
    std::filesystem::create_directory(m_Temp / "image");
    WriteBytes(m_Temp / "image/x.jpg", "x");
    EXPECT_TRUE(CFileUtil::DeleteFile("image", "x", ".jpg"));
    EXPECT_FALSE(std::filesystem::exists(m_Temp / "image/x.jpg"));
    // The item is already gone, so a second deletion answers false instead of raising.
    EXPECT_FALSE(CFileUtil::DeleteFile("image", "x", ".jpg"));
    EXPECT_FALSE(CFileUtil::DeleteFile("image", "never", ""));
}

TEST_F(FileUtilTest, DeleteFileRefusesPathsOutsideTheBaseFolder) {
    // <temp>/base is the base folder; the victim lies in a sibling of <temp>.
    TempFolder outside;
    WriteBytes(outside / "victim", "x");
    const std::string base = m_Temp / "base";
    // The image folder has to exist, because the system can only follow ../ through a real folder.
    // Without it the deletion would fail for lack of a path, and the test would prove nothing
    // about the refusal.
    std::filesystem::create_directories(base + "/image");
    CApplicationContext::GetInstance().setApplicationBasePath(base);
    const std::string outsideName = std::filesystem::path(outside.Path()).filename().string();

    // Three steps up lead from image to base, to the temporary folder and to its parent, where the
    // sibling lies. The next call climbs in the folder argument instead, and two steps are enough
    // from the base. Both are refused with false, not with an exception.
    EXPECT_FALSE(CFileUtil::DeleteFile("image", "../../../" + outsideName + "/victim", ""));
    EXPECT_FALSE(CFileUtil::DeleteFile("../../" + outsideName, "victim", ""));
    EXPECT_TRUE(std::filesystem::exists(outside / "victim"));
}

TEST_F(FileUtilTest, DeleteDirectoryRemovesTheFolderWithItsContent) {
    std::filesystem::create_directories(m_Temp / "d/e");
    WriteBytes(m_Temp / "d/e/f", "x");
    EXPECT_TRUE(CFileUtil::DeleteDirectory(m_Temp.Path(), "d"));
    EXPECT_FALSE(std::filesystem::exists(m_Temp / "d"));
    EXPECT_FALSE(CFileUtil::DeleteDirectory(m_Temp.Path(), "d"));
}

TEST_F(FileUtilTest, FileOpenAndStreamOpen) {
    const std::string path = m_Temp / "o.txt";
    FILE* file = CFileUtil::FileOpen(path, "w");
    ASSERT_NE(file, nullptr);
    std::fputs("line", file);
    // Closing writes out the buffered text, so the append below lands after it and the file reads
    // line+.
    std::fclose(file);
    EXPECT_EQ(CFileUtil::FileOpen(m_Temp / "none/o.txt", "r"), nullptr);

    std::ofstream out;
    CFileUtil::StreamOpen(out, path, std::ios::app);
    out << "+";
    out.close();
    std::ifstream in;
    CFileUtil::StreamOpen(in, path, std::ios::in);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "line+");
}

TEST_F(FileUtilTest, PlatformDeleteFileAnswersFalseForAMissingItem) {
    EXPECT_FALSE(PLFileUtil().DeleteFile(m_Temp / "missing"));
    WriteBytes(m_Temp / "f", "x");
    EXPECT_TRUE(PLFileUtil().DeleteFile(m_Temp / "f"));
}

}  // namespace
