// The logger is a process-wide singleton; every test runs in a process of its own under ctest,
// so each one starts with a logger that was never created.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CApplicationContext.h"
#include "support/TempFolder.h"
#include "util/CLogger.h"
#include "util/CTavoException.h"

using pelor::sdk::rendering::CApplicationContext;
using pelor::sdk::rendering::util::CLogger;
using pelor::sdk::rendering::util::CTavoErrorMessage;
using pelor::sdk::rendering::util::CTavoException;
namespace fs = std::filesystem;

namespace {

// A daily file has the fixed prefix, a zero-padded date and the .log ending, so
// TAVOSDK_2000-01-04.log matches, while TAVOSDK_notes.log or a one-digit month does not.
const std::regex kDailyName(R"(^TAVOSDK_\d{4}-\d{2}-\d{2}\.log$)");

// Puts a backslash before each regex metacharacter, so a file name or log text matches literally:
// "f.cpp" becomes "f\.cpp" and its dot no longer stands for any character. In the replacement, $&
// is the matched character itself.
std::string Escape(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// "<date>T<time><zone>,<pid>,<letter>,<file>,<line>,"<text>""
std::regex LinePattern(char letter, const std::string& file, int line, const std::string& text) {
    // Group 1 captures the date, which a test compares with the date in the daily file's name. The
    // process id is the test's own, because the logger runs in the same process. Quotes inside the
    // text are expected unescaped, just as they were logged.
    return std::regex(R"(^(\d{4}-\d{2}-\d{2})T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2},)" +
                      std::to_string(getpid()) + "," + letter + "," + Escape(file) + "," +
                      std::to_string(line) + ",\"" + Escape(text) + "\"$");
}

// Uses local time and not UTC, since the daily file is named after the local date; near midnight
// the two can be a day apart.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Ten characters of date and the terminating zero need 11 bytes.
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// A newline ends a line and does not start another: "a\nb\n" gives a and b, "a\n\nb" keeps the
// empty line in the middle, and an empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        // A last line without its newline still counts, so a cut-off line shows up in the
        // comparisons instead of vanishing.
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Gives each test a temporary base folder of its own and reads back what the logger left in its
// "log" subfolder. The folder is a member, so it exists for as long as the test body runs.
class LoggerTest : public ::testing::Test {
protected:
    // The base path has to be set before a test calls Create, because the log folder is made below
    // it. A failed assertion here makes gtest skip the test body, so no test logs into an unset
    // location.
    void SetUp() override {
        ASSERT_FALSE(m_Base.Path().empty());
        CApplicationContext::GetInstance().setApplicationBasePath(m_Base.Path());
    }

    CLogger& Logger() { return CLogger::GetInstance(); }
    std::string LogFolder() const { return m_Base / "log"; }

    // The level is a plain int so that tests can pass values outside the enum, such as 6 or -1.
    // The channels are bits: 1 is standard output, 2 is the daily file, 3 is both and 0 is
    // neither. The default file name is the prefix that kDailyName looks for.
    bool Create(int level, int channels, const char* fileName = "TAVOSDK") {
        return Logger().Create("Logger", static_cast<CLogger::LOG_LEVEL>(level), channels,
                               fileName);
    }

    std::vector<std::string> LogFolderNames() const {
        std::vector<std::string> names;
        std::error_code ec;
        // With an error code the iterator does not throw on a folder that cannot be opened; it
        // starts at its end, and the list comes back empty.
        for (const auto& entry : fs::directory_iterator(LogFolder(), ec)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified; sorting lets a test compare the complete list with an
        // expected one.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The lines of the one daily file in the log folder.
    std::vector<std::string> DailyLines() {
        std::vector<std::string> daily;
        for (const auto& name : LogFolderNames()) {
            if (std::regex_match(name, kDailyName)) {
                daily.push_back(name);
            }
        }
        // ASSERT macros return without a value and cannot be used in this function. The
        // expectation records the failure, and the empty result then stops callers that assert a
        // line count. Callers that expect no lines still need the daily file to exist.
        EXPECT_EQ(daily.size(), 1u);
        if (daily.size() != 1) {
            return {};
        }
        // Kept so that a test can check the file name against the date inside its lines.
        m_DailyName = daily.front();
        return SplitLines(ReadBytes(LogFolder() + "/" + daily.front()));
    }

    TempFolder m_Base;
    std::string m_DailyName;
};

// A logger that was never created counts as success, unlike one whose Create failed or that was
// destroyed: those make Log answer false.
TEST_F(LoggerTest, BeforeCreateLogAnswersTrueAndWritesNothing) {
    EXPECT_TRUE(Logger().Log("f.cpp", 1, CLogger::LOG_LEVEL_ERROR, "text"));
    EXPECT_TRUE(Logger().OutputLog("f.cpp", 1, CLogger::LOG_LEVEL_ERROR, "text"));
    EXPECT_FALSE(fs::exists(LogFolder()));
}

TEST_F(LoggerTest, LineCarriesTimeZonePidLevelFileLineAndQuotedText) {
    ASSERT_TRUE(Create(CLogger::LOG_LEVEL_TRACE, 2));
    // The macro supplies the line number of the place where it stands, so the logging call has to
    // stay directly below this statement.
    const int line = __LINE__ + 1;
    // The braces and the "%d" passed as an argument must come out unchanged. They would not if the
    // finished text went through a second round of formatting, be it printf style or spdlog's own.
    EXPECT_TRUE(TAVO_LOG(LOG_LEVEL_INFO, "value %d, \"quoted\" {} %s", 42, "%d"));
    const auto lines = DailyLines();
    ASSERT_EQ(lines.size(), 1u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        lines[0], match, LinePattern('I', "CLoggerTest.cpp", line, "value 42, \"quoted\" {} %d")))
        << lines[0];
    // The daily file is named after the local date of its lines.
    EXPECT_EQ(m_DailyName, "TAVOSDK_" + match[1].str() + ".log");
}

TEST_F(LoggerTest, EachLevelHasItsLetter) {
    ASSERT_TRUE(Create(CLogger::LOG_LEVEL_TRACE, 2));
    // The level doubles as the line number, so the entry at index i must carry line i + 1 and a
    // swapped order would be noticed.
    for (int level = 1; level <= 5; ++level) {
        EXPECT_TRUE(Logger().Log("f.cpp", level, static_cast<CLogger::LOG_LEVEL>(level), "x"));
    }
    const auto lines = DailyLines();
    ASSERT_EQ(lines.size(), 5u);
    const char letters[] = {'T', 'D', 'I', 'W', 'E'};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], LinePattern(letters[i], "f.cpp", i + 1, "x")))
            << lines[i];
    }
}

TEST_F(LoggerTest, TextsBelowTheErrorLevelAreCutAt1023Characters) {
    ASSERT_TRUE(Create(CLogger::LOG_LEVEL_TRACE, 2));
    // The cut falls inside the second half: 1023 characters are the 1000 a's and 23 b's. The error
    // level must keep all 2000.
    const std::string text = std::string(1000, 'a') + std::string(1000, 'b');
    for (int level = 1; level <= 5; ++level) {
        Logger().Log("f.cpp", 1, static_cast<CLogger::LOG_LEVEL>(level), "%s", text.c_str());
    }
    Logger().OutputLog("f.cpp", 2, CLogger::LOG_LEVEL_INFO, text);
    const auto lines = DailyLines();
    ASSERT_EQ(lines.size(), 6u);
    // E is left out on purpose: the first four entries are the shortened ones, and index 4, the
    // error line, is checked against the full text below.
    const char letters[] = {'T', 'D', 'I', 'W'};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(
            std::regex_match(lines[i], LinePattern(letters[i], "f.cpp", 1, text.substr(0, 1023))));
    }
    EXPECT_TRUE(std::regex_match(lines[4], LinePattern('E', "f.cpp", 1, text)));
    // A finished text is written as it is.
    EXPECT_TRUE(std::regex_match(lines[5], LinePattern('I', "f.cpp", 2, text)));
}

TEST_F(LoggerTest, ExceptionLinesNameTheCodeAndTheAdditionalMessage) {
    ASSERT_TRUE(Create(CLogger::LOG_LEVEL_TRACE, 2));
    // The additional message follows the name and code after one space. Without one, the line ends
    // at the closing parenthesis, with no trailing space.
    const CTavoException withText(CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR, "disk gone");
    const CTavoException bare(CTavoErrorMessage::TAVOSDK_INIT_ERROR);
    EXPECT_TRUE(Logger().Log("f.cpp", 1, CLogger::LOG_LEVEL_ERROR, withText));
    EXPECT_TRUE(Logger().Log("f.cpp", 2, CLogger::LOG_LEVEL_WARNING, bare));
    const auto lines = DailyLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(
        lines[0], LinePattern('E', "f.cpp", 1, "exception: Open file error(2011) disk gone")));
    EXPECT_TRUE(
        std::regex_match(lines[1], LinePattern('W', "f.cpp", 2, "exception: Init error(2001)")));
}

// Being filtered out is not a failure: Log answers true for the dropped line as well, and only the
// file shows the difference.
TEST_F(LoggerTest, LevelFilterDropsLowerLevels) {
    ASSERT_TRUE(Create(CLogger::LOG_LEVEL_WARNING, 2));
    EXPECT_TRUE(Logger().Log("f.cpp", 1, CLogger::LOG_LEVEL_INFO, "dropped"));
    EXPECT_TRUE(Logger().Log("f.cpp", 2, CLogger::LOG_LEVEL_WARNING, "kept"));
    const auto lines = DailyLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], LinePattern('W', "f.cpp", 2, "kept")));
}

class LoggerOffLevelTest : public LoggerTest, public ::testing::WithParamInterface<int> {};

// Such a level does not make Create fail. DailyLines expects exactly one daily file, so the file
// is there but stays empty.
TEST_P(LoggerOffLevelTest, ConfiguredLevelOutsideOneToFiveWritesNothing) {
    ASSERT_TRUE(Create(GetParam(), 2));
    EXPECT_TRUE(Logger().Log("f.cpp", 1, CLogger::LOG_LEVEL_ERROR, "x"));
    EXPECT_TRUE(DailyLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Levels, LoggerOffLevelTest, ::testing::Values(0, 6, -1));

// A line whose own level is outside 1 to 5 is refused with false, in contrast to a valid level
// that the filter drops. Both ends of the range are tried.
TEST_F(LoggerTest, LineAtLevelSixIsNotWritten) {
    ASSERT_TRUE(Create(CLogger::LOG_LEVEL_TRACE, 2));
    EXPECT_FALSE(Logger().Log("f.cpp", 1, static_cast<CLogger::LOG_LEVEL>(6), "x"));
    EXPECT_FALSE(Logger().Log("f.cpp", 1, static_cast<CLogger::LOG_LEVEL>(0), "x"));
    EXPECT_TRUE(DailyLines().empty());
}

TEST_F(LoggerTest, AppendsToTheFileOfTheDay) {
    fs::create_directories(LogFolder());
    const std::string today = LogFolder() + "/TAVOSDK_" + Today() + ".log";
    // The earlier content ends in a newline, so the appended entry starts on a line of its own and
    // the split gives exactly two.
    WriteBytes(today, "earlier line\n");
    ASSERT_TRUE(Create(CLogger::LOG_LEVEL_TRACE, 2));
    Logger().Log("f.cpp", 1, CLogger::LOG_LEVEL_INFO, "later");
    const auto lines = SplitLines(ReadBytes(today));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "earlier line");
    EXPECT_TRUE(std::regex_match(lines[1], LinePattern('I', "f.cpp", 1, "later")));
}

TEST_F(LoggerTest, ChannelsZeroSucceedsAndNeverWritesOrDeletes) {
    ASSERT_TRUE(Create(CLogger::LOG_LEVEL_TRACE, 0));
    EXPECT_FALSE(fs::exists(LogFolder()));
    EXPECT_TRUE(Logger().Log("f.cpp", 1, CLogger::LOG_LEVEL_ERROR, "x"));

    fs::create_directories(LogFolder());
    // Nine files are two more than rotation keeps when the file channel is on, so a Rotate that
    // ignored the channel setting would leave fewer than nine.
    for (int day = 1; day <= 9; ++day) {
        WriteBytes(LogFolder() + "/TAVOSDK_2000-01-0" + std::to_string(day) + ".log", "");
    }
    Logger().Rotate("TAVOSDK");
    EXPECT_EQ(LogFolderNames().size(), 9u);
}

// One set of Create arguments that must be refused.
struct BadCreateCase {
    const char* name;
    int channels;
    const char* fileName;
};

// gtest finds this function through the namespace of the type and uses it to describe a failing
// case. The null file name needs its own branch, because streaming a null character pointer is
// undefined.
void PrintTo(const BadCreateCase& c, std::ostream* os) {
    *os << "name \"" << c.name << "\", channels " << c.channels << ", file "
        << (c.fileName ? c.fileName : "null");
}

class LoggerBadCreateTest : public LoggerTest,
                            public ::testing::WithParamInterface<BadCreateCase> {};

// Log answers false after a failed Create, whereas it answers true when Create was never called;
// the failed attempt must not leave a log folder behind either.
TEST_P(LoggerBadCreateTest, FailsAndLeavesLogAnsweringFalse) {
    const auto& c = GetParam();
    EXPECT_FALSE(Logger().Create(c.name, CLogger::LOG_LEVEL_TRACE, c.channels, c.fileName));
    EXPECT_FALSE(Logger().Log("f.cpp", 1, CLogger::LOG_LEVEL_ERROR, "x"));
    EXPECT_FALSE(fs::exists(LogFolder()));
}

// Channels 4 and 8 contain neither known bit. An empty or null file name is refused once the file
// bit is set, even together with standard output (3), and an empty logger name is refused for
// either channel.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoggerBadCreateTest,
    ::testing::Values(BadCreateCase{"Logger", 4, "TAVOSDK"}, BadCreateCase{"Logger", 8, "TAVOSDK"},
                      BadCreateCase{"Logger", 2, ""}, BadCreateCase{"Logger", 2, nullptr},
                      BadCreateCase{"Logger", 3, ""}, BadCreateCase{"", 2, "TAVOSDK"},
                      BadCreateCase{"", 1, "TAVOSDK"}));

// The failure is not sticky: a later Create with valid arguments replaces the failed state, and
// lines are written again.
TEST_F(LoggerTest, FailedCreateCanBeRetried) {
    EXPECT_FALSE(Create(CLogger::LOG_LEVEL_TRACE, 2, ""));
    ASSERT_TRUE(Create(CLogger::LOG_LEVEL_TRACE, 2));
    EXPECT_TRUE(Logger().Log("f.cpp", 1, CLogger::LOG_LEVEL_INFO, "x"));
    EXPECT_EQ(DailyLines().size(), 1u);
}

TEST_F(LoggerTest, LogFolderThatCannotBeCreatedFailsCreate) {
    // The base path is an ordinary file, so no folder can be made below it, whatever rights the
    // process has.
    const std::string file = m_Base / "plain";
    WriteBytes(file, "x");
    CApplicationContext::GetInstance().setApplicationBasePath(file);
    // Capturing has to start before Create, since the message is printed during that call.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Create(CLogger::LOG_LEVEL_TRACE, 2));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "CreateDirectory(" + file + "/log) error");
    EXPECT_FALSE(Logger().Log("f.cpp", 1, CLogger::LOG_LEVEL_ERROR, "x"));
}

TEST_F(LoggerTest, StandardOutputNeedsNoFileName) {
    ASSERT_TRUE(Create(CLogger::LOG_LEVEL_TRACE, 1, ""));
    // The logger already exists when capturing starts. Its output is still caught, because gtest
    // redirects the file descriptor beneath stdout.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Logger().Log("f.cpp", 7, CLogger::LOG_LEVEL_DEBUG, "to stdout"));
    const auto lines = SplitLines(testing::internal::GetCapturedStdout());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], LinePattern('D', "f.cpp", 7, "to stdout"))) << lines[0];
    EXPECT_FALSE(fs::exists(LogFolder()));
}

TEST_F(LoggerTest, BothChannelsGetTheLine) {
    ASSERT_TRUE(Create(CLogger::LOG_LEVEL_TRACE, 3));
    testing::internal::CaptureStdout();
    Logger().Log("f.cpp", 7, CLogger::LOG_LEVEL_INFO, "both");
    const auto out = SplitLines(testing::internal::GetCapturedStdout());
    const auto file = DailyLines();
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(file.size(), 1u);
    // Comparing the complete lines also covers the time stamp: both channels must show the same
    // moment for one Log call.
    EXPECT_EQ(out[0], file[0]);
}

TEST_F(LoggerTest, RotateKeepsTheSevenNewestDailyFilesAndNothingElseIsTouched) {
    fs::create_directories(LogFolder());
    for (int day = 1; day <= 9; ++day) {
        WriteBytes(LogFolder() + "/TAVOSDK_2000-01-0" + std::to_string(day) + ".log", "old");
    }
    // Near misses of the daily pattern: no date, a longer prefix, something after .log, another
    // ending, another prefix and a one-digit month. All are dated before the old daily files or
    // not at all, so a loose match would delete them first.
    const std::vector<std::string> others = {
        "TAVOSDK_notes.log",          "XTAVOSDK_1999-01-01.log",
        "TAVOSDK_1999-01-01.log.bak", "other.txt",
        "TAVOSDK_1999-01-01.txt",     "OTHER_1999-01-01.log",
        "TAVOSDK_1999-1-01.log",
    };
    for (const auto& name : others) {
        WriteBytes(LogFolder() + "/" + name, "keep");
    }
    // A folder with a perfect daily name and the oldest date must survive too, and it must not use
    // up one of the seven places.
    fs::create_directory(LogFolder() + "/TAVOSDK_1998-01-01.log");

    ASSERT_TRUE(Create(CLogger::LOG_LEVEL_TRACE, 2));  // opens today's file: ten daily files
    Logger().Rotate("TAVOSDK");

    // Of the ten daily files, the seven newest are today's and those of 4 to 9 January 2000; the
    // files of 1 to 3 January go.
    std::vector<std::string> expected = others;
    expected.push_back("TAVOSDK_1998-01-01.log");
    expected.push_back("TAVOSDK_" + Today() + ".log");
    for (int day = 4; day <= 9; ++day) {
        expected.push_back("TAVOSDK_2000-01-0" + std::to_string(day) + ".log");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(LogFolderNames(), expected);

    // A second pass finds exactly seven and deletes nothing more.
    Logger().Rotate("TAVOSDK");
    EXPECT_EQ(LogFolderNames(), expected);
}

// Four threads log while the main thread creates the logger, so calls fall before, during and
// after Create.
TEST_F(LoggerTest, ConcurrentLogSeesNoLoggerOrAWholeOne) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop variable changes and is gone
        // while the threads still run.
        writers.emplace_back([&, t] {
            while (!stop.load()) {
                Logger().Log("f.cpp", t, CLogger::LOG_LEVEL_INFO, "thread %d", t);
            }
            // These calls start after stop was set, and so after Create returned. Each must be
            // written, which guarantees 4 * 50 = 200 lines; how many the loop above adds is left
            // to timing, hence the lower bound below.
            for (int i = 0; i < 50; ++i) {
                Logger().Log("f.cpp", t, CLogger::LOG_LEVEL_INFO, "thread %d", t);
            }
        });
    }
    // This must not be an ASSERT: returning here would destroy threads that are still joinable,
    // and that terminates the process.
    EXPECT_TRUE(Create(CLogger::LOG_LEVEL_TRACE, 2));
    stop = true;
    for (auto& writer : writers) {
        writer.join();
    }
    const auto lines = DailyLines();
    EXPECT_GE(lines.size(), 200u);
    // The thread number is logged both as the line number and in the text, and the back reference
    // demands that they agree. A line mixed from two threads fails to match.
    const std::regex any(
        R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2},\d+,I,f\.cpp,(\d),"thread \1"$)");
    for (const auto& line : lines) {
        ASSERT_TRUE(std::regex_match(line, any)) << line;
    }
}

// GetInstance stays usable after DestroyImpl, but Log then answers false and not true as before
// the first Create.
TEST_F(LoggerTest, DestroyImplReleasesTheLogger) {
    ASSERT_TRUE(Create(CLogger::LOG_LEVEL_TRACE, 2));
    Logger().DestroyImpl();
    EXPECT_FALSE(Logger().Log("f.cpp", 1, CLogger::LOG_LEVEL_ERROR, "x"));
}

// A host that uses spdlog itself keeps its default logger and a logger registered under the
// library's own logger name while the library's logger is created, replaced and shut down.
TEST_F(LoggerTest, TheHostsSpdlogLoggersKeepWriting) {
    auto hostText = std::make_shared<std::ostringstream>();
    // The sink keeps a reference to the stream, so the stream is declared first and is destroyed
    // after it.
    auto hostSink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*hostText);
    auto previousDefault = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("host", hostSink));
    // The same name that the fixture passes to Create, so a library logger entered in spdlog's
    // global registry would collide with this one.
    auto registered = std::make_shared<spdlog::logger>("Logger", hostSink);
    spdlog::register_logger(registered);

    ASSERT_TRUE(Create(CLogger::LOG_LEVEL_TRACE, 2));
    // The second Create replaces the first logger and moves to standard output, so "library" must
    // be absent from the host's stream.
    ASSERT_TRUE(Create(CLogger::LOG_LEVEL_TRACE, 1));
    EXPECT_TRUE(Logger().Log("f.cpp", 1, CLogger::LOG_LEVEL_ERROR, "library"));
    Logger().DestroyImpl();

    ASSERT_TRUE(spdlog::default_logger());
    spdlog::default_logger()->error("default");
    // Compares pointers: a new logger under the same name would not do, it has to be the host's
    // own object.
    ASSERT_EQ(spdlog::get("Logger"), registered);
    spdlog::get("Logger")->error("registered");
    hostSink->flush();
    const std::string text = hostText->str();
    EXPECT_NE(text.find("default"), std::string::npos) << text;
    EXPECT_NE(text.find("registered"), std::string::npos) << text;
    EXPECT_EQ(text.find("library"), std::string::npos) << text;

    // spdlog's registry is global to the process, so the test takes its logger out and puts the
    // earlier default back.
    spdlog::drop("Logger");
    spdlog::set_default_logger(previousDefault);
}

// Goes through both neighbours of the valid range, 0 and 6, and a negative number; each must give
// off and not the nearest level.
TEST(ConvertSpdLogLevel, MapsOneToFiveAndSwitchesEverythingElseOff) {
    const std::pair<int, spdlog::level::level_enum> cases[] = {
        {1, spdlog::level::trace}, {2, spdlog::level::debug}, {3, spdlog::level::info},
        {4, spdlog::level::warn},  {5, spdlog::level::err},   {0, spdlog::level::off},
        {6, spdlog::level::off},   {-1, spdlog::level::off},
    };
    for (const auto& [level, expected] : cases) {
        EXPECT_EQ(CLogger::ConvertSpdLogLevel(level), expected) << level;
    }
}

}  // namespace
