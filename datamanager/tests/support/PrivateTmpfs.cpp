// Test code run in a child process with a small private tmpfs over one folder.
#include "support/PrivateTmpfs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/DmTestEnvironment.h"

namespace dm_test {

namespace {

// Lets a test meet a full disk without touching the real one. RunWithTmpfs forks; the child enters
// its own mount namespace, mounts the tmpfs, runs the body and sends one JSON object back through
// a pipe. The parent reads that text to its end, reaps the child and turns the object into a
// TmpfsRun. A refusal travels as "refused", a finished body as "result" with "failed".
// FillFileSystem is meant to be called from inside the body.
bool WriteProcFile(const std::string& path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.flush();
    return static_cast<bool>(file);
}

// Enters a private mount namespace; as an unprivileged user through a user namespace that maps
// the user to root. Answers "" or what was refused.
std::string EnterMountNamespace() {
    if (unshare(CLONE_NEWNS) == 0) return "";
    // Kept at once, because the second unshare overwrites errno and the message reports both
    // reasons.
    const int plain = errno;
    // The ids are read before unshare; in a new user namespace without maps they would read as the
    // overflow id.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        return std::string("unshare(CLONE_NEWNS): ") + std::strerror(plain) +
               "; with CLONE_NEWUSER: " + std::strerror(errno);
    }
    // Linux lets an unprivileged process write gid_map only after setgroups is denied, so this
    // order matters. For user 1000 the map "0 1000 1" makes that one user root inside.
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return "cannot write the user namespace's id maps";
    }
    return "";
}

void WriteAll(int fd, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
    }
}

}  // namespace

TmpfsRun RunWithTmpfs(const std::string& folder, std::size_t sizeBytes,
                      const std::function<nlohmann::json()>& body) {
    TmpfsRun run;
    std::filesystem::create_directories(folder);
    int fds[2];
    if (pipe(fds) != 0) {
        run.refused = true;
        run.why = "pipe";
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        nlohmann::json out;
        std::string why = EnterMountNamespace();
        // Without private propagation the tmpfs could spread to the mount namespace the child came
        // from.
        if (why.empty() && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why = std::string("making the mounts private: ") + std::strerror(errno);
        }
        const std::string options = "size=" + std::to_string(sizeBytes) + ",mode=0700";
        if (why.empty() &&
            mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            why = std::string("mounting a tmpfs: ") + std::strerror(errno);
        }
        if (!why.empty()) {
            out = {{"refused", why}};
        } else {
            nlohmann::json result = body();
            out = {{"result", result}, {"failed", ::testing::Test::HasFailure()}};
        }
        WriteAll(fds[1], out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        close(fds[1]);
        // _exit skips the exit handlers and stdio buffers inherited from the test process.
        _exit(0);
    }
    // The parent's copy of the write end must go, or the read below would never see the end.
    close(fds[1]);
    // Read before waiting: a child with more text than the pipe holds would otherwise block
    // forever.
    const std::string text = ReadAllAndClose(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const nlohmann::json out = nlohmann::json::parse(text, nullptr, false);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !out.is_object()) {
        run.failed = true;
        return run;
    }
    if (out.contains("refused")) {
        run.refused = true;
        run.why = out["refused"].get<std::string>();
        return run;
    }
    run.result = out["result"];
    run.failed = out["failed"].get<bool>();
    return run;
}

void FillFileSystem(const std::string& folder) {
    const int fd =
        open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // Large blocks first, then ever smaller ones until not a byte more fits.
    std::vector<char> block(1 << 16, 'f');
    for (std::size_t size = block.size(); size > 0; size /= 2) {
        while (write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
        }
    }
    close(fd);
}

}  // namespace dm_test
