// launchApplication through a private copy of the built library, loaded with dlopen as a host
// loads it, with the stub renderer in the library's private folder, beside it or nowhere.
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>

#include <algorithm>
#include <atomic>

#include "launch/LaunchFixture.h"

namespace {

using namespace plsdk_test;
namespace fs = std::filesystem;

// Launches a stub renderer through a copy of the library and judges the outcome by what the stub
// leaves behind. The request carries the stub's script: record its arguments, write a pid file,
// sleep, write or remove files, exit. The launch call blocks until the result file appears, the
// pid file goes away or the child exits, and the tests then look at the files and the process to
// see which it was. Each host has a folder of its own, so the stub's place relative to the library
// can be chosen per test.
class HostLibrary {
public:
    explicit HostLibrary(StubPlace place) {
        const std::string copy = m_Folder / "libplsdkrendering.so";
        fs::copy_file(PLSDK_RENDERING_SO, copy);
        m_App = PlaceStub(m_Folder.Path(), place);
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a launch;
        // RTLD_LOCAL keeps the library's symbols from serving later loads. A copy at its own path
        // is loaded as a separate instance, with its own static state.
        m_Handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_Handle) ADD_FAILURE() << dlerror();
        // The handle is tested first because on Linux a null handle makes dlsym search the whole
        // process instead of failing.
        m_Launch = m_Handle ? reinterpret_cast<int (*)(const char*, const char*, const char*)>(
                                  dlsym(m_Handle, "launchApplication"))
                            : nullptr;
        if (!m_Launch) ADD_FAILURE() << "missing export launchApplication";
    }
    // The library stays loaded: a reaper of a still running stub may live on in it.
    ~HostLibrary() = default;

    // Answers -1 when the library could not be loaded, a value that no test expects, so it cannot
    // pass for a launch result of 0 or 1.
    int Launch(const std::string& request, const std::string& resultPath) const {
        if (!m_Launch) return -1;
        // With a local pointer the lambda captures copies of all it uses, both strings included,
        // and does not hold on to this object.
        auto launch = m_Launch;
        return LaunchGuarded([=] { return launch("unused", request.c_str(), resultPath.c_str()); });
    }
    const std::string& App() const { return m_App; }

private:
    TempFolder m_Folder;
    std::string m_App;
    void* m_Handle = nullptr;
    int (*m_Launch)(const char*, const char*, const char*) = nullptr;
};

// How a launch of the table ended, seen from the files and the stub's process.
enum class End { Result, PidFileGone, ChildExit, NotStarted };

// One row of the table. The answer is 1 when the application was started, however it ended, and 0
// when nothing was. The last two members have defaults, so most rows leave them out.
struct Case {
    const char* name;
    StubPlace place;
    std::vector<std::string> steps;
    int answer;
    End end;
    std::string request = "";  // overrides the stub request
    bool resultFolderMissing = false;
};

class LaunchTable : public ::testing::TestWithParam<Case> {};

TEST_P(LaunchTable, AnswersAndEndsAsTheStubBehaves) {
    const Case& c = GetParam();
    HostLibrary host(c.place);
    TempFolder work;
    // A row's own request replaces the one built from its steps, which is why such rows list none.
    const std::string request = c.request.empty() ? StubRequest(work.Path(), c.steps) : c.request;
    // In a folder that does not exist no result can appear, so the launch has to end some other
    // way.
    const std::string result =
        c.resultFolderMissing ? work / "missing/result.json" : work / "result.json";

    EXPECT_EQ(host.Launch(request, result), c.answer);

    const nlohmann::json record = Recorded(work.Path());
    // The stub writes its record as its first step, so a missing record together with an empty
    // start list means that it never ran.
    if (c.end == End::NotStarted) {
        EXPECT_TRUE(record.is_discarded());
        EXPECT_TRUE(Starts(host.App()).empty());
        return;
    }
    // Fatal, because the lookups below need an object.
    ASSERT_TRUE(record.is_object()) << "the stub did not run";
    EXPECT_EQ(Starts(host.App()).size(), 1u);
    const int pid = record["pid"];
    // The stub gets its own path, the current path and the request text unchanged. The first entry
    // also tells which copy ran when there are two.
    EXPECT_EQ(record["argv"], nlohmann::json::array({host.App(), work.Path(), request}));
    // Linux shows descriptors such as inotify or eventfd under this prefix. One of them in the
    // stub would mean that it inherited the library's own waiting descriptors.
    for (const std::string fd : record["fds"])
        EXPECT_EQ(fd.find("anon_inode:"), std::string::npos) << "descriptor leaked: " << fd;

    switch (c.end) {
        case End::Result:  // the stub goes on running with its pid file
            EXPECT_TRUE(Exists(result));
            EXPECT_TRUE(Exists(work / kPidFile));
            // Still running, so the launch returned because of the result file and did not wait
            // for the exit.
            EXPECT_TRUE(ProcessExists(pid));
            break;
        case End::PidFileGone:
            EXPECT_FALSE(Exists(result));
            EXPECT_FALSE(Exists(work / kPidFile));
            // The stub sleeps 1.5 seconds after removing the file, so being alive here shows that
            // the removal ended the wait.
            EXPECT_TRUE(ProcessExists(pid));
            // Reaped once it ends on its own, so no zombie stays behind the call.
            for (int i = 0; i < 1000 && ProcessExists(pid); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The loop above allows up to 1000 waits of 10 ms, ten seconds in all, and leaves
            // early once the process is gone.
            EXPECT_FALSE(ProcessExists(pid));
            break;
        case End::ChildExit:  // nothing announced the end: the exit did, and the child is reaped
            // The pid file is not checked: one row with this ending leaves it behind and the other
            // never writes it.
            EXPECT_FALSE(Exists(result));
            EXPECT_FALSE(ProcessExists(pid));
            break;
        case End::NotStarted:
            break;
    }
}

// The result comes after 100 ms and the stub then stays for another 1.5 seconds, which leaves time
// to find its process and pid file after the launch has returned.
const std::vector<std::string> kResultLater = {"record",     "pid",
                                               "sleep:100",  "write:result.json",
                                               "sleep:1500", "remove:PrintImageRendering.pid"};

// The second row writes another file and result.json.tmp 300 ms before the result, so a launch
// that reacted to any new file would return too early and fail the check for the result. The rows
// answering 0 have no application, no usable currentPath or a request that is not JSON.
INSTANTIATE_TEST_SUITE_P(
    Launch, LaunchTable,
    ::testing::Values(Case{"ResultFile", StubPlace::Private, kResultLater, 1, End::Result},
                      Case{"OtherFileFirstWaitsForTheResult",
                           StubPlace::Private,
                           {"record", "pid", "write:other.txt", "write:result.json.tmp",
                            "sleep:300", "write:result.json", "sleep:1500"},
                           1,
                           End::Result},
                      Case{"PidFileRemovedWithoutResult",
                           StubPlace::Private,
                           {"record", "pid", "sleep:100", "remove:PrintImageRendering.pid",
                            "sleep:1500"},
                           1,
                           End::PidFileGone},
                      Case{"CrashLeavingThePidFile",
                           StubPlace::Private,
                           {"record", "pid", "sleep:100", "exit"},
                           1,
                           End::ChildExit},
                      Case{"ResultFolderMissingEndsByTheExit",
                           StubPlace::Private,
                           {"record", "sleep:100"},
                           1,
                           End::ChildExit,
                           "",
                           true},
                      Case{"OnlyBesideTheLibrary", StubPlace::Beside, kResultLater, 1, End::Result},
                      Case{"PrivateFolderFirst", StubPlace::Both, kResultLater, 1, End::Result},
                      Case{"NoApplication", StubPlace::None, kResultLater, 0, End::NotStarted},
                      Case{"NoCurrentPath",
                           StubPlace::Private,
                           {},
                           0,
                           End::NotStarted,
                           R"({"stub":["record","pid"]})"},
                      Case{"CurrentPathNotText",
                           StubPlace::Private,
                           {},
                           0,
                           End::NotStarted,
                           R"({"currentPath":7,"stub":["record","pid"]})"},
                      Case{"NotJson", StubPlace::Private, {}, 0, End::NotStarted, "currentPath"}),
    [](const auto& info) { return std::string(info.param.name); });

// The folder name and the note are full of quotes, semicolons, $( ) and backticks. If a shell read
// any of it, one of the touch commands could leave a file, so both the exact arguments and the
// absence of those files are checked.
TEST(LaunchApplication, ShellSyntaxArrivesVerbatimAndRunsNothing) {
    HostLibrary host(StubPlace::Private);
    TempFolder root;
    const std::string work = root / "it's \"a\"; $(touch x) `touch y`";
    fs::create_directory(work);
    // Each touch names a different file, so a file found later tells which piece of syntax was
    // run.
    const std::string note = "'; touch " + root / "semi" + "; $(touch " + root / "sub" +
                             ") `touch " + root / "tick" + "` \" && touch " + root / "and";
    const std::string request = StubRequest(work, {"record"}, {{"note", note}});

    EXPECT_EQ(host.Launch(request, work + "/result.json"), 1);  // ended by the stub's exit

    const nlohmann::json record = Recorded(work);
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["argv"], nlohmann::json::array({host.App(), work, request}));
    // Looked for in the root, where the note's commands would write, and in the work folder, where
    // a relative touch could land.
    for (const char* name : {"semi", "sub", "tick", "and", "x", "y"})
        EXPECT_FALSE(Exists(root / name) || Exists(work + "/" + name)) << name;
}

TEST(LaunchApplication, ConcurrentLaunchesEachWaitForTheirOwnApplication) {
    HostLibrary host(StubPlace::Private);
    TempFolder first, second;
    // Filled in by the threads the moment their launch returns. After both joins the two results
    // exist in any case, so the order could no longer be told.
    std::atomic<bool> firstHadResult{false}, secondHadResult{false}, firstDoneAtSecond{false};
    int firstAnswer = -1, secondAnswer = -1;

    std::thread a([&] {
        firstAnswer = host.Launch(
            StubRequest(first.Path(), {"record", "pid", "sleep:400", "write:result.json"}),
            first / "result.json");
        firstHadResult = Exists(first / "result.json");
    });
    // Waits until the first stub has written its record, so the second launch surely begins while
    // the first application is running.
    ASSERT_TRUE(AwaitFile(first / "argv.json"));
    // Started while the first application runs; its own finishes far sooner.
    std::thread b([&] {
        // This stub needs about 20 ms and the first one 400 ms. If the launches ran side by side,
        // the second would return well before the first result existed and firstDoneAtSecond would
        // stay false.
        secondAnswer = host.Launch(
            StubRequest(second.Path(), {"record", "pid", "sleep:20", "write:result.json"}),
            second / "result.json");
        secondHadResult = Exists(second / "result.json");
        firstDoneAtSecond = Exists(first / "result.json");
    });
    // The plain int answers are read only after the joins, so they need no atomics.
    a.join();
    b.join();

    EXPECT_EQ(firstAnswer, 1);
    EXPECT_EQ(secondAnswer, 1);
    EXPECT_TRUE(firstHadResult);
    EXPECT_TRUE(secondHadResult);
    EXPECT_TRUE(firstDoneAtSecond);  // the second waited for the first
    const std::vector<int> starts = Starts(host.App());
    // Fatal, because the two lines below index into the list.
    ASSERT_EQ(starts.size(), 2u);
    // The starts are listed in the order in which they happened, and each pid must match the
    // record in that launch's own folder.
    EXPECT_EQ(starts[0], Recorded(first.Path())["pid"]);
    EXPECT_EQ(starts[1], Recorded(second.Path())["pid"]);
}

}  // namespace
