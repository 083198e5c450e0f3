// Tests of the platform layer: locale names, user folders, atomic files and batches, and more.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/SystemLocale.h"
#include "support/DmTestEnvironment.h"
#include "support/RecordingFileSync.h"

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
    // The encoding and the modifier are dropped, even when both are present. Chinese names gain a
    // script in the identifier only: Hant for TW and MO, Hans for SG and for no country. C, POSIX
    // and the empty name all give English without a country.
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
    // A relative folder counts as not set, so the answer is the default below HOME, just as for
    // the variable without a value on the next line.
    ScopedEnv data("XDG_DATA_HOME", "relative/data");
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(platform::ApplicationSupportFolder(), "/home/tester/.local/share");
    EXPECT_EQ(platform::ConfigFolder(), "/home/tester/.config");

    // Without HOME the folder comes from the password entry of the effective user, which is why
    // the test looks up geteuid() and not getuid().
    ScopedEnv noHome("HOME", std::nullopt);
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(platform::HomeFolder(), entry->pw_dir);
}

TEST(Folders, DocumentsFromUserDirsThenHomeDocumentsThenHome) {
    TempFolder root;
    ScopedEnv home("HOME", root.Path());
    ScopedEnv config("XDG_CONFIG_HOME", root.Path("cfg"));
    // Neither the user-dirs file nor a Documents folder exists yet, so HOME itself is the last
    // resort.
    EXPECT_EQ(platform::DocumentsFolder(), root.Path());
    fs::create_directory(root.Path("Documents"));
    EXPECT_EQ(platform::DocumentsFolder(), root.Path("Documents"));
    fs::create_directory(root.Path("cfg"));
    std::ofstream(root.Path("cfg/user-dirs.dirs"))
        << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n";
    // Docs is never created: the entry in user-dirs.dirs wins over the existing Documents folder
    // without a check that its target exists. $HOME in the entry is replaced by the variable's
    // value.
    EXPECT_EQ(platform::DocumentsFolder(), root.Path("Docs"));
}

TEST(AtomicFile, ReplacesWholeAndLeavesTheOldFileOnFailure) {
    TempFolder root;
    const std::string path = root.Path("f.json");
    ASSERT_TRUE(platform::WriteFileAtomically(path, "old"));
    ASSERT_TRUE(platform::WriteFileAtomically(path, "new"));
    EXPECT_EQ(Read(path), "new");
    chmod(root.Path().c_str(), 0500);  // no temporary file can be made beside it
    // Root may write in the folder whatever its mode, so the failure can only be expected for
    // other users.
    if (geteuid() != 0) {
        EXPECT_FALSE(platform::WriteFileAtomically(path, "newer"));
        EXPECT_EQ(Read(path), "new");
    }
    // The write permission comes back so that the folder's contents can be changed and removed
    // again.
    chmod(root.Path().c_str(), 0700);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root.Path())) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file stays behind";
    // A missing parent folder is a failure; it is not created on the way.
    EXPECT_FALSE(platform::WriteFileAtomically(root.Path("missing/f.json"), "x"));
}

// Every regular file below folder, by its path relative to folder.
std::set<std::string> FilesBelow(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
    }
    return files;
}

TEST(AtomicFileBatch, TargetsChangeOnlyAtTheCommit) {
    TempFolder root;
    fs::create_directories(root.Path("a/b"));
    ASSERT_TRUE(platform::WriteFileAtomically(root.Path("old.txt"), "old"));
    {
        platform::AtomicFileBatch batch;
        ASSERT_TRUE(batch.add(root.Path("old.txt"), "first"));
        ASSERT_TRUE(batch.add(root.Path("a/b/new.txt"), "new"));
        // The same target may be added twice, and the later content is the one committed.
        ASSERT_TRUE(batch.add(root.Path("old.txt"), "second"));
        // A refused add does not spoil the batch: the commit below still succeeds with the other
        // files.
        EXPECT_FALSE(batch.add(root.Path("missing/x.txt"), "x"));
        // Nothing has changed yet; the new contents wait under temporary names.
        EXPECT_EQ(Read(root.Path("old.txt")), "old");
        EXPECT_FALSE(fs::exists(root.Path("a/b/new.txt")));
        // The three files are old.txt and one temporary file for each of the two targets. The
        // replaced "first" and the refused add have left none behind.
        EXPECT_EQ(FilesBelow(root.Path()).size(), 3u);
        EXPECT_TRUE(batch.commit());
    }
    EXPECT_EQ(Read(root.Path("old.txt")), "second");
    EXPECT_EQ(Read(root.Path("a/b/new.txt")), "new");
    EXPECT_EQ(FilesBelow(root.Path()), (std::set<std::string>{"old.txt", "a/b/new.txt"}));
}

// A package may hold more files than the process may have open at once.
TEST(AtomicFileBatch, HoldsMoreFilesThanTheProcessMayOpen) {
    TempFolder root;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process can raise the soft one
    // again without privileges.
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // Nothing is checked until the limit is back: a failing check needs descriptors of its own.
    int added = 0;
    bool committed = false;
    {
        // The batch ends inside this block, so both its commit and its cleanup run under the low
        // limit. 200 files against 64 descriptors work only if the batch does not keep one open
        // for each file.
        platform::AtomicFileBatch batch;
        while (added < 200 && batch.add(root.Path("f" + std::to_string(added)), "x")) ++added;
        committed = batch.commit();
    }
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(added, 200);
    EXPECT_TRUE(committed);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root.Path())) ++files;
    // Exactly one entry for each added file also shows that no temporary file remains.
    EXPECT_EQ(files, static_cast<std::size_t>(added));
}

// A copied file takes the rest of the source from where its descriptor stands, whether the
// kernel copies it (a file) or it is read and written (a pipe, which the kernel's copy refuses).
TEST(AtomicFileBatch, CopiesTheRestOfAnOpenFile) {
    TempFolder root;
    std::string content;
    // The letters repeat every 23 bytes, so a copy that started at the wrong place would differ at
    // once: offset 7 is 'h', offset 0 is 'a'.
    for (int i = 0; i < 100000; ++i) content += static_cast<char>('a' + i % 23);
    ASSERT_TRUE(platform::WriteFileAtomically(root.Path("source"), content));
    const int file = open(root.Path("source").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    ASSERT_EQ(lseek(file, 7, SEEK_SET), 7);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // Ten bytes fit into the pipe's buffer, so this write returns although nobody is reading yet.
    ASSERT_EQ(write(pipeEnds[1], "piped text", 10), 10);
    // The reader sees the end of the data only when the last write end is closed; left open, the
    // copy would wait forever.
    close(pipeEnds[1]);
    {
        platform::AtomicFileBatch batch;
        EXPECT_TRUE(batch.addCopy(file, root.Path("from-file")));
        EXPECT_TRUE(batch.addCopy(pipeEnds[0], root.Path("from-pipe")));
        EXPECT_FALSE(fs::exists(root.Path("from-file")));
        EXPECT_TRUE(batch.commit());
    }
    // The batch does not take over the descriptors. They stay open until it has ended, and the
    // test closes them.
    close(file);
    close(pipeEnds[0]);
    EXPECT_EQ(Read(root.Path("from-file")), content.substr(7));
    EXPECT_EQ(Read(root.Path("from-pipe")), "piped text");
    EXPECT_EQ(FilesBelow(root.Path()), (std::set<std::string>{"source", "from-file", "from-pipe"}));
}

TEST(AtomicFileBatch, ABatchEndedWithoutCommitChangesNothing) {
    TempFolder root;
    ASSERT_TRUE(platform::WriteFileAtomically(root.Path("f.txt"), "old"));
    {
        platform::AtomicFileBatch batch;
        ASSERT_TRUE(batch.add(root.Path("f.txt"), "new"));
        ASSERT_TRUE(batch.add(root.Path("g.txt"), "new"));
    }
    // The end of the batch removes the temporary files of both targets, so g.txt leaves no trace
    // and f.txt is alone.
    EXPECT_EQ(FilesBelow(root.Path()), std::set<std::string>{"f.txt"});
    EXPECT_EQ(Read(root.Path("f.txt")), "old");
}

using Kind = dm_test::RecordingFileSync::Kind;

// Every file of a batch is flushed before the first rename, and each folder from the targets' up
// to the batch's root after the last one, so a new folder's entry is on disk with its files.
TEST(AtomicFileBatch, FlushesEveryFileBeforeAnyRenameAndTheFoldersAfter) {
    TempFolder root;
    fs::create_directories(root.Path("new/deep"));
    dm_test::RecordingFileSync sync;
    std::vector<std::string> targets;
    {
        // The root given here tells the batch how far up to flush folders; the check of the
        // folders at the end depends on it.
        platform::AtomicFileBatch batch(root.Path());
        for (int i = 0; i < 9; ++i) {
            // Even numbers go to new/deep and odd ones straight into the root, so the batch has
            // targets in two folders at different depths.
            targets.push_back(root.Path(i % 2 == 0 ? "new/deep/f" : "g") + std::to_string(i));
            ASSERT_TRUE(batch.add(targets.back(), "content " + std::to_string(i)));
        }
        ASSERT_TRUE(batch.commit());
    }
    const auto events = sync.Events();
    // -1 means not seen. If no rename were recorded, the comparison below would fail, since no
    // index is less than -1.
    long lastFlush = -1, firstRename = -1, lastRename = -1;
    for (long i = 0; i < static_cast<long>(events.size()); ++i) {
        if (events[i].kind == Kind::SyncFile) lastFlush = i;
        if (events[i].kind == Kind::Rename && firstRename < 0) firstRename = i;
        if (events[i].kind == Kind::Rename) lastRename = i;
    }
    EXPECT_LT(lastFlush, firstRename);
    for (const std::string& target : targets) {
        // A target is durable only once its folder has been flushed after its rename, so the index
        // must lie behind the last rename of the whole batch.
        EXPECT_GT(dm_test::DurableAt(events, target), lastRename) << target;
        // rfind from position 0 can match only at the start, which makes it a test for the prefix.
        EXPECT_EQ(Read(target).rfind("content ", 0), 0u);
    }
    std::set<std::string> folders;
    for (const auto& event : events) {
        if (event.kind == Kind::SyncFolder) folders.insert(event.path);
    }
    // The folder "new" holds no target itself, but it holds the entry of "deep" and so must be
    // flushed too.
    EXPECT_EQ(folders,
              (std::set<std::string>{root.Path(), root.Path("new"), root.Path("new/deep")}));
}

// A flush or rename that fails renames nothing more, leaves no temporary file and is answered.
TEST(AtomicFileBatch, AFailedFlushOrRenameIsAnsweredAndLeavesNoTemporaryFile) {
    const Kind kinds[] = {Kind::SyncFile, Kind::Rename, Kind::SyncFolder};
    for (const Kind kind : kinds) {
        TempFolder root;
        dm_test::RecordingFileSync sync;
        // Every event of the kind fails, so the first one already stops the commit.
        sync.FailWhere([kind](const auto& event) { return event.kind == kind; });
        {
            platform::AtomicFileBatch batch;
            ASSERT_TRUE(batch.add(root.Path("a"), "a"));
            ASSERT_TRUE(batch.add(root.Path("b"), "b"));
            EXPECT_FALSE(batch.commit());
        }
        const std::set<std::string> left = FilesBelow(root.Path());
        // Folders are flushed after the renames, so by then both files are in place and stay
        // there; only the answer tells of the failure. With the other two kinds no rename has
        // succeeded and the folder is empty.
        if (kind == Kind::SyncFolder) {
            EXPECT_EQ(left, (std::set<std::string>{"a", "b"}));
        } else {
            EXPECT_TRUE(left.empty()) << static_cast<int>(kind);
        }
    }
}

// One file replaced alone: a failed flush or rename keeps the old content and is answered; a
// failed folder flush is answered although the new content stands.
TEST(WriteFileAtomically, AFailedFlushOrRenameKeepsTheOldFile) {
    struct Row {
        Kind kind;
        const char* content;
    };
    const Row rows[] = {{Kind::SyncFile, "old"}, {Kind::Rename, "old"}, {Kind::SyncFolder, "new"}};
    for (const Row& row : rows) {
        TempFolder root;
        const std::string path = root.Path("f.json");
        ASSERT_TRUE(platform::WriteFileAtomically(path, "old"));
        // The recorder starts after the old content is written, so the failure meets only the
        // replacement and the copy.
        dm_test::RecordingFileSync sync;
        sync.FailWhere([&row](const auto& event) { return event.kind == row.kind; });
        EXPECT_FALSE(platform::WriteFileAtomically(path, "new"));
        // The copy goes through the same steps and must report the same failure, whichever content
        // the source holds by now.
        EXPECT_FALSE(platform::CopyFileAtomically(path, root.Path("copy")));
        EXPECT_EQ(Read(path), row.content);
        EXPECT_EQ(FilesBelow(root.Path()).count("f.json"), 1u);
        std::size_t temporary = 0;
        // Only temporary names are counted, not the exact set of files, because after a failed
        // folder flush the finished copy may stand beside f.json.
        for (const std::string& name : FilesBelow(root.Path())) {
            temporary += platform::IsTemporaryFileName(name);
        }
        EXPECT_EQ(temporary, 0u);
    }
}

TEST(AtomicFileBatch, TemporaryNamesAndTheirRemoval) {
    struct Row {
        const char* name;
        bool temporary;
    };
    // A temporary name ends in .tmp- or .part and exactly six ASCII letters or digits, with
    // something before the suffix. Five or seven characters, an underscore, a hyphen after .part
    // or a further extension make it an ordinary name, which the removal must leave alone.
    const Row rows[] = {
        {"a.svg.tmp-AbC123", true},   {"stamp-list.json.tmp-000000", true},
        {"a.tmp-12345", false},       {"a.tmp-1234567", false},
        {"a.tmp-12_456", false},      {".tmp-abcdef", false},
        {"a.tmp-abcdef.png", false},  {"a.svg", false},
        {"t.zip.partX1y2Z3", true},   {"t.zip.part12345", false},
        {"t.zip.part-abcdef", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(platform::IsTemporaryFileName(row.name), row.temporary) << row.name;
    }
    TempFolder root;
    fs::create_directories(root.Path("sub"));
    for (const char* name : {"keep.txt", "x.txt.tmp-Q1w2E3", "sub/y.png.tmp-zzzzzz", "sub/z.png",
                             "d.zip.partAbCdEf"}) {
        std::ofstream(root.Path(name)) << "x";
    }
    // With false only the folder itself is cleared: both temporary files at the top go, and the
    // one in sub stays until the call with true.
    platform::RemoveTemporaryFiles(root.Path(), false);
    EXPECT_EQ(FilesBelow(root.Path()),
              (std::set<std::string>{"keep.txt", "sub/y.png.tmp-zzzzzz", "sub/z.png"}));
    platform::RemoveTemporaryFiles(root.Path(), true);
    EXPECT_EQ(FilesBelow(root.Path()), (std::set<std::string>{"keep.txt", "sub/z.png"}));
}

}  // namespace
