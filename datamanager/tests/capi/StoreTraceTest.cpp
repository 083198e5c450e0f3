// The preset installation of a real host process under strace: the system calls themselves show
// that every installed file and folder is on disk before the preset version is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "capi/HostRunner.h"
#include "capi/PresetTree.h"
#include "capi/WorkTree.h"
#include "support/DmTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace capi_test;

struct Call {
    enum class Kind { Flush, Rename } kind;
    std::string path;  // the flushed file or folder; a rename's source
    std::string to;
};

// The flushes (fsync, fdatasync, syncfs) and successful renames of a trace written with -f -y,
// in the order the calls began. A flush names the file behind its descriptor.
std::vector<Call> ReadTrace(const std::string& text) {
    static const std::regex flush(R"re((?:fsync|fdatasync|syncfs)\(\d+<([^>]*)>)re");
    static const std::regex rename(R"re(rename(?:at2?)?\(.*?"([^"]*)".*?"([^"]*)".*\)\s+= 0)re");
    std::vector<Call> calls;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, flush)) {
            calls.push_back({Call::Kind::Flush, match[1], ""});
        } else if (std::regex_search(line, match, rename)) {
            calls.push_back({Call::Kind::Rename, match[1], match[2]});
        }
    }
    return calls;
}

long LastRenameTo(const std::vector<Call>& calls, const std::string& path) {
    for (long i = static_cast<long>(calls.size()) - 1; i >= 0; --i) {
        if (calls[i].kind == Call::Kind::Rename && calls[i].to == path) return i;
    }
    return -1;
}

// The first flush of path at or after from, or -1.
long FlushAfter(const std::vector<Call>& calls, const std::string& path, long from) {
    for (long i = std::max(from, 0L); i < static_cast<long>(calls.size()); ++i) {
        if (calls[i].kind == Call::Kind::Flush && calls[i].path == path) return i;
    }
    return -1;
}

TEST(StoreTrace, EveryInstalledFileAndFolderIsFlushedBeforeThePresetVersion) {
    dm_test::TempFolder folder;
    const std::string root = folder.Path();
    const std::string res = WriteResourceFolder(root);
    WriteText(res + "/templates_preset/template-preset-list.json", "{}");
    WritePackage(res, "Card", "cardA.mig", "card", "card_a", {"A_1.qzr", "A_2.qzr"});
    WritePackage(res, "Poster", "poster.mig", "card", "card_a", {"P.qzr"});
    WriteImage(res + "/templates_preset/stamps/s.png", Png(4, 4));
    WriteImage(res + "/templates_preset/frames/f_1.png", Png(4, 4));
    WriteText(
        root + "/config.json",
        Json{{"appBasePath", root + "/app"}, {"applicationName", "DmTest"}, {"presetVersion", "5"}}
            .dump());
    const std::string script = ScriptFile(root, "install", {{"contestsInitalize", ""}});
    const std::string trace = root + "/trace.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        SetChildEnvironment(root);
        // LeakSanitizer cannot run under a tracer.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        const std::string config = root + "/config.json";
        execlp("strace", "strace", "-f", "-y", "-e",
               "trace=openat,fsync,fdatasync,syncfs,rename,renameat,renameat2", "-o", trace.c_str(),
               UBO_DM_EXEC, UBO_DM_SO, config.c_str(), script.c_str(), "1",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "strace and the host: status " << status << " (is strace installed?)";
    const std::vector<Call> calls = ReadTrace(ReadText(trace));
    const long version = LastRenameTo(calls, root + "/config/Pelor/DmTest/preferences.json");
    ASSERT_GE(version, 0) << "the preset version was never written";
    ASSERT_NE(ReadText(root + "/config/Pelor/DmTest/preferences.json").find("\"5\""),
              std::string::npos);

    const std::string templates = TemplateData(root);
    std::size_t files = 0, folders = 0;
    for (const auto& entry : fs::recursive_directory_iterator(templates)) {
        const std::string path = entry.path().string();
        const std::string parent = entry.path().parent_path().string();
        if (entry.is_directory()) {
            ++folders;
            // The new folder's own names and its entry in its parent.
            EXPECT_GE(FlushAfter(calls, path, 0), 0) << path;
            EXPECT_LT(FlushAfter(calls, path, 0), version) << path;
            EXPECT_GE(FlushAfter(calls, parent, 0), 0) << path;
            EXPECT_LT(FlushAfter(calls, parent, 0), version) << path;
            continue;
        }
        ++files;
        const long renamed = LastRenameTo(calls, path);
        ASSERT_GE(renamed, 0) << path << " never renamed into place";
        const std::string temporary = calls[renamed].path;
        EXPECT_EQ(temporary.rfind(path + ".tmp-", 0), 0u) << temporary;
        bool flushed = false;
        for (long i = 0; i < renamed && !flushed; ++i) {
            flushed = calls[i].kind == Call::Kind::Flush && calls[i].path == temporary;
        }
        EXPECT_TRUE(flushed) << path << " renamed before it was flushed";
        const long folderFlushed = FlushAfter(calls, parent, renamed + 1);
        EXPECT_GE(folderFlushed, 0) << path << ": its folder not flushed after the rename";
        EXPECT_LT(folderFlushed, version) << path;
        EXPECT_LT(renamed, version) << path;
    }
    // TemplateData itself, made at the start, has its entry in the data folder flushed too.
    EXPECT_LT(FlushAfter(calls, AppData(root), 0), version);
    EXPECT_GT(files, 30u);
    EXPECT_GT(folders, 8u);
}

}  // namespace
