// The minimal host dm_exec started on a script of commands in the test's folders.
#pragma once

// The minimal host dm_exec started on a script of commands in the test's folders: run to its
// end, or followed reply by reply and killed at any moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "capi/WorkTree.h"

namespace capi_test {

// A script for dm_exec: one line per command, its argument text in a file of its own.
inline std::string ScriptFile(const std::string& root, const std::string& name,
                              const Commands& steps) {
    std::string script;
    int i = 0;
    for (const auto& [command, arguments] : steps) {
        const std::string file = root + "/" + name + "." + std::to_string(i++);
        WriteText(file, arguments);
        script += command + " " + file + "\n";
    }
    const std::string path = root + "/" + name;
    WriteText(path, script);
    return path;
}

// Starts dm_exec in the test's folders; its standard output goes to out when it is not -1.
inline pid_t StartHost(const std::string& root, const std::string& script,
                       const std::string& rounds, int out = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
        SetChildEnvironment(root);
        if (out >= 0) dup2(out, STDOUT_FILENO);
        const std::string config = root + "/config.json";
        execl(UBO_DM_EXEC, UBO_DM_EXEC, UBO_DM_SO, config.c_str(), script.c_str(), rounds.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Reads the host's replies one by one: a length line, then the reply's bytes and a line feed.
class ReplyLines {
public:
    explicit ReplyLines(int fd) : m_File(fdopen(fd, "r")) {}
    ~ReplyLines() {
        if (m_File != nullptr) fclose(m_File);
    }
    // The next reply; null at the end of the output.
    Json Next() {
        unsigned long length = 0;
        if (m_File == nullptr || std::fscanf(m_File, "%lu", &length) != 1 ||
            std::fgetc(m_File) != '\n') {
            return Json();
        }
        std::string text(length, '\0');
        if (std::fread(text.data(), 1, length, m_File) != length || std::fgetc(m_File) != '\n') {
            return Json();
        }
        return text;
    }

private:
    FILE* m_File;
};

// Runs a script once and answers its replies.
inline Json RunHost(const std::string& root, const std::string& script) {
    int fds[2];
    if (pipe(fds) != 0) return Json();
    const pid_t pid = StartHost(root, script, "1", fds[1]);
    close(fds[1]);
    Json replies = Json::array();
    {
        ReplyLines lines(fds[0]);
        for (Json reply; !(reply = lines.Next()).is_null();) replies.push_back(reply);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return replies;
}

}  // namespace capi_test
