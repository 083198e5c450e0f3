// The store's work and photo operations called directly: what the commands cannot reach.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "core/util/Base64.h"
#include "core/util/Utf8.h"
#include "platform/AtomicFile.h"
#include "store/UboDataManager.h"
#include "support/StoreEnvironment.h"

namespace {

using pelor::ubodatamanager::UboDataManager;
namespace fs = std::filesystem;
namespace platform = pelor::ubodatamanager::platform;

// A line length of 0 means no breaks, and the separator is then unused.
std::string Base64(const std::string& text, std::size_t line = 0) {
    std::string out;
    pelor::ubodatamanager::util::AppendBase64(out, reinterpret_cast<const uint8_t*>(text.data()),
                                              text.size(), line, "\r\n");
    return out;
}

TEST(Base64, HandWorkedTextsAndLineBreaks) {
    // One byte left over after the groups of three gives two padding signs, two bytes give one.
    // For "\xff\xfe" the bits split into 63, 63 and 56, which are '/', '/' and '4'. The zero bytes
    // need an explicit length, or the string would be empty.
    const std::pair<std::string, std::string> rows[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe", "//4="},
        {std::string("\0\0\0", 3), "AAAA"},
    };
    for (const auto& [plain, encoded] : rows) EXPECT_EQ(Base64(plain), encoded) << plain;
    // 57 bytes fill one line of 76 exactly: no break; one byte more starts a second line.
    const std::string line(57, 'a');
    const std::string encodedLine = Base64(line);
    ASSERT_EQ(encodedLine.size(), 76u);
    EXPECT_EQ(Base64(line, 76), encodedLine);
    // 58 bytes make 80 characters: 76 on the first line, 4 on the second. In the next check 114
    // bytes fill two lines exactly, and again no break follows the last.
    EXPECT_EQ(Base64(line + "a", 76), encodedLine + "\r\nYQ==");
    EXPECT_EQ(Base64(line + line, 76), encodedLine + "\r\n" + encodedLine);
    EXPECT_EQ(Base64("foobar", 4), "Zm9v\r\nYmFy");
}

// The repair serves as the yardstick: a text is valid exactly when ToValidUtf8 returns it
// unchanged.
TEST(Utf8Check, AgreesWithTheRepairOnEveryKindOfSequence) {
    using pelor::ubodatamanager::util::IsValidUtf8;
    using pelor::ubodatamanager::util::ToValidUtf8;
    const char* pieces[] = {"a",        "\xC3\xA9",     "\xE2\x82\xAC",     "\xF0\x9F\x98\x80",
                            "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80",
                            "\xE2\x82", "abcdefgh"};
    // A fixed seed, and the standard fixes this generator's output, so a failing round number can
    // be reproduced.
    std::mt19937 random(9);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 12);
        // Joining pieces can change the verdict: "\xE2\x82" is cut short by itself, but followed
        // by "\x80" it becomes a whole three-byte sequence. A count of 0 tests the empty text.
        for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
        EXPECT_EQ(IsValidUtf8(text), ToValidUtf8(text) == text) << round;
    }
    // Each kind of sequence at every place of a long ASCII text, across and at the ends of the
    // blocks that are passed over whole.
    for (const char* piece : pieces) {
        // The upper bound is included so that the piece also stands at the very end, where a cut
        // sequence has no byte after it.
        for (std::size_t at = 0; at <= 200; ++at) {
            std::string text(200, 'x');
            text.insert(at, piece);
            EXPECT_EQ(IsValidUtf8(text), ToValidUtf8(text) == text) << at << " " << piece;
        }
    }
    // Fixed answers, since agreement alone would also hold if both functions were wrong in the
    // same way. The byte 0xFF occurs in no valid UTF-8 text, and here it comes after a long run of
    // ASCII.
    EXPECT_TRUE(IsValidUtf8(std::string(1000, 'x')));
    EXPECT_FALSE(IsValidUtf8(std::string(1000, 'x') + "\xFF" + std::string(9, 'y')));
}

TEST(DataUrlPrefixes, ExactExtensionsAndFilesLowerCased) {
    dm_test::TempFolder folder;
    const std::pair<const char*, const char*> rows[] = {
        {"jpg", "data:image/jpeg;base64,"},
        {"jpeg", "data:image/jpeg;base64,"},
        {"png", "data:image/png;base64,"},
        {"JPG", "data:application/octet-stream;base64,"},
        {"gif", "data:application/octet-stream;base64,"},
        {"", "data:application/octet-stream;base64,"},
    };
    for (const auto& [extension, prefix] : rows) {
        EXPECT_EQ(UboDataManager::base64MimeTypeFromExtension(extension), prefix) << extension;
    }
    std::ofstream(folder.Path("a.JPG")) << "x";
    std::ofstream(folder.Path("b.Vux")) << "x";
    std::ofstream(folder.Path("c.PAJPEG")) << "x";
    EXPECT_EQ(UboDataManager::base64MimeTypeFromFilePath(folder.Path("a.JPG")),
              "data:image/jpeg;base64,");
    // This tests whether the optional holds a value. One holding an empty string would count as
    // true and fail here.
    EXPECT_FALSE(UboDataManager::base64MimeTypeFromFilePath(folder.Path("missing.jpg")));
    EXPECT_TRUE(UboDataManager::isVux(folder.Path("b.Vux")));
    EXPECT_FALSE(UboDataManager::isVux(folder.Path("missing.vux")));
    EXPECT_FALSE(UboDataManager::isVux(folder.Path("a.JPG")));
    EXPECT_TRUE(UboDataManager::isPAJpeg(folder.Path("c.PAJPEG")));
    EXPECT_FALSE(UboDataManager::isPAJpeg(folder.Path("b.Vux")));
}

// The environment is a member initialized before the constructor body, so setupDirectory already
// runs against this test's configuration. It also creates WorkData, without which
// createWorkDirectory does nothing.
class WorkStoreTest : public ::testing::Test {
protected:
    WorkStoreTest() : m_Env(R"({"applicationName":"WorkApp"})") { Store().setupDirectory(); }
    UboDataManager& Store() { return UboDataManager::sharedManager(); }
    dm_test::StoreEnvironment m_Env;
};

TEST_F(WorkStoreTest, AWorkTextThatIsNoObjectNeverReplacesTheSavedWork) {
    const std::string workId = "W";
    Store().createWorkDirectory(workId);
    const std::string file = UboDataManager::workDirectoryPath(workId) + "/work-info.json";
    // "{}" is the answer for success; a failure returns an error object with a code and a message.
    ASSERT_EQ(Store().saveWork(workId, R"({"workId":"W","pages":[1,2]})", ""), "{}");
    const std::string saved = dm_test::ReadFile(file);
    // The message is compared character for character, so its spelling here has to match the
    // library's.
    const std::string refused = UboDataManager::createErrorJson(
        201, "UBODataManager save Work Faild. writeToFile error " + file);
    // Valid JSON is not enough: an array, a string and null are refused just like broken text. The
    // saved file must stay the same to the byte after each attempt.
    for (const char* text : {"", "not json", "[1,2]", "\"text\"", "{\"workId\":", "null"}) {
        EXPECT_EQ(Store().saveWork(workId, text, ""), refused) << text;
        EXPECT_EQ(dm_test::ReadFile(file), saved) << text;
    }
    // The four entries are pictures, templates, thumbnails and work-info.json.
    EXPECT_EQ(std::distance(fs::directory_iterator(UboDataManager::workDirectoryPath(workId)), {}),
              4);  // no temporary file left beside it
}

// Helpers that change a file from outside the library.
void WriteNew(const std::string& path, const std::string& text) {
    // The stream is a temporary closed at the end of the statement, so the text is in the file
    // when the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

// Opened without O_TRUNC, the file keeps its inode and, when the new text has the same length, its
// size. That leaves only the times to betray the change.
void WriteInPlace(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

// The new text is written beside the target so that the rename stays within one file system. The
// path then leads to another inode.
void ReplaceByRename(const std::string& path, const std::string& text) {
    WriteNew(path + ".outside", text);
    ASSERT_EQ(std::rename((path + ".outside").c_str(), path.c_str()), 0);
}

// A work file is read whole again once anything about it changed since it was last found whole:
// damaged texts of the very same size put in its place by a rename or written over it (even with
// its old modification time put back), and a cut, are refused on the next load. A file only
// touched, or repaired, is answered again.
TEST_F(WorkStoreTest, AWorkFileChangedSinceItsLastLoadIsCheckedAgain) {
    const std::string good = R"({"pages":[{"pageData":"<svg/>"}],"workId":"W"})";
    std::string cut = good;  // the closing brace lost, the size kept by a space
    cut.back() = ' ';
    // Replacing '<' inside a string value leaves quotes and brackets intact, so only a check of
    // the encoding can refuse this text.
    std::string notUtf8 = good;
    notUtf8[notUtf8.find('<')] = '\xFF';
    ASSERT_EQ(cut.size(), good.size());
    ASSERT_EQ(notUtf8.size(), good.size());
    struct Case {
        const char* name;
        std::function<void(const std::string& file)> change;
        bool refused;
    };
    const Case cases[] = {
        {"renamed over, same size", [&](const std::string& f) { ReplaceByRename(f, cut); }, true},
        {"written in place, same size", [&](const std::string& f) { WriteInPlace(f, cut); }, true},
        {"not UTF-8, same size", [&](const std::string& f) { WriteInPlace(f, notUtf8); }, true},
        {"written in place, old times put back",
         [&](const std::string& f) {
             // The times must be read before the write changes them. Putting them back restores
             // access and modification time, but the kernel sets the inode's change time to now
             // and offers no call to set it back. With size and inode equal too, that is the one
             // trace stat still shows.
             struct stat before {};
             ASSERT_EQ(::stat(f.c_str(), &before), 0);
             WriteInPlace(f, cut);
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
         },
         true},
        {"cut by one byte",
         [&](const std::string& f) { ASSERT_EQ(::truncate(f.c_str(), good.size() - 1), 0); }, true},
        {"touched only",
         [&](const std::string& f) { ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), nullptr, 0), 0); },
         false},
    };
    std::vector<std::string> files;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string workId = "W" + std::to_string(i);
        Store().createWorkDirectory(workId);
        files.push_back(UboDataManager::workDirectoryPath(workId) + "/work-info.json");
        // Half of the works saved by the library, half written from outside.
        if (i % 2 == 0) {
            ASSERT_EQ(Store().saveWork(workId, good, ""), "{}");
        } else {
            WriteNew(files.back(), good);
        }
    }
    // Files changed only just now are read whole on every load; these are left alone long
    // enough to be remembered once found whole.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string workId = "W" + std::to_string(i);
        const std::string saved = dm_test::ReadFile(files[i]);
        // The second load may be answered from what the first one remembered, and both must return
        // the file's exact text.
        for (int load = 0; load < 2; ++load) {
            EXPECT_EQ(Store().getWork(workId).view(), saved) << load;
        }
        // The change comes after two good loads, so a stale memory of the whole file would give
        // the old text instead of the refusal.
        cases[i].change(files[i]);
        const std::string refused = UboDataManager::createErrorJson(
            300, "UBODataManager get Work Faild. not found  " + files[i]);
        EXPECT_EQ(Store().getWork(workId).view(), cases[i].refused ? refused : saved);
        // Repaired from outside, it is answered again.
        ReplaceByRename(files[i], saved);
        EXPECT_EQ(Store().getWork(workId).view(), saved);
    }
}

TEST_F(WorkStoreTest, APathThatIsNoRegularFileHasNoSizeAndNeverBlocks) {
    const std::string workId = "W";
    Store().createWorkDirectory(workId);
    // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody
    // does here. The library has to find out that the path is no regular file without such a wait.
    const std::string fifo = m_Env.Root().Path("photo.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string pictures = UboDataManager::picturesInWorkDirectoryPath(workId);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Store().registImage(workId, "I", fifo, "u"));
    // A folder is refused in the same way, and neither attempt leaves anything among the pictures.
    EXPECT_FALSE(Store().registImage(workId, "I", m_Env.Root().Path(), "u"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(fs::is_empty(pictures));
    errno = 0;
    // The copy routine refuses the FIFO when called directly too, so its protection does not
    // depend on the size check before it. No partial or temporary file may stay behind.
    EXPECT_FALSE(platform::CopyFileAtomically(fifo, pictures + "/copy"));
    EXPECT_TRUE(fs::is_empty(pictures));
}

TEST_F(WorkStoreTest, APhotoWhoseCopyFailsIsNotRegistered) {
    const std::string workId = "W";
    Store().createWorkDirectory(workId);
    const std::string photo = m_Env.Root().Path("a.png");
    // A 1 x 1 PNG header is enough for the size.
    const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0,    0,    0,
                                 13,   'I', 'H', 'D', 'R',  0,    0,    0,    1,    0,    0,
                                 0,    1,   8,   2,   0,    0,    0,    0x90, 0x77, 0x53, 0xDE};
    // Only these 33 bytes are written and no pixel data follows, so registering depends on the
    // header alone.
    std::ofstream(photo, std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
    // Succeeding once proves the photo good, so the failures below come from the missing pictures
    // folder and not from the image.
    ASSERT_TRUE(Store().registImage(workId, "I", photo, "u"));
    // With the folder gone the size can still be read, but the copy has nowhere to go.
    fs::remove_all(UboDataManager::picturesInWorkDirectoryPath(workId));
    EXPECT_FALSE(Store().registImage(workId, "J", photo, "u"));
    // The batch call reports the failed copy with the error whose text speaks of width and height,
    // so that code does not prove that the size was unreadable.
    EXPECT_EQ(Store().registImages(workId, {photo}, nullptr),
              UboDataManager::createErrorJson(7330, "UBODataManager regist image get w/h failed."));
}

}  // namespace
