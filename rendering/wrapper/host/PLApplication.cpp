// One launch of the page-rendering application beside the library.
#include "wrapper/host/PLApplication.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "util/CLogger.h"
#include "util/CancelRendering.h"

// Starts the page-rendering application as a child process and, when asked to wait, runs a thread
// that finds out when the launch is over. Watch polls a stop event, an inotify watch on the
// result's folder and the child's pidfd, and reports to PresentedSubitemDidChange or ChildDidExit.
// Those two and a cancel meet in FinishChildApplication, where m_Observing lets only the first of
// them run the exit callback. m_Mutex guards the pid and the flags and is released before the
// callback. SetWaitUntilExit and SetObservedFile must come before LaunchApplication, which builds
// the watched paths from them.
extern char** environ;

namespace pelor::sdk::rendering::OCWrapper {

namespace {

const char* const kApplicationName = "plsdkrendering.app";
const char* const kPrivateFolderName = "plsdkrendering";
const char* const kPidFileName = "PrintImageRendering.pid";

// Guards the test folder, which is shared by the whole process, while m_Mutex belongs to one
// object.
std::mutex g_folderMutex;
std::string g_applicationFolderForTest;

bool IsExecutableFile(const std::string& path) {
    // The regular-file test is needed because access with X_OK also succeeds on a folder that may
    // be entered.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool Exists(const std::string& path) {
    // With an error code the call returns false instead of throwing when the file's status cannot
    // be read.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// The folder of the loaded library: the application ships beside it.
std::string LibraryFolder() {
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        if (!g_applicationFolderForTest.empty()) return g_applicationFolderForTest;
    }
    Dl_info info{};
    // The function's own address makes dladdr name the module that contains this code.
    if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || !info.dli_fname) return "";
    return std::filesystem::path(info.dli_fname).parent_path().string();
}

// "plsdkrendering.app" in the library's private folder, else beside the library; "" when
// neither is an executable file.
std::string FindApplication() {
    const std::filesystem::path folder = LibraryFolder();
    if (folder.empty()) return "";
    for (const auto& candidate :
         {folder / kPrivateFolderName / kApplicationName, folder / kApplicationName}) {
        if (IsExecutableFile(candidate.string())) return candidate.string();
    }
    return "";
}

bool CurrentPathOf(const std::string& request, std::string& currentPath) {
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // fails the next test.
    const nlohmann::json json = nlohmann::json::parse(request, nullptr, false);
    if (!json.is_object()) return false;
    const auto it = json.find("currentPath");
    if (it == json.end() || !it->is_string()) return false;
    currentPath = it->get<std::string>();
    return true;
}

void WaitForChild(pid_t pid) {
    int status = 0;
    // A signal can interrupt the wait; without the retry the child would stay unreaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Setting -1 keeps a second call from closing a number that has been reused, and poll skips
// negative descriptors.
void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

PLApplication::PLApplication() {
    m_CancelToken = PLNotificationCenter::DefaultCenter().AddObserver(kCancelPrintNotification,
                                                                      [this] { CancelPrint(); });
}

PLApplication::~PLApplication() {
    // No cancel reaches the object after this.
    PLNotificationCenter::DefaultCenter().RemoveObserver(m_CancelToken);
    // The watcher uses this object and its descriptors, so it is joined before they are closed. It
    // also takes m_Mutex, so joining it under the lock below could deadlock.
    StopWatching();
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Pid > 0 && !m_Reaped) {
        if (m_Killed) {
            // A killed child ends at once: reap it now so that none is left behind the call.
            WaitForChild(m_Pid);
        } else {
            // Still running after its result or its pid file's removal: reaped when it ends,
            // by its own pid only, so the host's other children are left alone.
            std::thread([pid = m_Pid] { WaitForChild(pid); }).detach();
        }
    }
    CloseFd(m_PidFd);
    CloseFd(m_InotifyFd);
}

void PLApplication::SetApplicationFolderForTest(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_applicationFolderForTest = folder;
}

void PLApplication::SetWaitUntilExit(bool wait) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_WaitUntilExit = wait;
}

void PLApplication::SetObservedFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_ObservedFile = path;
}

bool PLApplication::LaunchApplication(const std::string&, const std::string& request,
                                      std::function<void()> exitCallback) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_WaitUntilExit) {
        const std::filesystem::path observed(m_ObservedFile);
        // For "/out/page.png" this is "/out" and the pid file "/out/PrintImageRendering.pid"; a
        // bare "page.png" gives the current folder.
        m_Url = observed.has_parent_path() ? observed.parent_path().string() : ".";
        m_ChildProcessIDUrl = (std::filesystem::path(m_Url) / kPidFileName).string();
        // The watch stands before the start so that no change of the application is missed.
        // Without it (the folder is missing) the launch still ends by the child's exit.
        m_InotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (m_InotifyFd >= 0 &&
            inotify_add_watch(m_InotifyFd, m_Url.c_str(),
                              IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_DELETE |
                                  IN_MOVED_FROM) < 0) {
            TAVO_LOG(LOG_LEVEL_WARNING, "LaunchApplication : cannot watch %s (%d)", m_Url.c_str(),
                     errno);
            CloseFd(m_InotifyFd);
        }
        // StopWatching writes to this descriptor to wake Watch from a poll that has no timeout.
        m_StopFd = eventfd(0, EFD_CLOEXEC);
        // Set before the cancel check and the start, because FinishChildApplication does nothing
        // while it is false.
        m_Observing = true;
    }
    if (exitCallback) m_ExitCallback = std::move(exitCallback);

    if (util::CancelRendering::cancelRenderingCheck()) {
        // FinishChildApplication locks the same non-recursive mutex, so it must be free before the
        // call.
        lock.unlock();
        FinishChildApplication();
        return true;
    }

    const std::string path = FindApplication();
    if (path.empty()) {
        TAVO_LOG(LOG_LEVEL_ERROR, "LaunchApplication : %s not found", kApplicationName);
        return false;
    }
    std::string currentPath;
    bool started = CurrentPathOf(request, currentPath);
    if (!started) {
        TAVO_LOG(LOG_LEVEL_ERROR, "LaunchApplication : %s", "the request has no \"currentPath\"");
    } else if (m_WaitUntilExit && m_StopFd < 0) {
        // Without it the watch could not be stopped: start nothing rather than wait for ever.
        TAVO_LOG(LOG_LEVEL_ERROR, "LaunchApplication : cannot set up the wait (%d)", errno);
        started = false;
    } else {
        // The request reaches the application only as arguments: no shell reads it.
        std::vector<char*> argv = {const_cast<char*>(path.c_str()),
                                   const_cast<char*>(currentPath.c_str()),
                                   const_cast<char*>(request.c_str()), nullptr};
        // The child gets the current path as its first argument and the whole request as its
        // second. posix_spawn returns its error code instead of setting errno.
        const int error = posix_spawn(&m_Pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
        started = error == 0;
        if (!started) {
            // The pid is not to be relied on after a failed spawn; -1 makes CancelPrint and the
            // destructor pass over it.
            m_Pid = -1;
            TAVO_LOG(LOG_LEVEL_ERROR, "LaunchApplication : cannot start %s (%d)", path.c_str(),
                     error);
        }
    }
    if (!started) {
        // Copied while the lock is still held.
        const bool wait = m_WaitUntilExit;
        lock.unlock();
        if (wait) FinishChildApplication();
        return false;
    }
    if (m_WaitUntilExit) {
        // The pidfd becomes readable when the child ends, so Watch can poll for it. The child is
        // not reaped yet, so its pid still names it even if it has already ended.
        m_PidFd = static_cast<int>(syscall(SYS_pidfd_open, m_Pid, 0));  // close-on-exec
        if (m_PidFd < 0) {
            TAVO_LOG(LOG_LEVEL_WARNING, "LaunchApplication : cannot follow the child's exit (%d)",
                     errno);
        }
        // The thread takes m_Mutex before its first poll, so it cannot act until this function has
        // released the lock.
        m_Watcher = std::thread([this] { Watch(); });
    }
    return true;
}

void PLApplication::FinishChildApplication() {
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // A file change, the child's exit and a cancel may arrive together from different threads;
        // the first clears the flag and the others return here.
        if (!m_Observing) return;
        m_Observing = false;
        callback = m_ExitCallback;
    }
    // Runs without the lock, so the callback may call methods that take it.
    if (callback) callback();
}

void PLApplication::CancelPrint() {
    bool wait = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // An unreaped child keeps its pid, so the signal cannot reach another process.
        if (m_Pid > 0 && !m_Reaped) {
            const bool accepted = kill(m_Pid, SIGKILL) == 0;
            // Stays true once a signal was accepted; the destructor then waits for the child
            // itself instead of leaving that to a detached thread.
            m_Killed = m_Killed || accepted;
            TAVO_LOG(LOG_LEVEL_DEBUG, "Attempts to force the rendering process to quit.(%d)",
                     accepted ? 1 : 0);
        }
        wait = m_WaitUntilExit;
    }
    if (wait) FinishChildApplication();
}

void PLApplication::PresentedSubitemDidChange(const std::string& changedPath) {
    bool finish = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Observing) return;
        // The event only prompts a look at the disk: the launch is over when the result exists or
        // when the pid file is gone.
        if (changedPath == m_ObservedFile)
            finish = Exists(m_ObservedFile);
        else if (changedPath == m_ChildProcessIDUrl)
            finish = !Exists(m_ChildProcessIDUrl);
    }
    if (finish) FinishChildApplication();
}

void PLApplication::ChildDidExit() {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        int status = 0;
        // WNOHANG keeps the lock from being held for a wait. Reaping and setting m_Reaped under
        // one lock means CancelPrint cannot signal a pid that has been given up.
        if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) m_Reaped = true;
    }
    // A child that ended without its result and without removing its pid file (a crash)
    // ends the launch too.
    FinishChildApplication();
}

void PLApplication::Watch() {
    const std::string observedName = std::filesystem::path(m_ObservedFile).filename().string();
    // inotify refuses a read into a buffer too small for the next event, so there is room for the
    // longest name; the extra 4096 bytes let one read take several events.
    std::vector<char> buffer(4096 + sizeof(inotify_event) + NAME_MAX + 1);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_Observing) return;
        }
        // A watch or pidfd that could not be set up is -1 here, which poll ignores, so the other
        // sources still work.
        pollfd fds[3] = {{m_StopFd, POLLIN, 0}, {m_InotifyFd, POLLIN, 0}, {m_PidFd, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        if (fds[1].revents & POLLIN) {
            const ssize_t length = read(m_InotifyFd, buffer.data(), buffer.size());
            for (ssize_t at = 0; length > 0 && at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                // Events vary in length: a 16-byte header with a 16-byte name field puts the next
                // event at 32.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    // Changes were lost: look at both files as they are now.
                    PresentedSubitemDidChange(m_ObservedFile);
                    PresentedSubitemDidChange(m_ChildProcessIDUrl);
                }
                // An event without a name concerns the folder itself, not a file in it.
                if (event->len == 0) continue;
                const std::string name = event->name;
                if (name == observedName &&
                    (event->mask & (IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO)))
                    PresentedSubitemDidChange(m_ObservedFile);
                else if (name == kPidFileName && (event->mask & (IN_DELETE | IN_MOVED_FROM)))
                    PresentedSubitemDidChange(m_ChildProcessIDUrl);
            }
        } else if (fds[1].revents) {
            CloseFd(m_InotifyFd);  // the watched folder went
        }
        if (fds[2].revents) {
            ChildDidExit();
            CloseFd(m_PidFd);
        }
    }
}

void PLApplication::StopWatching() {
    // Not joinable when no watch was started or it was already joined, so the call can be
    // repeated.
    if (m_Watcher.joinable()) {
        const eventfd_t one = 1;
        // Watch never reads the event, so it stays signalled and is seen even if the thread is not
        // in poll yet.
        if (eventfd_write(m_StopFd, one) != 0) {
            TAVO_LOG(LOG_LEVEL_ERROR, "LaunchApplication : %s", "cannot stop the watch");
        }
        m_Watcher.join();
    }
    // Closed only after the join, since Watch polls this descriptor until it ends.
    CloseFd(m_StopFd);
}

}  // namespace pelor::sdk::rendering::OCWrapper
