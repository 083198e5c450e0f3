// Tests of the two requests to the account service and the reading of their replies.
#include <gtest/gtest.h>

#include <chrono>

#include "cloud/ZCSTKPRequests.h"
#include "tkp/TkpTestSupport.h"

namespace tkp = pelor::ubodatamanager::tkp;
using Errors = std::vector<std::pair<long, std::string>>;

namespace dm_test {

namespace {
// Both paths are without the query, because the recorded requests are matched on their path; the
// "?realm=" part is checked separately on the target.
constexpr const char* kTokenPath = "/auth/oauth2/access_token";
constexpr const char* kRegistrationPath = "/auth/oauth2/clients";
const char* kToken =
    R"({"access_token":"tok","token_type":"Bearer","expires_in":3600,"scope":"vkp.sse.zcs"})";

// The authorization is the Base64 form of "id:secret". The result is null when the authorization
// is empty, so only this fixed, non-empty value makes it right to use the pointer without a check.
std::unique_ptr<tkp::ZCSTKPTOLSTokenClientCredentials> TokenRequest(
    std::vector<std::string> scopes = {"vkp.sse.zcs"}, const std::string& realm = "my realm") {
    return tkp::ZCSTKPTOLSTokenClientCredentials::initWithAuthorization("aWQ6c2VjcmV0", scopes,
                                                                        realm);
}

// Without an application id the setter is not called at all, which lets a test check that the key
// is then missing from the body. The default scopes are a list holding one empty string, not an
// empty list.
std::shared_ptr<tkp::ZCSTKPDeviceRegistrationRequest> Registration(bool withApplicationId) {
    auto request = std::make_shared<tkp::ZCSTKPDeviceRegistrationRequest>();
    if (withApplicationId) request->setApplicationId("APP123456789012345");
    request->setClient_name("libzcs");
    request->setClient_discription("libzcs");
    request->setScopes({"vkp.sse.zcs"});
    request->setDefault_scopes({""});
    request->setRealm("r/1");
    return request;
}

// Keeps the order in which the gate received the requests, so the first entry is the challenged
// pass and the last one the newest.
std::vector<RecordedRequest> On(AccountServiceGate& gate, const std::string& path) {
    std::vector<RecordedRequest> out;
    for (auto& request : gate.Received())
        if (request.path == path) out.push_back(request);
    return out;
}
}  // namespace

using ZCSTKPRequestsTest = TkpTest;

TEST_F(ZCSTKPRequestsTest, TokenRequestWireFormatBehindTheDigestGate) {
    auto setting = tkp::ZCSTKPMobileTKPSystem::getInstance()->getTOLSConnectSetting();
    setting.setUserAgent("agent/1");
    Apply(setting);
    Gate().Script(kTokenPath, {200, kToken});
    auto request = TokenRequest({"a b", "c"});
    ASSERT_TRUE(request->processStart());
    EXPECT_EQ(request->token().accessToken, "tok");
    EXPECT_EQ(request->token().expiresIn, 3600);
    // The gate accepted one digest answer, so the token came from the second pass and not from the
    // first.
    EXPECT_EQ(Gate().AcceptedAnswers(), 1);
    const auto sent = On(Gate(), kTokenPath);
    ASSERT_EQ(sent.size(), 2u);  // one attempt: the challenged pass and the answered one
    for (const auto& r : sent) {
        EXPECT_EQ(r.method, "POST");
        // The space in "my realm" is escaped in the query, and the query is the same on both
        // passes.
        EXPECT_EQ(r.target, std::string(kTokenPath) + "?realm=my%20realm");
        EXPECT_EQ(r.Header("User-Agent"), "agent/1");
        EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded;charset=UTF-8");
        // The scopes are joined with a space and then encoded: "a b" and "c" become "a b c" and
        // then "a%20b%20c". The boundary between two scopes therefore looks the same as a space
        // inside one.
        EXPECT_EQ(r.body, "grant_type=client_credentials&scope=a%20b%20c");
    }
    // The first pass offers the client's own credentials. The challenge makes the second pass
    // replace this header with the digest answer, so the two never travel together.
    EXPECT_EQ(sent[0].Header("Authorization"), "Basic aWQ6c2VjcmV0");
    // Searching backwards from position 0 can only match at the start, so a result of 0 means that
    // the header begins with this text.
    EXPECT_EQ(sent[1].Header("Authorization").rfind("Digest username=\"tkp-user\"", 0), 0u);
    // The opaque value contains a comma inside its quotes. It has to come back whole, so the
    // challenge may not simply be split at commas.
    EXPECT_NE(sent[1].Header("Authorization").find(", opaque=\"op,aque\""), std::string::npos);
    EXPECT_FALSE(tkp::ZCSTKPErrorInfo::isError());
}

// With no scopes the parameter stays in the body with an empty value, and with no user agent set
// the header is left out instead of being sent empty.
TEST_F(ZCSTKPRequestsTest, EmptyScopeListAndNoUserAgent) {
    Gate().Script(kTokenPath, {200, kToken});
    ASSERT_TRUE(TokenRequest({})->processStart());
    const auto sent = On(Gate(), kTokenPath);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().body, "grant_type=client_credentials&scope=");
    EXPECT_FALSE(sent.back().HasHeader("User-Agent"));
}

TEST_F(ZCSTKPRequestsTest, RegistrationBodyIsCompactJson) {
    Gate().Script(kRegistrationPath, {200, R"({"client_id":"cid","client_secret":"sec"})"});
    // Both rounds send to the same gate, which keeps the requests of the first, so the last one is
    // taken each time. It is also the pass that was answered, after the challenge.
    for (const bool withApplicationId : {true, false}) {
        tkp::ZCSTKPTOLSDeviceRegistration registration("0123456789ABCDEF0123456789ABCDEF",
                                                       Registration(withApplicationId));
        ASSERT_TRUE(registration.processStart());
        EXPECT_EQ(registration.credential().getClientId(), "cid");
        const auto sent = On(Gate(), kRegistrationPath).back();
        // The slash in the realm "r/1" is not escaped, unlike the space in the token test.
        EXPECT_EQ(sent.target, std::string(kRegistrationPath) + "?realm=r/1");
        EXPECT_EQ(sent.Header("Content-Type"), "application/json;charset=UTF-8");
        // None of the values contains a space or a line break, so one found here could only come
        // from formatting.
        EXPECT_EQ(sent.body.find_first_of(" \n"), std::string::npos);
        const auto body = nlohmann::json::parse(sent.body);
        nlohmann::json expected = {{"device_id", "0123456789ABCDEF0123456789ABCDEF"},
                                   {"client_name", "libzcs"},
                                   {"client_description", "libzcs"},
                                   {"scopes", {"vkp.sse.zcs"}},
                                   {"default_scopes", {""}}};
        if (withApplicationId) expected["application_id"] = "APP123456789012345";
        // The parsed values are compared, so the order of the keys does not matter, while a
        // missing or additional key fails. That covers the application id in the second round.
        EXPECT_EQ(body, expected);
    }
}

TEST_F(ZCSTKPRequestsTest, EmptyAuthorizationRecords103) {
    // No object is made, and the reason is found only in the error list; callers have to test the
    // pointer.
    EXPECT_FALSE(tkp::ZCSTKPTOLSTokenClientCredentials::initWithAuthorization("", {}, "r"));
    EXPECT_EQ(RecordedErrors(), (Errors{{103, "authorization is empty."}}));
}

// Each case sends one reply and compares the whole error list, in order. A 200 reply that cannot
// be read as the wanted object is read again as an error reply, so the token without scope leaves
// 702 for the missing field, 902 for the failed reading and then 2 because it is no error object
// either. A 201 is not tried as a token and leaves only the 2.
TEST_F(ZCSTKPRequestsTest, AnalysisOfReplies) {
    struct Case {
        const char* name;
        bool token;
        ScriptedReply reply;
        Errors errors;
    };
    // Small differences in the body change the records: on a 500, "[1]" gives 902 while "[]" gives
    // 2, and a JSON string gives 699. The same "[]" on a 200 gives 699 alone for a token but 702,
    // 902 and 2 for a credential. With both credential fields empty only the secret is reported.
    const Case cases[] = {
        {"token without scope",
         true,
         {200, R"({"access_token":"t","token_type":"Bearer","expires_in":1})"},
         {{702, "AccessToken parameter scope is null."},
          {902, "Analyse failed."},
          {2, "can't get json error."}}},
        {"201 is no success", true, {201, kToken}, {{2, "can't get json error."}}},
        {"oauth error",
         true,
         {400, R"({"error":"invalid_client","error_description":"認証に失敗しました"})"},
         {{1, "invalid_client"}}},
        {"registration error",
         false,
         {403, R"({"reason":"denied","message":"no"})"},
         {{1, "denied"}}},
        {"list on 500", true, {500, "[1]"}, {{902, "Analyse failed."}}},
        {"empty list on 500", true, {500, "[]"}, {{2, "not kind of json error."}}},
        {"not json", true, {500, "<html>"}, {{2, "not kind of json error."}}},
        {"text on 500", true, {500, "\"oops\""}, {{699, "a JSON string has no members"}}},
        {"list as token",
         true,
         {200, "[]"},
         {{699, "cannot read \"access_token\" of a JSON array"}}},
        {"list as credential",
         false,
         {200, "[]"},
         {{702, "cannot read \"client_id\" of a JSON array"},
          {902, "Analyse failed."},
          {2, "not kind of json error."}}},
        {"empty secret",
         false,
         {200, R"({"client_id":"","client_secret":""})"},
         {{702, "ClientSecret data is null."},
          {902, "Analyse failed."},
          {2, "can't get json error."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list collects over the whole process; without this each case would also see the
        // records of the cases before it.
        tkp::ZCSTKPErrorInfo::resetErrors();
        Gate().Script(c.token ? kTokenPath : kRegistrationPath, c.reply);
        bool ok;
        if (c.token) {
            ok = TokenRequest()->processStart();
        } else {
            tkp::ZCSTKPTOLSDeviceRegistration registration("ABC", Registration(true));
            // The registration and the token request report failure the same way, by a false
            // result with the details in the error list, so one comparison below serves both.
            ok = registration.processStart();
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(RecordedErrors(), c.errors);
    }
}

}  // namespace dm_test
