// Tests of the data manager's logger and its file helpers: lines, levels, channels, rotation.
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <regex>

#include "UBODataManager.h"
#include "base/log/CFileUtil.h"
#include "base/log/CLogger.h"
#include "base/log/LoggerHelper.h"
#include "support/StoreEnvironment.h"

namespace {

using pelor::ubodatamanager::CLogger;
using pelor::ubodatamanager::util::CFileUtil;
using pelor::ubodatamanager::util::LoggerHelper;
namespace fs = std::filesystem;

// Runs the process-wide CLogger against a temporary folder and reads back what it wrote. A
// LoggerTest calls Start, which initializes the logger with the root folder and then creates its
// channels; messages go through the macros or Log, and LogLines reads the file whose name ends in
// today's local date. As the logger is shared by the whole process, its state is reset before and
// after each test. The CFileUtil tests stand apart and check joining paths, creating folders,
// listing them and removing them.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { dm_test::ResetProcessState(); }
    void TearDown() override { dm_test::ResetProcessState(); }

    CLogger& Logger() { return CLogger::GetInstance(); }
    // Sets the logger up over a data folder that does not exist yet.
    bool Start(int level, int channels, const char* fileName) {
        Logger().Initialize(Root(), &LoggerHelper::GetInstance());
        // The level comes in as an int and is cast here, so that tests can also pass values
        // outside the scale, such as 0 and 6.
        return Logger().Create("UboDataManager", static_cast<CLogger::LOG_LEVEL>(level), channels,
                               fileName);
    }
    std::string Root() const { return m_Folder.Path("data/Pelor/App"); }
    // For the name "test" on 5 January 2024 this gives logs/test_2024-01-05.log below the root.
    std::string LogFile(const std::string& name = "test") const {
        return Root() + "/logs/" + name + "_" + Today() + ".log";
    }
    std::vector<std::string> LogLines() const {
        return dm_test::Lines(dm_test::ReadFile(LogFile()));
    }

    dm_test::TempFolder m_Folder;
};

TEST_F(LoggerTest, FirstStartMakesTheFolderAndLinesCarryTimePidLevelAndEmptySource) {
    // Not even the first folder of the root path exists, so Create has to make all the levels down
    // to logs.
    ASSERT_FALSE(fs::exists(m_Folder.Path("data")));
    ASSERT_TRUE(Start(CLogger::LOG_LEVEL_TRACE, 2, "test"));
    LogD("count %d", 5);
    // The text holds both kinds of placeholder, printf's and the braces of spdlog's formatting. It
    // must come out unchanged, so an already formatted message may not be used as a format again.
    LogI("%s", "{braces} and %d stay text");
    LogE("error %s", "e");
    EXPECT_TRUE(Logger().Log("file.cpp", 42, CLogger::LOG_LEVEL_WARNING, "w"));
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 4u);
    const std::string pid = std::to_string(getpid());
    // Time with UTC offset, then process id, level letter, source, line number and the quoted
    // text. regex_match has to cover the whole line, so extra text at either end fails too.
    const std::string time = R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2},)";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(time + pid + R"(,D,,0,"count 5")")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1],
                                 std::regex(time + pid + R"(,I,,0,"\{braces\} and %d stay text")")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(time + pid + R"(,E,,0,"error e")")))
        << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(time + pid + R"(,W,file\.cpp,42,"w")")))
        << lines[3];
}

TEST_F(LoggerTest, TextsBelowErrorAreCutAt1023BytesErrorTextsStayWhole) {
    ASSERT_TRUE(Start(CLogger::LOG_LEVEL_TRACE, 2, "test"));
    const std::string text(5000, 'x');
    log_info(text.c_str());
    log_error(text.c_str());
    LogD("%s", text.c_str());
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    // Strips the quotes around the message. For a line ending in "abc" with its opening quote at
    // position p, the size is p + 5 and the length p + 5 - p - 2 = 3. Searching for the first
    // quote works because no field before the message holds one.
    const auto quoted = [](const std::string& line) {
        const std::size_t open = line.find('"');
        return line.substr(open + 1, line.size() - open - 2);
    };
    EXPECT_EQ(quoted(lines[0]), std::string(1023, 'x'));
    EXPECT_EQ(quoted(lines[1]), text);
    EXPECT_EQ(quoted(lines[2]), std::string(1023, 'x'));
}

TEST_F(LoggerTest, ChannelsDecideWhatIsBuilt) {
    struct Row {
        int channels;
        const char* fileName;
        bool created;
        bool logAnswer;
    };
    // With channels 0 nothing is built, yet Create and Log both succeed, even without a file name.
    // Channel 2 needs a name that is neither empty nor null, and 4 alone is refused. After a
    // refusal Log answers false. The last row follows a refused one and shows that a later Create
    // can succeed again.
    const Row rows[] = {
        {0, "test", true, true},   {2, "", false, false},    {2, nullptr, false, false},
        {4, "test", false, false}, {0, nullptr, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.channels);
        EXPECT_EQ(Start(CLogger::LOG_LEVEL_DEBUG, row.channels, row.fileName), row.created);
        EXPECT_EQ(Logger().Log("f", 1, CLogger::LOG_LEVEL_ERROR, "x"), row.logAnswer);
        // Also called with an empty and a null name, and after a failed Create; in none of these
        // cases may it make the folder.
        Logger().Rotate(row.fileName);
        EXPECT_FALSE(fs::exists(Root())) << "nothing may be written";
    }
}

TEST_F(LoggerTest, LevelsOutsideTheScaleWriteNothing) {
    // The scale runs from 1 to 5, so these are the values just outside it at both ends.
    for (int level : {0, 6}) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(Start(level, 2, "test"));
        for (int message = 1; message <= 5; ++message) {
            // True although nothing is written: a message the logger filters out still counts as
            // handled.
            EXPECT_TRUE(Logger().Log("f", 1, static_cast<CLogger::LOG_LEVEL>(message), "m"));
        }
        EXPECT_TRUE(LogLines().empty());
    }
    ASSERT_TRUE(Start(CLogger::LOG_LEVEL_TRACE, 2, "test"));
    // For the level of a single message the same values are an error, and Log answers false.
    EXPECT_FALSE(Logger().Log("f", 1, static_cast<CLogger::LOG_LEVEL>(6), "m"));
    EXPECT_FALSE(Logger().Log("f", 1, static_cast<CLogger::LOG_LEVEL>(0), "m"));
    EXPECT_TRUE(LogLines().empty());
    // The logger's level filters: error only lets error through.
    ASSERT_TRUE(Start(CLogger::LOG_LEVEL_ERROR, 2, "test"));
    LogD("d");
    LogE("e");
    ASSERT_EQ(LogLines().size(), 1u);
}

TEST_F(LoggerTest, StandardOutputChannel) {
    ASSERT_TRUE(Start(CLogger::LOG_LEVEL_DEBUG, 1, nullptr));
    testing::internal::CaptureStdout();
    LogI("to stdout");
    const std::string out = testing::internal::GetCapturedStdout();
    // Only the end of the line is compared, since time and process id change from run to run.
    EXPECT_NE(out.find(",I,,0,\"to stdout\"\n"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(Root()));
}

TEST_F(LoggerTest, RotateDeletesOnlyOlderDailyFilesOfItsName) {
    const std::string logs = Root() + "/logs";
    fs::create_directories(logs);
    std::vector<std::string> daily;
    for (int day = 1; day <= 10; ++day) {
        char name[32];
        // Two-digit days make the order by name the same as the order by date, from
        // app_2024-01-01.log to app_2024-01-10.log.
        std::snprintf(name, sizeof name, "app_2024-01-%02d.log", day);
        daily.push_back(name);
    }
    // Near misses of the pattern name_YYYY-MM-DD.log: no date, another name, something before the
    // name, something after the ending, and month and day with a single digit. Several look older
    // than the daily files, so a looser match would delete them.
    const std::vector<std::string> foreign = {"app_notes.txt",        "other.log",
                                              "myapp_2024-01-01.log", "app_2024-01-01.log.old",
                                              "app_2024-1-1.log",     "libcms_app_2023-01-01.log",
                                              "app_2023-01-01.log.d"};
    fs::create_directory(logs + "/app_2023-01-01.log.d");
    for (const std::string& name : daily) std::ofstream(logs + "/" + name) << "x";
    for (const std::string& name : foreign) {
        // The name ending in .log.d already exists as a folder and must not be opened as a file.
        if (!fs::exists(logs + "/" + name)) std::ofstream(logs + "/" + name) << "x";
    }
    ASSERT_TRUE(Start(CLogger::LOG_LEVEL_DEBUG, 1, nullptr));  // Rotate runs for stdout only too
    Logger().Rotate("app");
    for (int i = 0; i < 10; ++i) {
        // Of ten daily files the newest seven stay: indexes 0 to 2, days 1 to 3, are deleted and
        // days 4 to 10 are kept.
        EXPECT_EQ(fs::exists(logs + "/" + daily[i]), i >= 3) << daily[i];
    }
    for (const std::string& name : foreign) {
        EXPECT_TRUE(fs::exists(logs + "/" + name)) << name;
    }
}

TEST_F(LoggerTest, DestroyImplKeepsTheProcessWideDefaultLogger) {
    ASSERT_TRUE(Start(CLogger::LOG_LEVEL_DEBUG, 2, "test"));
    Logger().DestroyImpl();
    // The default logger is shared by everything in the process that uses spdlog. Dropping all
    // registered loggers would take it along, so DestroyImpl may only give up its own.
    EXPECT_NE(spdlog::default_logger_raw(), nullptr);
    // Logging after the teardown is allowed and simply answers false.
    EXPECT_FALSE(Logger().Log("f", 1, CLogger::LOG_LEVEL_ERROR, "after"));
    EXPECT_TRUE(LogLines().empty());
}

TEST(CFileUtil, CombineTable) {
    struct Row {
        const char* first;
        const char* second;
        const char* expected;
    };
    // Inside the first part each pair of slashes becomes one in a single pass, so longer runs are
    // not flattened: three or four slashes become two, and two become one. Between the parts there
    // is exactly one slash, whether neither, one or both bring their own. An empty first part
    // still gets it, giving "/b".
    const Row rows[] = {
        {"a/", "/b", "a/b"},      {"a", "b", "a/b"},        {"", "b", "/b"},
        {"a///b", "c", "a//b/c"}, {"a//", "b", "a/b"},      {"a/", "b", "a/b"},
        {"a", "/b", "a/b"},       {"/r//s", "t", "/r/s/t"}, {"a////b", "c", "a//b/c"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CFileUtil::Combine(row.first, row.second), row.expected)
            << row.first << " + " << row.second;
    }
}

TEST(CFileUtil, CreateListAndRemoveNeverFollowLinks) {
    dm_test::TempFolder folder;
    const std::string made = folder.Path("made");
    EXPECT_EQ(CFileUtil::CreateDirectory(made), made);
    // The path comes back only for a folder made by this very call; one that already exists gives
    // an empty text, as does a missing parent.
    EXPECT_EQ(CFileUtil::CreateDirectory(made), "");
    EXPECT_EQ(CFileUtil::CreateDirectory(folder.Path("no/parents")), "");
    EXPECT_TRUE(CFileUtil::FileExists(made));

    const std::string target = folder.Path("target");
    fs::create_directory(target);
    std::ofstream(target + "/keep.txt") << "k";
    fs::create_directory_symlink(target, made + "/link");
    std::ofstream(made + "/file.txt") << "f";
    std::vector<std::string> names;
    CFileUtil::GetFileList(names, made);
    // Folder entries come in no fixed order, so they are sorted before comparing.
    std::sort(names.begin(), names.end());
    // The link is listed under its own name, and keep.txt behind it is not listed.
    EXPECT_EQ(names, (std::vector<std::string>{"file.txt", "link"}));

    // A link given itself goes, and what it points to stays.
    const std::string direct = folder.Path("direct");
    fs::create_directory_symlink(target, direct);
    CFileUtil::RemoveFile(direct);
    // symlink_status looks at the link itself; a plain exists would follow it and could miss a
    // link left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(direct)));
    EXPECT_TRUE(fs::exists(target + "/keep.txt"));

    // This folder is not empty and holds a link to target, so the removal has to go through its
    // entries and delete the link without entering it.
    CFileUtil::RemoveFile(made);
    EXPECT_FALSE(fs::exists(made));
    EXPECT_TRUE(fs::exists(target + "/keep.txt"));
}

}  // namespace
