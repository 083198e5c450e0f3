// What the virtual printers leave in their spool folders, and tools to read it.
#pragma once

// What the virtual printers of the print services leave in their spool folders, and the tools
// that read the spooled documents.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "support/TempFolder.h"

inline std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The IPP_* attributes the virtual printer recorded for the job of that name, waiting for it.
inline std::map<std::string, std::string> WaitForJob(const std::string& spool,
                                                     const std::string& name,
                                                     std::string& pdfPath) {
    std::string fileName = name;
    std::transform(fileName.begin(), fileName.end(), fileName.begin(), [](unsigned char c) {
        return c == ' ' ? '_' : static_cast<char>(std::tolower(c));
    });
    const std::string suffix = "-" + fileName + ".pdf";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : std::filesystem::directory_iterator(spool)) {
            const std::string file = entry.path().string();
            if (!file.ends_with(suffix) || !std::filesystem::exists(file + ".attrs")) continue;
            pdfPath = file;
            std::map<std::string, std::string> attributes;
            std::istringstream lines(ReadBytes(file + ".attrs"));
            for (std::string line; std::getline(lines, line);) {
                const auto equals = line.find('=');
                if (equals != std::string::npos) {
                    attributes[line.substr(0, equals)] = line.substr(equals + 1);
                }
            }
            return attributes;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

// What a command prints.
inline std::string Output(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
    return output;
}

// pdfinfo's page size of the file in points, "W x H".
inline std::string PageSize(const std::string& pdfPath) {
    const std::string output = Output("pdfinfo '" + pdfPath + "' 2>/dev/null");
    const auto start = output.find("Page size:");
    if (start == std::string::npos) return "";
    const auto end = output.find('\n', start);
    std::string line = output.substr(start + 10, end - start - 10);
    line.erase(0, line.find_first_not_of(' '));
    return line.substr(0, line.find(" pts"));
}
