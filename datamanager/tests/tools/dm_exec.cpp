// dm_exec: a minimal host of the data manager for tests. It loads the library as a host does,
// starts it with a configuration and runs a script of commands.
//
//   dm_exec LIBRARY CONFIG_FILE SCRIPT_FILE [ROUNDS]
//
// Each line of SCRIPT_FILE names one command, optionally followed by a blank and the path of a
// file whose bytes are the command's argument text (else the argument text is empty). The script
// runs ROUNDS times (default 1; 0 runs until the process is killed). Each reply is written to
// standard output as soon as it is answered: its length in bytes on a line of its own, then the
// reply's bytes and a line feed, so that a test can follow the host's progress.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

bool ReadWhole(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

bool WriteAll(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = write(STDOUT_FILENO, text.data() + at, text.size() - at);
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: %s LIBRARY CONFIG_FILE SCRIPT_FILE [ROUNDS]\n", argv[0]);
        return 2;
    }
    std::string config, script;
    if (!ReadWhole(argv[2], config) || !ReadWhole(argv[3], script)) {
        std::fprintf(stderr, "cannot read the configuration or the script\n");
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> commands;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        const std::size_t blank = line.find(' ');
        std::string arguments;
        if (blank != std::string::npos && !ReadWhole(line.substr(blank + 1), arguments)) {
            std::fprintf(stderr, "cannot read %s\n", line.substr(blank + 1).c_str());
            return 2;
        }
        commands.emplace_back(line.substr(0, blank), arguments);
    }
    const long rounds = argc == 5 ? std::strtol(argv[4], nullptr, 10) : 1;

    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 3;
    }
    auto initialize = reinterpret_cast<char* (*)(const char*)>(dlsym(library, "initialize"));
    auto execute = reinterpret_cast<char* (*)(const char*, const char*)>(dlsym(library, "execute"));
    auto release = reinterpret_cast<void (*)(char*)>(dlsym(library, "freeReturnValue"));
    if (initialize == nullptr || execute == nullptr || release == nullptr) {
        std::fprintf(stderr, "the library lacks its C interface\n");
        return 3;
    }
    release(initialize(config.c_str()));
    for (long round = 0; rounds == 0 || round < rounds; ++round) {
        for (const auto& [name, arguments] : commands) {
            char* reply = execute(name.c_str(), arguments.c_str());
            const std::string text = reply != nullptr ? reply : "";
            release(reply);
            if (!WriteAll(std::to_string(text.size()) + "\n" + text + "\n")) return 4;
        }
    }
    return 0;
}
