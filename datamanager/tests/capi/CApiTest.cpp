// The built library loaded with dlopen, as a host loads it.
#include <dlfcn.h>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using CreateErrorJsonFn = char* (*)(int, const char*);
using FreeFn = void (*)(char*);
using LogFn = void (*)(const char*, ...);
using TextLogFn = void (*)(const char*);

// The names and patterns of the version script's global part.
std::vector<std::string> MapEntries() {
    std::ifstream map(std::string(UBO_DM_TEST_DATA) + "/../../ubodatamanager.map");
    std::vector<std::string> entries;
    bool global = false;
    for (std::string line; std::getline(map, line);) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        line = line.substr(first);
        if (line.rfind("global:", 0) == 0) {
            global = true;
        } else if (line.rfind("local:", 0) == 0) {
            global = false;
        } else if (global && line.back() == ';' && line.find('{') == std::string::npos &&
                   line.find('}') == std::string::npos) {
            entries.push_back(line.substr(0, line.size() - 1));
        }
    }
    return entries;
}

// Demangled names of the library's defined dynamic symbols.
std::vector<std::string> Exports() {
    std::unique_ptr<FILE, int (*)(FILE*)> nm(popen("nm -DC --defined-only " UBO_DM_SO, "r"),
                                             pclose);
    std::vector<std::string> names;
    if (!nm) return names;
    char line[8192];
    while (std::fgets(line, sizeof line, nm.get())) {
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        const std::size_t space = text.find(' ');
        if (space == std::string::npos || space + 3 > text.size()) continue;
        const char type = text[space + 1];
        if (type == 'A') continue;  // version definitions
        names.push_back(text.substr(space + 3));
    }
    return names;
}

class Library {
public:
    Library() : m_Handle(dlopen(UBO_DM_SO, RTLD_NOW | RTLD_LOCAL)) {
        if (m_Handle == nullptr) ADD_FAILURE() << dlerror();
    }
    ~Library() {
        if (m_Handle != nullptr) {
            EXPECT_EQ(dlclose(m_Handle), 0);
        }
    }
    template <typename Fn>
    Fn Get(const char* name) const {
        void* symbol = m_Handle != nullptr ? dlsym(m_Handle, name) : nullptr;
        if (symbol == nullptr) ADD_FAILURE() << "missing export " << name;
        return reinterpret_cast<Fn>(symbol);
    }

private:
    void* m_Handle;
};

TEST(DataManagerCApi, ExportsExactlyTheNamesOfTheMap) {
    const std::vector<std::string> entries = MapEntries();
    const std::vector<std::string> exports = Exports();
    // 30 of the C interface and the data manager's services, 9 of the content client, 13 of
    // the cloud-connect client, 24 of the token provider.
    ASSERT_EQ(entries.size(), 76u);
    ASSERT_FALSE(exports.empty());
    std::set<std::string> matched;
    for (const std::string& symbol : exports) {
        bool found = false;
        for (const std::string& entry : entries) {
            if (fnmatch(entry.c_str(), symbol.c_str(), 0) == 0) {
                matched.insert(entry);
                found = true;
            }
        }
        EXPECT_TRUE(found) << "exported but not in the map: " << symbol;
    }
    for (const std::string& entry : entries) {
        EXPECT_TRUE(matched.count(entry)) << "in the map but not exported: " << entry;
    }
    EXPECT_EQ(exports.size(), entries.size());
}

TEST(DataManagerCApi, TokenProviderResultCodesAndNames) {
    Library library;
    const std::pair<const char*, int32_t> codes[] = {
        {"ZCS_RESULT_CODE_OK", 0},
        {"ZCS_RESULT_CODE_NG_HTTP", 1},
        {"ZCS_RESULT_CODE_NG_HTTP_NONE_ERROR_CODE", 2},
        {"ZCS_RESULT_CODE_NG_INPUT_PARAM", 100},
        {"ZCS_RESULT_CODE_NG_DEVICE_CREDENTIAL", 101},
        {"ZCS_RESULT_CODE_NG_INTERNAL_FATAL", 102},
        {"ZCS_RESULT_CODE_NG_AUTHORIZATION", 103},
        {"ZCS_RESULT_CODE_NG_CREATE_SERIALNUMBER", 105},
        {"ZCS_RESULT_CODE_NG_PARSE_PROPERTY", 106},
        {"ZCS_RESULT_CODE_NG_KEYSTORE_ERR", 200},
        {"ZCS_RESULT_CODE_NG_TOLS_ACCESS", 699},
        {"ZCS_RESULT_CODE_NG_ENCODE_JSON", 700},
        {"ZCS_RESULT_CODE_NG_PARSE_JSON", 702},
        {"ZCS_RESULT_CODE_NG_CREATE_REQUEST_MESSAGE", 800},
        {"ZCS_RESULT_CODE_NG_CREATE_REQUEST_URLENCODE", 803},
        {"ZCS_RESULT_CODE_NG_REQUEST_CONNECT_TIMEOUT", 805},
        {"ZCS_RESULT_CODE_NG_ANALYSE_RESPONSE_MESSAGE", 902},
        {"ZCS_RESULT_CODE_NG_INVALID_DIRECTORY", 1000},
        {"ZCS_RESULT_CODE_NG_FILE_WRITE", 1004},
        {"ZCS_RESULT_CODE_NG_NO_WRITE_DATA", 1005},
    };
    for (const auto& [name, value] : codes) {
        const auto* symbol = library.Get<const int32_t*>(name);
        ASSERT_NE(symbol, nullptr) << name;
        EXPECT_EQ(*symbol, value) << name;
    }
    const std::pair<const char*, const char*> names[] = {
        {"ZCS_USERINFO_MESSAGE", "MESSAGE"},
        {"ZCS_USERINFO_DESCRIPTION", "DESCRIPTION"},
        {"ZCS_USERINFO_HTTP_STATUS", "HTTP_STATUS"},
    };
    for (const auto& [name, value] : names) {
        const auto* symbol = library.Get<const char* const*>(name);
        ASSERT_NE(symbol, nullptr) << name;
        EXPECT_STREQ(*symbol, value) << name;
    }
    const auto* domain = library.Get<const char* const*>("ZCS_APP_DOMAIN");
    ASSERT_NE(domain, nullptr);
    EXPECT_GT(strlen(*domain), 0u);
}

TEST(DataManagerCApi, ContentClientErrorDomainAndCodes) {
    Library library;
    const auto* domain = library.Get<const char* const*>("LIBCMS_ERROR_DOMAIN");
    ASSERT_NE(domain, nullptr);
    EXPECT_STREQ(*domain, "LibCMSErrorDomain");
    const std::pair<const char*, int32_t> codes[] = {
        {"LIBCMS_ERROR_NOT_MODIFIED", 304},     {"LIBCMS_ERROR_NOT_FOUND", 404},
        {"LIBCMS_ERROR_INVALID_PARAM", 1000},   {"LIBCMS_ERROR_NOT_INITIALIZED", 1001},
        {"LIBCMS_ERROR_RUNNING", 1002},         {"LIBCMS_ERROR_CANCELED", 1003},
        {"LIBCMS_ERROR_CONNECT_TIMEOUT", 1004}, {"LIBCMS_ERROR_NETWORK_ERROR", 1099},
    };
    for (const auto& [name, value] : codes) {
        const auto* symbol = library.Get<const int32_t*>(name);
        ASSERT_NE(symbol, nullptr) << name;
        EXPECT_EQ(*symbol, value) << name;
    }
}

TEST(DataManagerCApi, CloudConnectClientErrorDomainAndCodes) {
    Library library;
    const auto* domain = library.Get<const char* const*>("LIBZCS_ERROR_DOMAIN");
    ASSERT_NE(domain, nullptr);
    EXPECT_STREQ(*domain, "LibZCSErrorDomain");
    const std::pair<const char*, int32_t> codes[] = {
        {"LIBZCS_ERROR_NOT_FOUND", 404},
        {"LIBZCS_ERROR_INVALID_PARAM", 1000},
        {"LIBZCS_ERROR_NOT_INITIALIZED", 1001},
        {"LIBZCS_ERROR_RUNNING", 1002},
        {"LIBZCS_ERROR_CANCELED", 1003},
        {"LIBZCS_ERROR_CONNECT_TIMEOUT", 1004},
        {"LIBZCS_ERROR_ALREADY_AUTHORIZED", 1005},
        {"LIBZCS_ERROR_INVALID_PICKERAPIURL", 1006},
        {"LIBZCS_ERROR_FAILED_UPLOAD_CONTENT", 1010},
        {"LIBZCS_ERROR_NETWORK_ERROR", 1099},
        {"LIBZCS_ERROR_AUTHORIZE_REQUIRED", 1401},
        {"LIBZCS_ERROR_RESOURCE_PERMISSION_DENIED", 1402},
    };
    for (const auto& [name, value] : codes) {
        const auto* symbol = library.Get<const int32_t*>(name);
        ASSERT_NE(symbol, nullptr) << name;
        EXPECT_EQ(*symbol, value) << name;
    }
}

TEST(DataManagerCApi, CreateErrorJsonAnswersTheErrorText) {
    Library library;
    auto create = library.Get<CreateErrorJsonFn>("createErrorJson");
    auto release = library.Get<FreeFn>("freeReturnValue");
    ASSERT_TRUE(create && release);
    char* text = create(10, "workId is empty");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, R"({ "errorCode" : "10020010", "errorMessage" : "workId is empty" })");
    release(text);
    text = create(401, "say \"x\"\\");
    EXPECT_EQ(nlohmann::json::parse(text)["errorMessage"], "say \"x\"\\");
    release(text);
    release(nullptr);
}

TEST(DataManagerCApi, LoggingBeforeSetUpWritesNothingAndUnloadsClean) {
    char pattern[] = "/tmp/dm-capi-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    {
        Library library;
        auto logD = library.Get<LogFn>("LogD");
        auto logE = library.Get<LogFn>("LogE");
        auto logInfo = library.Get<TextLogFn>("log_info");
        ASSERT_TRUE(logD && logE && logInfo);
        testing::internal::CaptureStdout();
        logD("before set-up %d", 1);
        logE("error %s", "text");
        logInfo("plain");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    EXPECT_TRUE(fs::is_empty(root));
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(root);
}

}  // namespace
