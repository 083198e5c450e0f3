// The cloud-connect client's test fixture: loopback services and a private keyring.
#pragma once

// The cloud-connect client's test fixture: a loopback cloud-connect service, the loopback
// account service and the client set up against them, under the private test keyring.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "cloud/LibZCS.h"
#include "platform/Keychain.h"
#include "support/CloudConnectFake.h"
#include "tkp/TkpTestSupport.h"

namespace dm_test {

using namespace pelor::ubodatamanager;
using cloud::ClientError;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

inline constexpr const char* kTokenPath = "/auth/oauth2/access_token";
inline constexpr const char* kRegistrationPath = "/auth/oauth2/clients";
inline constexpr const char* kToken =
    R"({"access_token":"tok-1","token_type":"Bearer","expires_in":3600,"scope":"vkp.sse.zcs"})";
inline constexpr const char* kIssued = R"({"client_id":"cid","client_secret":"sec"})";

inline void WriteText(const std::string& path, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed when this statement ends and the file
    // can be read straight after. An existing file is replaced, and binary mode leaves line
    // endings untouched.
    std::ofstream(path, std::ios::binary) << text;
}

// Holds a copy of both callback arguments, so a test can inspect them after the callback has
// returned.
struct Answer {
    std::optional<cloud::SuccessValue> value;
    std::optional<ClientError> error;
};

inline LibZCSConnectSettings FastSettings(std::int64_t retryCount = 3) {
    LibZCSConnectSettings settings;
    settings.retryCount = retryCount;
    settings.retryInterval = 50;
    settings.pollingInterval = 50;
    settings.logLevel = 0;
    return settings;
}

class LibZCSTest : public TkpTest {
protected:
    void SetUp() override {
        TkpTest::SetUp();
        platform::KeychainStore("ZCSclientId_1", "");
        platform::KeychainStore("ZCSclientSecret_1", "");
        // The client is one shared instance for the whole process, so it is reset at both ends of
        // a test to keep state from carrying over.
        LibZCS::sharedInstance().resetForTesting();
    }
    void TearDown() override {
        // Runs before the base teardown, while the base environment and m_Cloud still exist.
        LibZCS::sharedInstance().resetForTesting();
        TkpTest::TearDown();
    }

    LibZCSServerConfig Config() const {
        LibZCSServerConfig config;
        config.zcsServerUrl = m_Cloud.BaseUrl();
        config.nhbAuthRegistrationServerUrl = "";
        config.nhbAuthTokenServerUrl = "";
        return config;
    }
    // Registration then token: the provider has no credential in a fresh home.
    std::optional<ClientError> InitializeWithToken(
        const LibZCSConnectSettings& settings = FastSettings()) {
        // Both replies are scripted before Initialize, since the client asks for them during that
        // call.
        Gate().Script(kRegistrationPath, ScriptedReply(200, kIssued));
        Gate().Script(kTokenPath, ScriptedReply(200, kToken));
        return Initialize(settings);
    }
    std::optional<ClientError> Initialize(const LibZCSConnectSettings& settings) {
        std::optional<ClientError> result;
        int calls = 0;
        LibZCS::sharedInstance().initialize("APP123456789012345", "zcs-agent/1", "ja", Config(),
                                            settings, [&](const std::optional<ClientError>& e) {
                                                result = e;
                                                ++calls;
                                            });
        // Nothing waits here: the callback must run before initialize returns, exactly once. A
        // late callback leaves calls at 0 and a repeated one makes it 2, and both fail the test.
        EXPECT_EQ(calls, 1);
        return result;
    }
    static Answer ServiceList() {
        Collector<Answer> answers;
        LibZCS::sharedInstance().getServiceList(
            [&](const std::optional<cloud::SuccessValue>& v, const std::optional<ClientError>& e) {
                answers.Add({v, e});
            });
        // Unlike Initialize, this allows the callback to arrive after the call returns, so it
        // waits before reading the first answer.
        EXPECT_TRUE(answers.Wait());
        return answers.First();
    }
    // Keeps the recorded order and matches the whole path exactly; the result is empty if nothing
    // matched.
    std::vector<RecordedRequest> On(const std::string& path) const {
        std::vector<RecordedRequest> out;
        for (auto& request : m_Cloud.Requests())
            if (request.path == path) out.push_back(request);
        return out;
    }

    // GoogleTest builds a new fixture object for each test, so recorded requests start afresh.
    CloudConnectFake m_Cloud;
};

}  // namespace dm_test
