// Stands in for the page-rendering application in the launch tests. argv[1] is the folder it
// works in, argv[2] the request; the request's "stub" array lists what it does, in order:
//   "pid"          write PrintImageRendering.pid (holding the pid) into the folder
//   "record"       write argv.json: the pid, the arguments and the open descriptors
//   "sleep:<ms>"   wait
//   "write:<name>" write the file <name> in the folder
//   "remove:<name>" remove the file <name> from the folder
//   "hang"         wait until killed
//   "exit"         end at once (the end of the list does too)
// Every start is also appended to starts.log beside the program.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace {

nlohmann::json OpenDescriptors() {
    nlohmann::json fds = nlohmann::json::array();
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return fds;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        char target[512] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
        if (n > 0) fds.push_back(std::string(target, static_cast<size_t>(n)));
    }
    closedir(dir);
    return fds;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string self = argv[0];
    const std::string home = self.substr(0, self.rfind('/') + 1);
    std::ofstream(home + "starts.log", std::ios::app) << getpid() << "\n";
    if (argc < 3) return 0;
    const std::string folder = std::string(argv[1]) + "/";
    const nlohmann::json request = nlohmann::json::parse(argv[2], nullptr, false);
    if (!request.is_object() || !request.contains("stub")) return 0;
    for (const auto& step : request["stub"]) {
        const std::string text = step.get<std::string>();
        const std::string verb = text.substr(0, text.find(':'));
        const std::string arg =
            text.find(':') == std::string::npos ? "" : text.substr(text.find(':') + 1);
        if (verb == "pid") {
            std::ofstream(folder + "PrintImageRendering.pid") << getpid();
        } else if (verb == "record") {
            nlohmann::json record = {{"pid", getpid()}, {"argv", nlohmann::json::array()}};
            for (int i = 0; i < argc; ++i) record["argv"].push_back(argv[i]);
            record["fds"] = OpenDescriptors();
            // Written beside and moved in, so a reader never sees half of it.
            std::ofstream(folder + ".argv.tmp") << record.dump();
            std::rename((folder + ".argv.tmp").c_str(), (folder + "argv.json").c_str());
        } else if (verb == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(arg)));
        } else if (verb == "write") {
            std::ofstream(folder + arg) << "done";
        } else if (verb == "remove") {
            std::remove((folder + arg).c_str());
        } else if (verb == "hang") {
            for (;;) pause();
        } else if (verb == "exit") {
            return 0;
        }
    }
    return 0;
}
