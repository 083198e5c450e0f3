// The built library loaded with dlopen, as a host loads it.
#include <dlfcn.h>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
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
    // The version script lies two directories above the test data. It is read line by line, so an
    // entry counts if it stands alone on its line and ends with a semicolon.
    std::ifstream map(std::string(UBO_DM_TEST_DATA) + "/../../ubodatamanager.map");
    std::vector<std::string> entries;
    bool global = false;
    for (std::string line; std::getline(map, line);) {
        const std::size_t first = line.find_first_not_of(" \t");
        // Blank lines are dropped here, which also guarantees that line.back() below is called on
        // a non-empty string.
        if (first == std::string::npos) continue;
        line = line.substr(first);
        // rfind with position 0 tests for a prefix. The labels switch the state, so names after
        // "local:" are not collected until another "global:" appears.
        if (line.rfind("global:", 0) == 0) {
            global = true;
        } else if (line.rfind("local:", 0) == 0) {
            // The brace tests keep out lines such as "};", which end in a semicolon within the
            // global part but name no symbol.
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
    // -D lists the dynamic symbols, -C demangles them so that patterns written as C++ names can
    // match, and --defined-only leaves out imports. The unique_ptr closes the pipe and waits for
    // nm on each way out; if popen fails, the list stays empty and the caller's assertion reports
    // it.
    std::unique_ptr<FILE, int (*)(FILE*)> nm(popen("nm -DC --defined-only " UBO_DM_SO, "r"),
                                             pclose);
    std::vector<std::string> names;
    if (!nm) return names;
    char line[8192];
    while (std::fgets(line, sizeof line, nm.get())) {
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        // A line reads address, type letter, name. In "0000000000001234 T LogD" the first space is
        // at 16, the type at 17 and the name starts at 19, which is space + 3. The name runs to
        // the end of the line because demangled names can contain spaces.
        const std::size_t space = text.find(' ');
        if (space == std::string::npos || space + 3 > text.size()) continue;
        const char type = text[space + 1];
        if (type == 'A') continue;  // version definitions
        names.push_back(text.substr(space + 3));
    }
    return names;
}

// Owns one load of the library for the length of a scope. Addresses from Get, and the data behind
// them, must not be used after the object is destroyed, since its destructor closes the handle.
class Library {
public:
    // RTLD_NOW resolves the function references at load time, so a missing dependency fails here
    // and not at the first call. RTLD_LOCAL keeps the library's symbols out of the global scope,
    // so they have to be fetched through the handle.
    Library() : m_Handle(dlopen(UBO_DM_SO, RTLD_NOW | RTLD_LOCAL)) {
        // A constructor cannot leave through a fatal assertion, so the failure is recorded and the
        // object stays usable with a null handle; Get then returns null for each name.
        if (m_Handle == nullptr) ADD_FAILURE() << dlerror();
    }
    ~Library() {
        if (m_Handle != nullptr) {
            // A failed close counts as a test failure, because hosts unload the library too.
            EXPECT_EQ(dlclose(m_Handle), 0);
        }
    }
    template <typename Fn>
    Fn Get(const char* name) const {
        // A null handle must not reach dlsym: with glibc it means the default search order, and a
        // symbol of the same name elsewhere in the process could be found.
        void* symbol = m_Handle != nullptr ? dlsym(m_Handle, name) : nullptr;
        if (symbol == nullptr) ADD_FAILURE() << "missing export " << name;
        return reinterpret_cast<Fn>(symbol);
    }

private:
    void* m_Handle;
};

// Compares the map and the real exports in both directions. The map is treated as a list of glob
// patterns, so plain set equality would not do.
TEST(DataManagerCApi, ExportsExactlyTheNamesOfTheMap) {
    const std::vector<std::string> entries = MapEntries();
    const std::vector<std::string> exports = Exports();
    // 30 of the C interface and the data manager's services, 9 of the content client, 13 of
    // the cloud-connect client, 149 of the token provider.
    ASSERT_EQ(entries.size(), 201u);
    ASSERT_FALSE(exports.empty());
    std::set<std::string> matched;
    for (const std::string& symbol : exports) {
        bool found = false;
        // The loop goes on after a match, so that overlapping entries are each marked as used and
        // none is reported as unexported by mistake.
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
    // The two checks above still pass when one pattern covers several symbols. Equal counts rule
    // that out and tie each entry to one export.
    EXPECT_EQ(exports.size(), entries.size());
}

// Defined dynamic data symbols of the library with their sizes in bytes.
std::map<std::string, unsigned long> ExportedDataSizes() {
    // -S adds the size column. No demangling is asked for, as the names looked up in the result
    // are plain C names.
    std::unique_ptr<FILE, int (*)(FILE*)> nm(popen("nm -DS --defined-only " UBO_DM_SO, "r"),
                                             pclose);
    std::map<std::string, unsigned long> sizes;
    if (!nm) return sizes;
    char line[8192];
    while (std::fgets(line, sizeof line, nm.get())) {
        char size[64] = {};
        char type = 0;
        // The address is skipped and not counted, so three fields are a full match.
        // "0000000000012340 0000000000000004 R ZCS_ID_DEFAULT" gives the size text
        // "0000000000000004", the type R and the name. The widths 63 and 4095 leave room for the
        // terminating zero.
        char name[4096] = {};
        // address, size, type, name: only symbols with a size carry one.
        if (std::sscanf(line, "%*s %63s %c %4095s", size, &type, name) != 3) continue;
        // R is read-only, D initialised and B zero-initialised data; functions, listed as T, are
        // left out. D is needed for constants as well, since a const pointer in a shared library
        // is filled in by relocation at load time. nm prints sizes in hexadecimal, hence base 16.
        if (type == 'R' || type == 'D' || type == 'B') sizes[name] = std::stoul(size, nullptr, 16);
    }
    return sizes;
}

// Every result code and named constant of the token provider, exported with its value; the
// table is written out here by hand, not taken from the library's header.
TEST(DataManagerCApi, TokenProviderResultCodesAndNames) {
    Library library;
    const std::pair<const char*, int32_t> integers[] = {
        {"ZCS_RESULT_CODE_OK", 0},
        {"ZCS_RESULT_CODE_NG_HTTP", 1},
        {"ZCS_RESULT_CODE_NG_HTTP_NONE_ERROR_CODE", 2},
        {"ZCS_RESULT_CODE_NG_INPUT_PARAM", 100},
        {"ZCS_RESULT_CODE_NG_DEVICE_CREDENTIAL", 101},
        {"ZCS_RESULT_CODE_NG_INTERNAL_FATAL", 102},
        {"ZCS_RESULT_CODE_NG_AUTHORIZATION", 103},
        {"ZCS_RESULT_CODE_NG_CLIENT_ID", 104},
        {"ZCS_RESULT_CODE_NG_CREATE_SERIALNUMBER", 105},
        {"ZCS_RESULT_CODE_NG_PARSE_PROPERTY", 106},
        {"ZCS_RESULT_CODE_NG_KEYSTORE_ERR", 200},
        {"ZCS_RESULT_CODE_NG_KEYSTORE_NO_SUCH_PROVIDER", 201},
        {"ZCS_RESULT_CODE_NG_KEYSTORE_NO_SUCH_ALGORITHM", 202},
        {"ZCS_RESULT_CODE_NG_KEYSTORE_CERTIFICATE", 203},
        {"ZCS_RESULT_CODE_NG_KEYSTORE_IO_EXCEPTION", 204},
        {"ZCS_RESULT_CODE_NG_SSLSOCKET_KEYMNG", 300},
        {"ZCS_RESULT_CODE_NG_SSLSOCKET_UNRECOVERABLE_KEY", 301},
        {"ZCS_RESULT_CODE_NG_SSLSOCKET_NO_SUCH_ALGORITHM", 302},
        {"ZCS_RESULT_CODE_NG_SSLSOCKET_KEY_STORE", 303},
        {"ZCS_RESULT_CODE_NG_CRYPTO_ERR", 400},
        {"ZCS_RESULT_CODE_NG_CRYPTO_INVALID_ALGORITHM", 401},
        {"ZCS_RESULT_CODE_NG_CRYPTO_NO_SUCH_ALGORITHM", 402},
        {"ZCS_RESULT_CODE_NG_CRYPTO_INVALID_KEY_SPEC", 403},
        {"ZCS_RESULT_CODE_NG_CRYPTO_NO_SUCH_PADDING", 404},
        {"ZCS_RESULT_CODE_NG_CRYPTO_INVALID_KEY", 405},
        {"ZCS_RESULT_CODE_NG_CRYPTO_INVALID_ALGORITHM_PARAM", 406},
        {"ZCS_RESULT_CODE_NG_CRYPTO_BLOCK_SIZE", 407},
        {"ZCS_RESULT_CODE_NG_CRYPTO_BAD_PADDING", 408},
        {"ZCS_RESULT_CODE_NG_DECRYPT_ERR", 500},
        {"ZCS_RESULT_CODE_NG_DECRYPT_NO_SUCH_ALGORITHM", 501},
        {"ZCS_RESULT_CODE_NG_DECRYPT_NO_SUCH_PADDING", 502},
        {"ZCS_RESULT_CODE_NG_DECRYPT_INVALID_KEY", 503},
        {"ZCS_RESULT_CODE_NG_DECRYPT_INVALID_ALGORITHM_PARAM", 504},
        {"ZCS_RESULT_CODE_NG_DECRYPT_BLOCK_SIZE", 505},
        {"ZCS_RESULT_CODE_NG_DECRYPT_BAD_PADDING", 506},
        {"ZCS_RESULT_CODE_NG_DECRYPT_CLIENT_CERT", 507},
        {"ZCS_RESULT_CODE_NG_DECRYPT_CLIENT_CERT_PASSWORD", 508},
        {"ZCS_RESULT_CODE_NG_DECRYPT_KEY", 509},
        {"ZCS_RESULT_CODE_NG_TOLS_ACCESS", 699},
        {"ZCS_RESULT_CODE_NG_ENCODE_JSON", 700},
        {"ZCS_RESULT_CODE_NG_ENCODE_JSON_UNSUPPORTED_ENCODE", 701},
        {"ZCS_RESULT_CODE_NG_PARSE_JSON", 702},
        {"ZCS_RESULT_CODE_NG_JSON", 799},
        {"ZCS_RESULT_CODE_NG_CREATE_REQUEST_MESSAGE", 800},
        {"ZCS_RESULT_CODE_NG_REQUEST_CLIENT_PROTOCOL", 801},
        {"ZCS_RESULT_CODE_NG_REQUEST_IO_EXCEPTION", 802},
        {"ZCS_RESULT_CODE_NG_CREATE_REQUEST_URLENCODE", 803},
        {"ZCS_RESULT_CODE_NG_REQUEST_UNSUPPORTED_ENCODE", 804},
        {"ZCS_RESULT_CODE_NG_REQUEST_CONNECT_TIMEOUT", 805},
        {"ZCS_RESULT_CODE_NG_RESPONSE_PARSE", 900},
        {"ZCS_RESULT_CODE_NG_RESPONSE_IO_EXCEPTION", 901},
        {"ZCS_RESULT_CODE_NG_ANALYSE_RESPONSE_MESSAGE", 902},
        {"ZCS_RESULT_CODE_NG_INVALID_DIRECTORY", 1000},
        {"ZCS_RESULT_CODE_NG_INVALID_FILENAME", 1001},
        {"ZCS_RESULT_CODE_NG_FILE_OPEN", 1002},
        {"ZCS_RESULT_CODE_NG_FILE_READ", 1003},
        {"ZCS_RESULT_CODE_NG_FILE_WRITE", 1004},
        {"ZCS_RESULT_CODE_NG_NO_WRITE_DATA", 1005},
        {"ZCS_RESULT_CODE_NG_FILE_VALIDATE", 1006},
        {"ZCS_RESULT_CODE_NG_FILE", 1099},
        {"ZCS_RESULT_CODE_NG_SUBSET_TOKEN_BYPASS", 1100},
        {"ZCS_ERR_FUNC_TYPE_NONE", 0},
        {"ZCS_ERR_FUNC_TYPE_DEVICE_REGISTRATION", 1},
        {"ZCS_ERR_FUNC_TYPE_ACCESS_TOKEN", 2},
        {"ZCS_ERR_FUNC_TYPE_SUBSET_TOKEN", 3},
        {"ZCS_ACCESS_TOKEN_LEN_MAX", 300},
        {"ZCS_APPLICATION_ID_LEN_MAX", 36},
        {"ZCS_CLIENT_DESCRIPTION_LEN_MAX", 512},
        {"ZCS_CLIENT_NAME_LEN_MAX", 128},
        {"ZCS_LANGUAGE_CODE_LEN_MAX", 7},
        {"ZCS_REDIRECT_URL_LIST_LEN_MAX", 255},
        {"ZCS_SCOPE_LEN_MAX", 650},
        {"ZCS_ID_DEFAULT", 0},
        {"ZCS_ID_NUM_MIN", 0},
        {"ZCS_ID_NUM_MAX", 8},
        {"ZCS_HTTP_REQUEST_CON_TIMEOUT", 5},
        {"ZCS_HTTP_REQUEST_CON_TIMEOUT_ADJUST", 3},
        {"ZCS_HTTP_REQUEST_RETRY_COUNT", 3},
        {"ZCS_HTTP_REQUEST_RETRY_INTERVAL", 1},
        {"ZCS_RESPONSE_CODE_SUCCESS", 200},
        {"ZCS_HTTP_STATUS_CODE_BAD_GATEWAY", 502},
        {"ZCS_HTTP_STATUS_CODE_GATEWAY_TIMEOUT", 504},
        {"ZCS_LOG_LEVEL_NONE", -1},
        {"ZCS_LOG_LEVEL_SYSTEM", 0},
        {"ZCS_LOG_LEVEL_ERROR", 1},
        {"ZCS_LOG_LEVEL_INFO", 2},
        {"ZCS_LOG_LEVEL_DEBUG", 3},
    };
    // These are compared exactly, not within a tolerance: the literal here and the one in the
    // library must give the same double.
    const std::pair<const char*, double> doubles[] = {
        {"ZCS_EXECUTE_NSRUNLOOP_INTERVAL", 0.2},
        {"ZCS_EXECUTE_NSRUNLOOP_EXIT_TIMEOUT_INTERVAL_LOOP", 10.0},
    };
    // Each of these exports is a pointer variable holding the address of the text, not a character
    // array, which matters for the size check and for the way it is read below.
    const std::pair<const char*, const char*> texts[] = {
        {"ZCS_USERINFO_MESSAGE", "MESSAGE"},
        {"ZCS_USERINFO_DESCRIPTION", "DESCRIPTION"},
        {"ZCS_USERINFO_HTTP_STATUS", "HTTP_STATUS"},
        {"ZCS_AMPERSND", "&"},
        {"ZCS_EQUAL", "="},
        {"ZCS_NO_BRAKE_SPACE", " "},
        {"ZCS_HTTP_BODY_GRANT_TYPE_CLIENT_CREDENTIALS", "client_credentials"},
        {"ZCS_HTTP_BODY_NAME_ACCESS_TOKEN", "access_token"},
        {"ZCS_HTTP_BODY_NAME_APPLICATION_ID", "application_id"},
        {"ZCS_HTTP_BODY_NAME_CLIENT_ID", "client_id"},
        {"ZCS_HTTP_BODY_NAME_CODE", "code"},
        {"ZCS_HTTP_BODY_NAME_GRANT_TYPE", "grant_type"},
        {"ZCS_HTTP_BODY_NAME_REDIRECT_URI", "redirect_uri"},
        {"ZCS_HTTP_BODY_NAME_SCOPE", "scope"},
        {"ZCS_HTTP_BODY_NAME_TOKEN", "token"},
        {"ZCS_HTTP_HEADER_AUTHORIZATION_BASIC", "Basic"},
        {"ZCS_HTTP_HEADER_AUTHORIZATION_BEARER", "Bearer"},
        {"ZCS_HTTP_HEADER_CONTENT_TYPE_JSON", "application/json;charset=UTF-8"},
        {"ZCS_HTTP_HEADER_CONTENT_TYPE_URL_ENCODE",
         "application/x-www-form-urlencoded;charset=UTF-8"},
        {"ZCS_HTTP_HEADER_NAME_AUTHROZATION", "Authorization"},
        {"ZCS_HTTP_HEADER_NAME_CONTENT_LENGTH", "Content-Length"},
        {"ZCS_HTTP_HEADER_NAME_CONTENT_TYPE", "Content-Type"},
        {"ZCS_HTTP_HEADER_NAME_USER_AGENT", "User-Agent"},
        {"ZCS_HTTP_REQUEST_METHOD_GET", "GET"},
        {"ZCS_HTTP_REQUEST_METHOD_POST", "POST"},
        {"ZCS_HTTP_REQUEST_QUERY_CLIENT_ID", "client_id"},
        {"ZCS_HTTP_REQUEST_QUERY_ERROR", "error"},
        {"ZCS_HTTP_REQUEST_QUERY_REDIRECT_URI", "redirect_uri"},
        {"ZCS_HTTP_REQUEST_QUERY_RESPONSE_TYPE", "response_type"},
        {"ZCS_HTTP_REQUEST_QUERY_RESPONSE_TYPE_CODE", "code"},
        {"ZCS_HTTP_REQUEST_QUERY_SCOPE", "scope"},
        {"ZCS_HTTP_REQUEST_QUERY_STATE", "state"},
        {"ZCS_HTTP_RESPONSE_DEFAULT_CHARSET", "UTF-8"},
        {"ZCS_LANGUAGE_CODE_EN", "en"},
        {"ZCS_LANGUAGE_CODE_JA", "ja"},
        {"ZCS_REQUEST_URI_DEVICE_REGISTRATION_ENDPOINT", "auth/oauth2/clients"},
        {"ZCS_REQUEST_URI_TOKEN_ENDPOINT_CLIENT_CREDENTIALS", "auth/oauth2/access_token"},
        {"ZCS_JSON_BODY_TOKEN_ERROR", "error"},
        {"ZCS_JSON_BODY_TOKEN_ERROR_DESCRIPTION", "error_description"},
        {"ZCS_JSON_BODY_REGISTRATION_ERROR", "reason"},
        {"ZCS_JSON_BODY_REGISTRATION_ERROR_DESCRIPTION", "message"},
        {"ZCS_KEY_CLIENT_ID", "client_id"},
        {"ZCS_KEY_CLIENT_SECRET", "client_secret"},
        {"ZCS_KEY_ACCESS_TOKEN", "access_token"},
        {"ZCS_KEY_EXPIRES", "expires_in"},
        {"ZCS_KEY_SCOPE", "scope"},
        {"ZCS_KEY_TOKEN_TYPE", "token_type"},
        {"ZCS_DIRECTORY_BASIC", "mobileTKP"},
        {"ZCS_DIRECTORY_CREDENTIALS", "mobileTKP/credentials"},
        {"ZCS_FILE_NAME_DEVICE_CREDENTIAL", "zcsDeviceCredential_2.plist"},
        {"ZCS_FILE_NAME_MOBILE_TKP_INFO", "zcsTkpinfo_2.plist"},
        {"ZCS_APPLICATION_DOCUMENT_DIR", "Library/Application Support/Pelor"},
        {"ZCS_APPLICATION_TEMP_DIR", "tmp"},
        {"ZCS_APPLICATION_CACHE_DIR", "Library/Caches"},
        {"ZCS_APPLICATION_PREFERENCES_DIR", "Library/Preferences"},
        {"ZCS_KEY_SERIAL_NUMBER", "serial_number"},
        {"ZCS_ENCODE_UTF_8", "UTF-8"},
        {"ZCS_HYPHEN", "-"},
        {"ZCS_BRANK_STRING", ""},
    };
    const std::map<std::string, unsigned long> sizes = ExportedDataSizes();
    ASSERT_FALSE(sizes.empty());
    std::set<std::string> listed;
    // Checks that the name is a data export of the given size before its value is read. The name
    // is noted first, so a missing one still counts as listed. On false the caller skips the
    // lookup; a wrong size is reported, but the value is still compared.
    auto exported = [&](const char* name, unsigned long size) {
        listed.insert(name);
        const auto it = sizes.find(name);
        if (it == sizes.end()) {
            ADD_FAILURE() << "not a defined data export: " << name;
            return false;
        }
        EXPECT_EQ(it->second, size) << name;
        return true;
    };
    // Guards the table itself, so that a dropped row is noticed. 87 integers, 2 doubles, 59 texts
    // and the domain make the 149 names counted for the token provider in the export test.
    EXPECT_EQ(std::size(integers), 87u);
    for (const auto& [name, value] : integers) {
        if (!exported(name, sizeof(int32_t))) continue;
        // dlsym gives the address of the variable, so the type asked for is a pointer to it and
        // one dereference yields the value.
        const auto* symbol = library.Get<const int32_t*>(name);
        ASSERT_NE(symbol, nullptr) << name;
        EXPECT_EQ(*symbol, value) << name;
    }
    for (const auto& [name, value] : doubles) {
        if (!exported(name, sizeof(double))) continue;
        const auto* symbol = library.Get<const double*>(name);
        ASSERT_NE(symbol, nullptr) << name;
        EXPECT_EQ(*symbol, value) << name;
    }
    EXPECT_EQ(std::size(texts), 59u);
    for (const auto& [name, value] : texts) {
        if (!exported(name, sizeof(const char*))) continue;
        // There is one more level of pointer here: the address found is that of the pointer
        // variable. EXPECT_STREQ then compares the characters, as the two pointers always differ
        // between test and library.
        const auto* symbol = library.Get<const char* const*>(name);
        ASSERT_NE(symbol, nullptr) << name;
        EXPECT_STREQ(*symbol, value) << name;
    }
    // The error domain is the implementer's reverse-domain identifier.
    if (exported("ZCS_APP_DOMAIN", sizeof(const char*))) {
        // The value is checked by its form, not against a fixed text. regex_match covers the whole
        // string, so it takes at least two lower-case or numeric parts joined by dots:
        // "com.example" passes, "example" and "com.Example" do not.
        const auto* domain = library.Get<const char* const*>("ZCS_APP_DOMAIN");
        ASSERT_NE(domain, nullptr);
        EXPECT_TRUE(std::regex_match(*domain, std::regex("[a-z0-9]+(\\.[a-z0-9]+)+"))) << *domain;
    }
    // And nothing of the token provider's family is exported beyond the list.
    for (const auto& [name, size] : sizes) {
        // The prefix has to stand at the start, so names beginning with LIBZCS_ are not caught
        // here; another test covers those.
        if (name.rfind("ZCS_", 0) == 0) {
            EXPECT_TRUE(listed.count(name)) << "not listed: " << name;
        }
    }
}

// The domain and the eight codes below are the nine names counted for the content client in the
// export test. The values are written out because hosts compare against them, so a changed number
// would break callers without any link error.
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

// The domain and twelve codes make the 13 names of this client. Several numbers, such as 404 and
// 1000 to 1004, are the same as in the content client, so a caller needs the domain to tell which
// client an error came from.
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

// The text returned belongs to the caller and goes back through freeReturnValue, not through free
// in the test, so that the library releases what it allocated.
TEST(DataManagerCApi, CreateErrorJsonAnswersTheErrorText) {
    Library library;
    auto create = library.Get<CreateErrorJsonFn>("createErrorJson");
    auto release = library.Get<FreeFn>("freeReturnValue");
    ASSERT_TRUE(create && release);
    char* text = create(10, "workId is empty");
    ASSERT_NE(text, nullptr);
    // The comparison covers the whole string, so the spaces inside the braces and around the
    // colons are part of the contract. The code 10 arrives as the text "10020010", in quotes and
    // not as a number.
    EXPECT_STREQ(text, R"({ "errorCode" : "10020010", "errorMessage" : "workId is empty" })");
    release(text);
    // The message contains quotes and ends in a backslash. Parsing the answer and getting the same
    // message back shows that both were escaped; an unescaped final backslash would swallow the
    // closing quote and make the JSON invalid.
    text = create(401, "say \"x\"\\");
    EXPECT_EQ(nlohmann::json::parse(text)["errorMessage"], "say \"x\"\\");
    release(text);
    // Passing null has to be accepted without a crash, so a host may release a result without
    // testing it first.
    release(nullptr);
}

TEST(DataManagerCApi, LoggingBeforeSetUpWritesNothingAndUnloadsClean) {
    // mkdtemp writes the chosen name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/dm-capi-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    // Set before the library is loaded, so that a data path worked out during loading already
    // points into the empty directory.
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    {
        // The inner scope unloads the library before the directory is checked, so files written
        // while unloading would be found too.
        Library library;
        auto logD = library.Get<LogFn>("LogD");
        auto logE = library.Get<LogFn>("LogE");
        auto logInfo = library.Get<TextLogFn>("log_info");
        ASSERT_TRUE(logD && logE && logInfo);
        // The capture works on the file descriptor of the process, so it also sees output that the
        // library writes through its own stream code. It starts after the lookups and has to be
        // ended by GetCapturedStdout before another capture can begin.
        testing::internal::CaptureStdout();
        logD("before set-up %d", 1);
        logE("error %s", "text");
        logInfo("plain");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    EXPECT_TRUE(fs::is_empty(root));
    // Removed before the directory is deleted, so later tests in this process do not inherit a
    // path that no longer exists.
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(root);
}

}  // namespace
