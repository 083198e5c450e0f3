// One launch of the page-rendering application beside the library.
#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "wrapper/print/PLNotificationCenter.h"

namespace pelor::sdk::rendering::OCWrapper {

// One launch of the page-rendering application "plsdkrendering.app": finds it beside the
// library, starts it with the request, watches the folder of the awaited result file and
// force-terminates the application on a print cancel. The launch ends when the result file
// appears, the application's pid file goes, the application exits or the print is cancelled;
// each end calls the exit callback once.
class PLApplication {
public:
    // Observes the in-process print cancel for as long as the object lives.
    PLApplication();
    // Stops observing and watching; a child still running is reaped once it ends.
    ~PLApplication();
    PLApplication(const PLApplication&) = delete;
    PLApplication& operator=(const PLApplication&) = delete;

    void SetWaitUntilExit(bool wait);
    void SetObservedFile(const std::string& path);

    // Starts the application with the request (name is not used). Answers true when it was
    // started, or when a cancel flag left by an earlier cancel skipped the start (the launch has
    // then already ended); false when the application is missing, the request carries no text
    // "currentPath" or the start failed.
    bool LaunchApplication(const std::string& name, const std::string& request,
                           std::function<void()> exitCallback);

    // Ends the wait: stops observing and calls the exit callback (only the first end does).
    void FinishChildApplication();
    // Force-terminates the running application and ends the wait.
    void CancelPrint();

    // Tests point the search at a folder of their own; an empty text restores the folder of the
    // loaded library.
    static void SetApplicationFolderForTest(const std::string& folder);

private:
    void Watch();
    void PresentedSubitemDidChange(const std::string& changedPath);
    void ChildDidExit();
    void StopWatching();

    std::mutex m_Mutex;
    std::string m_ObservedFile;
    bool m_WaitUntilExit = false;
    std::string m_Url;                // the watched folder
    std::string m_ChildProcessIDUrl;  // its "PrintImageRendering.pid"
    bool m_Observing = false;
    std::function<void()> m_ExitCallback;

    pid_t m_Pid = -1;
    bool m_Reaped = false;
    bool m_Killed = false;
    int m_InotifyFd = -1;
    int m_PidFd = -1;
    int m_StopFd = -1;
    std::thread m_Watcher;
    PLNotificationCenter::Token m_CancelToken = 0;
};

}  // namespace pelor::sdk::rendering::OCWrapper
