// Tests of the token provider against a loopback account service and a private keyring.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "cloud/ZCSTKPMobileTKP.h"
#include "platform/Keychain.h"
#include "tkp/TkpTestSupport.h"
#include "tkpkeyring/KeyringTestSupport.h"

namespace tkp = pelor::ubodatamanager::tkp;
namespace platform = pelor::ubodatamanager::platform;

namespace dm_test {

namespace {
constexpr const char* kTokenPath = "/auth/oauth2/access_token";
constexpr const char* kRegistrationPath = "/auth/oauth2/clients";
// The same secret is issued under every client id, so one search of the files covers all
// registrations of a test.
constexpr const char* kIssuedSecret = "issued-secret-7f3a";
const char* kToken =
    R"({"access_token":"tok","token_type":"Bearer","expires_in":3600,"scope":"vkp.sse.zcs"})";

// Builds a new valid request on every call, so a test can spoil one field of its own copy. No
// realm is set, which leaves the choice to the provider.
std::shared_ptr<tkp::ZCSTKPDeviceRegistrationRequest> Registration() {
    auto request = std::make_shared<tkp::ZCSTKPDeviceRegistrationRequest>();
    request->setApplicationId("APP123456789012345");
    request->setClient_name("libzcs");
    request->setClient_discription("libzcs");
    request->setScopes({"vkp.sse.zcs"});
    request->setDefault_scopes({""});
    return request;
}

// Only the id varies, which lets a test tell a first credential from its replacement.
std::string Issued(const std::string& id) {
    return std::string(R"({"client_id":")") + id + R"(","client_secret":")" + kIssuedSecret + "\"}";
}
}  // namespace

class ZCSTKPKeyringTest : public TkpTest {
protected:
    void SetUp() override {
        TkpTest::SetUp();
        // The keychain items outlast a test: start every test without them.
        platform::KeychainStore("ZCSclientId_1", "");
        platform::KeychainStore("ZCSclientSecret_1", "");
    }
    std::string DeviceIdFile() const { return BaseFolder() + "/zcsTkpinfo_2.plist"; }
    std::string CredentialFile() const {
        return BaseFolder() + "/credentials/zcsDeviceCredential_2.plist";
    }
    // Copies the requests to one path in the order they arrived. A single call can leave more than
    // one, as with a digest challenge, so back() gives the latest one.
    std::vector<RecordedRequest> On(const std::string& path) {
        std::vector<RecordedRequest> out;
        for (auto& request : Gate().Received())
            if (request.path == path) out.push_back(request);
        return out;
    }
};

TEST_F(ZCSTKPKeyringTest, KeychainRoundTrip) {
    // The keychain calls below can succeed only with an unlocked keyring; anything else stops the
    // test here with a clear cause.
    ASSERT_EQ(std::string(KeyringMode()), "unlocked");
    EXPECT_TRUE(platform::KeychainStore("ubo-test-item", "one").ok);
    EXPECT_EQ(platform::KeychainLookup("ubo-test-item"), "one");
    // Storing under a name already in use replaces the value and is no error.
    EXPECT_TRUE(platform::KeychainStore("ubo-test-item", "two").ok);
    EXPECT_EQ(platform::KeychainLookup("ubo-test-item"), "two");
    // A name never stored gives an empty result and not an empty text.
    EXPECT_FALSE(platform::KeychainLookup("ubo-test-missing"));
}

TEST_F(ZCSTKPKeyringTest, FreshHomeAnswers101WithoutRequest) {
    tkp::ZCSTKPMobileTKP provider;
    const auto result = provider.getAccessToken({"vkp.sse.zcs"}, std::nullopt);
    // Without a registered device the call ends before any request is sent, with a result code and
    // not an exception.
    EXPECT_EQ(result.resultCode(), 101);
    EXPECT_EQ(result.errorCode(), "serialNumber check error.");
    EXPECT_EQ(result.accessToken(), "");
    EXPECT_TRUE(Gate().Received().empty());
    // Asking for a token must not create a device id or a credential as a side effect.
    EXPECT_FALSE(std::filesystem::exists(DeviceIdFile()));
    EXPECT_FALSE(std::filesystem::exists(CredentialFile()));
    // The error state is static and shared by all providers; it must be clear again on return, or
    // this failure would colour the next call.
    EXPECT_FALSE(tkp::ZCSTKPErrorInfo::isError());
    EXPECT_FALSE(provider.getSerialNumber());
}

TEST_F(ZCSTKPKeyringTest, RegistrationStoresTheCredentialTheTokenRequestSends) {
    Gate().Script(kRegistrationPath, ScriptedReply(200, Issued("cid-1")));
    Gate().Script(kTokenPath, ScriptedReply(200, kToken));
    tkp::ZCSTKPMobileTKP provider;
    const auto registered = provider.registerDevice(Registration());
    ASSERT_EQ(registered.resultCode(), 0) << registered.errorCode();
    const auto serial = provider.getSerialNumber();
    ASSERT_TRUE(serial);
    // 32 upper-case hexadecimal digits, that is 128 bits.
    EXPECT_TRUE(std::regex_match(*serial, std::regex("[0-9A-F]{32}")));
    // The device id is kept readable in its file, unlike the client id and secret, which go to the
    // keychain.
    EXPECT_NE(ReadFile(DeviceIdFile()).find(*serial), std::string::npos);
    EXPECT_EQ(platform::KeychainLookup("ZCSclientId_1"), "cid-1");
    EXPECT_EQ(platform::KeychainLookup("ZCSclientSecret_1"), kIssuedSecret);
    // The service must see the same id that is stored, so that the credential belongs to this
    // device.
    EXPECT_EQ(nlohmann::json::parse(On(kRegistrationPath).back().body)["device_id"], *serial);
    // The request set no realm, so the default one is sent, with its blank escaped as %20.
    EXPECT_EQ(On(kRegistrationPath).back().target,
              std::string(kRegistrationPath) + "?realm=default%20realm");

    const auto token = provider.getAccessToken({"vkp.sse.zcs"}, std::nullopt);
    ASSERT_EQ(token.resultCode(), 0) << token.errorCode();
    EXPECT_EQ(token.accessToken(), "tok");
    EXPECT_EQ(token.tokenType(), "Bearer");
    EXPECT_EQ(token.expiresIn(), 3600);
    EXPECT_EQ(token.scope(), "vkp.sse.zcs");
    const auto sent = On(kTokenPath);
    // One token call makes two requests here, and the one looked at below is the first.
    ASSERT_EQ(sent.size(), 2u);
    // Proves that the stored credential is used: the header is the Base64 form of
    // "cid-1:issued-secret-7f3a".
    EXPECT_EQ(sent[0].Header("Authorization"),
              "Basic " + tkp::ZCSBase64Encode(std::string("cid-1:") + kIssuedSecret));
    EXPECT_EQ(sent[0].target, std::string(kTokenPath) + "?realm=default%20realm");

    // A given realm is sent as given.
    EXPECT_EQ(provider.getAccessToken({"vkp.sse.zcs"}, "own").resultCode(), 0);
    EXPECT_EQ(On(kTokenPath).back().target, std::string(kTokenPath) + "?realm=own");

    // A second registration keeps the device id and replaces the credential.
    Gate().Script(kRegistrationPath, ScriptedReply(200, Issued("cid-2")));
    EXPECT_EQ(provider.registerDevice(Registration()).resultCode(), 0);
    // The id belongs to the device and not to the registration, so it must survive a new
    // credential.
    EXPECT_EQ(provider.getSerialNumber(), serial);
    EXPECT_EQ(platform::KeychainLookup("ZCSclientId_1"), "cid-2");

    // The secret is kept in no file of the session's home but the encrypted keyring.
    EXPECT_FALSE(AnyFileHolds(Home(), kIssuedSecret));
    EXPECT_FALSE(AnyFileHolds(SessionHome(), kIssuedSecret));
}

TEST_F(ZCSTKPKeyringTest, ServiceErrorsReachTheResult) {
    Gate().Script(kRegistrationPath, ScriptedReply(200, Issued("cid")));
    tkp::ZCSTKPMobileTKP provider;
    // Needed first: without a registration the token calls below would end with 101 and never
    // reach the service.
    ASSERT_EQ(provider.registerDevice(Registration()).resultCode(), 0);

    Gate().Script(
        kTokenPath,
        ScriptedReply(400, R"({"error":"invalid_client","error_description":"期限切れ"})"));
    const auto refused = provider.getAccessToken({"vkp.sse.zcs"}, std::nullopt);
    // The service's refusal gives result code 1 with the HTTP status beside it. Its own error and
    // description are passed on unchanged, here with text outside ASCII.
    EXPECT_EQ(refused.resultCode(), 1);
    EXPECT_EQ(refused.httpStatusCode(), 400);
    EXPECT_EQ(refused.errorCode(), "invalid_client");
    EXPECT_EQ(refused.errorDescription(), "期限切れ");

    // 702, 902 and 2 are recorded: the first decides.
    Gate().Script(kTokenPath, ScriptedReply(200, R"({"access_token":"t","token_type":"Bearer"})"));
    // The reply lacks both "scope" and "expires_in", yet the result names the scope alone.
    const auto partial = provider.getAccessToken({"vkp.sse.zcs"}, std::nullopt);
    EXPECT_EQ(partial.resultCode(), 702);
    EXPECT_EQ(partial.errorCode(), "AccessToken parameter scope is null.");
    // Stays 0 although the service answered with 200, unlike the 400 of the refusal above.
    EXPECT_EQ(partial.httpStatusCode(), 0);
    EXPECT_FALSE(tkp::ZCSTKPErrorInfo::isError());
}

TEST_F(ZCSTKPKeyringTest, RegistrationInputCheck) {
    tkp::ZCSTKPMobileTKP provider;
    // A null request is answered with an error text of its own and not dereferenced.
    EXPECT_EQ(provider.registerDevice(nullptr).errorCode(),
              "deviceRegistrationRequest is invalid.");
    auto noScopes = Registration();
    noScopes->setScopes({});
    const auto refused = provider.registerDevice(noScopes);
    EXPECT_EQ(refused.resultCode(), 100);
    EXPECT_EQ(refused.errorCode(), "deviceRegistrationRequest information is invalid.");
    auto emptyRealm = Registration();
    emptyRealm->setRealm("");
    // An empty realm is refused, while a realm left unset is valid and stands for the default.
    EXPECT_EQ(provider.registerDevice(emptyRealm).resultCode(), 100);
    // All three requests were turned down before anything was sent.
    EXPECT_TRUE(Gate().Received().empty());
}

// A credential the keychain does not take fails the registration (run in sessions of their own).
TEST_F(ZCSTKPKeyringTest, WriteFailureWithoutSessionBus) {
    // The inner test runs in a process of its own, because the keyring's state belongs to the
    // whole session; 0 means that it passed there.
    EXPECT_EQ(RunInSession("nobus", "ZCSTKPKeyringTest.DISABLED_RegistrationKeychainRefuses"), 0);
}

TEST_F(ZCSTKPKeyringTest, WriteFailureWithLockedKeyring) {
    EXPECT_EQ(RunInSession("locked", "ZCSTKPKeyringTest.DISABLED_RegistrationKeychainRefuses"), 0);
}

TEST_F(ZCSTKPKeyringTest, DISABLED_RegistrationKeychainRefuses) {
    // With an unlocked keyring the registration would succeed, so this test makes sense only in
    // the sessions started above.
    ASSERT_NE(std::string(KeyringMode()), "unlocked");
    // The service does issue a credential, so the failure can come only from storing it.
    Gate().Script(kRegistrationPath, ScriptedReply(200, Issued("cid")));
    tkp::ZCSTKPMobileTKP provider;
    const auto result = provider.registerDevice(Registration());
    // A result code of the provider, not the HTTP status that happens to have the same number.
    EXPECT_EQ(result.resultCode(), 200);
    EXPECT_FALSE(result.errorCode().empty());
    // The error text may end up in a log, so it must not carry the secret that could not be
    // stored.
    EXPECT_EQ(result.errorCode().find(kIssuedSecret), std::string::npos);
    // A refused secret must not be written to a file instead, neither in the test's home nor in
    // the session's.
    EXPECT_FALSE(AnyFileHolds(Home(), kIssuedSecret));
    EXPECT_FALSE(AnyFileHolds(SessionHome(), kIssuedSecret));
    std::cerr << "keychain refused: " << result.errorCode() << "\n";
}

}  // namespace dm_test
