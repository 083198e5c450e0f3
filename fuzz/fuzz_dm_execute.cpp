// Random commands through the data manager's dispatcher: a name from its command table and a
// random argument text, against a store in a private folder tree that is also the process's
// working folder and holds its data, configuration, temporary and home folders. Every text in
// the arguments that holds a "/" is first turned into a path inside that tree (".." and "."
// components dropped), so no call reads, writes or removes anything outside it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFolder.h"
#include "FuzzThreads.h"
#include "api/UBODesktop.h"

namespace {

using pelor::ubodatamanager::UBODesktop;

// The dispatcher's names but the slow preset installation and the online content fetch.
const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> kept;
        for (const std::string_view name : UBODesktop::CommandNames()) {
            if (name != "contestsInitalize" && name != "getHttpJsonContent")
                kept.emplace_back(name);
        }
        return kept;
    }();
    return names;
}

void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A store with one small installed template "t" (A4 portrait layout "L.qzr") and a photo.
const std::string& Tree() {
    static const std::string tree = [] {
        const std::string root = fuzz::MakeScratchFolder("fuzz-dm-execute");
        for (const char* sub : {"data", "config", "tmp", "home"}) {
            std::filesystem::create_directories(root + "/" + sub);
        }
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        setenv("HOME", (root + "/home").c_str(), 1);
        if (chdir(root.c_str()) != 0) std::abort();
        const std::string res = root + "/app/addons/pelor-ubodt/res";
        Write(res + "/default_font_size.xml", "<fontDefs/>");
        Write(res + "/work_info_skeleton.json", R"({"pages":[{}],"templates":[]})");
        const std::string t = root + "/data/Pelor/Fuzz/TemplateData/t/template/";
        Write(t + "theme.xml",
              "<theme><type category=\"Card\" subCategory=\"S\"/><layoutInfo><paperSize "
              "size=\"A4\"><paperOrientation orientation=\"portrait\"><layoutList><layout "
              "data=\"L.qzr\"/></layoutList></paperOrientation></paperSize></layoutInfo></theme>");
        Write(t + "ThemeExInfo.xml", "<themeExInfo/>");
        Write(t + "qzr/L.qzr.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
        Write(t + "qzr/L.qzr.workinfo.json", R"({"pages":[{}]})");
        Write(t + "qzr/L.qzr.template.json",
              R"({"printImgList":[{"viewImagePath":"v.png","printImagePath":"p.png"}]})");
        Write(t + "v.png", "\x89PNG\r\n\x1a\n");
        Write(t + "p.png", "x");
        Write(root + "/photo.png",
              std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03\x08\x02\0\0\0", 24));
        const std::string config =
            nlohmann::json{{"appBasePath", root + "/app"}, {"applicationName", "Fuzz"}}.dump();
        UBODesktop::GetInstance().initialize(config);
        return root;
    }();
    return tree;
}

// A path inside the tree for a text holding "/": its components without "", "." and "..".
std::string IntoTree(const std::string& text) {
    std::string path = Tree();
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") path += "/" + part;
        start = end + 1;
    }
    return path;
}

void Rewrite(nlohmann::json& value) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.find('/') != std::string::npos) value = IntoTree(text);
    } else if (value.is_structured()) {
        for (nlohmann::json& member : value) Rewrite(member);
    }
}

}  // namespace

// fontconfig keeps the configuration it loads for the process and refers to parts of it by
// offsets, which the leak checker cannot follow.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Tree();
    const std::string& name = Names()[data[0] % Names().size()];
    std::string arguments(reinterpret_cast<const char*>(data) + 1, size - 1);
    nlohmann::json parsed = nlohmann::json::parse(arguments, nullptr, false);
    if (!parsed.is_discarded()) {
        Rewrite(parsed);
        arguments = parsed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
        // Commands that take the text unparsed must not see a path either.
        for (char& c : arguments) {
            if (c == '/') c = '_';
        }
    }
    UBODesktop::GetInstance().execute(name, arguments);
    fuzz::SettleThreads();
    return 0;
}
