// A store with one installed card template for the work commands, and a command runner.
#pragma once

// A store with one installed card template for the work commands, and a runner of command lists
// in fresh children.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "capi/ChildLibrary.h"
#include "capi/PresetTree.h"
#include "support/TemplateImageWriters.h"

namespace capi_test {

using Json = nlohmann::json;
using Commands = std::vector<std::pair<std::string, std::string>>;

// The view image of the card layout's background is a legacy container holding this PNG.
inline ubo_test::Bytes VuxPayload() {
    return Png(6, 5);
}

// The resources, and the package "cardA.mig" whose layout card_a.qzr (A4 portrait) names a legacy
// container view image and plain images.
inline void WriteWorkResources(const std::string& root) {
    const std::string res = ResourceFolderOf(root);
    WriteText(res + "/work_info_skeleton.json", Fixture("work_info_skeleton.json"));
    WriteText(res + "/work_template_info_skeleton.json",
              Fixture("work_template_info_skeleton.json"));
    WriteText(res + "/default_font_size.xml", Fixture("default_font_size.xml"));
    std::string theme = Fixture("card/theme.xml");
    theme.replace(theme.find("\"images/bg_card.png\""), 20, "\"images/bg.vux\"");
    theme.replace(theme.find("data=\"card_a\""), 13, "data=\"card_a.qzr\"");
    const std::string package =
        WritePackage(res, "Card", "cardA.mig", "card", "card_a", {"card_a.qzr"}, theme);
    std::string svg = Fixture("card/card_a.svg");
    for (std::size_t at; (at = svg.find("images/bg_card.png")) != std::string::npos;) {
        svg.replace(at, 18, "images/bg.vux");
    }
    WriteText(package + "/template/qzr/card_a.qzr.svg", svg);
    WriteImage(package + "/template/images/bg.vux",
               ubo_test::makeVuxContainer(2, 64, VuxPayload()));
}

inline std::string WorkConfig(const std::string& root) {
    return Json{{"appBasePath", root + "/app"}, {"applicationName", "DmTest"}}.dump();
}

// The store folders of the test root.
inline std::string AppData(const std::string& root) {
    return root + "/data/Pelor/DmTest";
}
inline std::string WorkData(const std::string& root) {
    return AppData(root) + "/WorkData";
}
inline std::string TemplateData(const std::string& root) {
    return AppData(root) + "/TemplateData";
}

// One start in a fresh child: initialize, then each command; answers the replies as texts.
// locale, when not empty, is the child's LC_ALL.
inline std::vector<std::string> RunCommands(const std::string& root, const Commands& commands,
                                            const std::string& locale = "") {
    const Json out = RunInChild(root, [&](const Api& api, Json& out) {
        if (!locale.empty()) setenv("LC_ALL", locale.c_str(), 1);
        api.Take(api.initialize(WorkConfig(root).c_str()));
        for (const auto& [name, arguments] : commands) {
            const Json reply = api.Execute(name, arguments);
            out.push_back(reply.is_string() ? reply : Json("<null>"));
        }
    });
    std::vector<std::string> replies;
    for (const Json& reply : out) replies.push_back(reply.get<std::string>());
    if (replies.size() != commands.size()) replies.resize(commands.size(), "<no reply>");
    return replies;
}

// Writes the resources and installs the presets.
inline void InstallWorkStore(const std::string& root) {
    WriteWorkResources(root);
    RunCommands(root, {{"contestsInitalize", ""}});
}

inline std::string WorkIdOf(const std::string& newWorkReply) {
    const Json reply = Json::parse(newWorkReply, nullptr, false);
    return reply.is_object() && reply["workId"].is_string() ? reply["workId"].get<std::string>()
                                                            : "";
}

inline std::string ErrorText(int code, const std::string& message) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", code);
    return std::string("{ \"errorCode\" : \"1002") + number +
           "\", \"errorMessage\" : " + Json(message).dump() + " }";
}

// Every regular file under folder (symbolic links not followed) with its content.
inline std::map<std::string, std::string> FilesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    if (!fs::exists(folder, error)) return files;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_symlink()) {
            files[it->path().string()] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            files[it->path().string()] = ReadText(it->path().string());
        }
    }
    return files;
}

}  // namespace capi_test
