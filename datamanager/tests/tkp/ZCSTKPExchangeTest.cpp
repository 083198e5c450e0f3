// Tests of one exchange with the account service over loopback servers.
#include <gtest/gtest.h>

#include <chrono>

#include "cloud/ZCSTKPRequests.h"
#include "tkp/TkpTestSupport.h"

namespace tkp = pelor::ubodatamanager::tkp;
using Errors = std::vector<std::pair<long, std::string>>;

namespace dm_test {

namespace {
constexpr const char* kTokenPath = "/auth/oauth2/access_token";
const char* kToken =
    R"({"access_token":"tok","token_type":"Bearer","expires_in":3600,"scope":"vkp.sse.zcs"})";

// Runs one token request and returns whether it succeeded. The last argument ends up in the
// address as the realm query, as the message of the timeout test shows.
bool RunToken() {
    return tkp::ZCSTKPTOLSTokenClientCredentials::initWithAuthorization("aWQ6c2VjcmV0",
                                                                        {"vkp.sse.zcs"}, "r")
        ->processStart();
}

// The setting is a local copy, so the changes count only once it is handed back. The other values
// from SetUp are kept.
void PointTokenServerAt(const std::string& url, int conTimeout = 2000) {
    auto setting = tkp::ZCSTKPMobileTKPSystem::getInstance()->getTOLSConnectSetting();
    setting.setTokenServerName(url);
    setting.setConTimeout(conTimeout);
    tkp::ZCSTKPMobileTKPSystem::getInstance()->setTOLSConnectSetting(setting);
}

std::string FirstMessage() {
    return tkp::ZCSTKPErrorInfo::userInfoDataWithKey("MESSAGE", 0).value_or("");
}
}  // namespace

using ZCSTKPExchangeTest = TkpTest;

TEST_F(ZCSTKPExchangeTest, StaleNonceIsAttemptedAgainWithTheFreshNonce) {
    Gate().Script(kTokenPath, {200, kToken});
    Gate().RefuseNextAnswerAsStale();
    ASSERT_TRUE(RunToken()) << FirstMessage();
    const auto requests = Gate().Received();
    // Two attempts of two requests each: one without a digest answer, which draws the challenge,
    // and one that answers it. The last request must therefore carry the second nonce.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_NE(requests[3].Header("Authorization").find("nonce=\"nonce-2\""), std::string::npos);
    const auto cnonces = Gate().AcceptedCnonces();
    ASSERT_EQ(cnonces.size(), 2u);
    // The new attempt must make its own cnonce and not reuse that of the refused answer.
    EXPECT_NE(cnonces[0], cnonces[1]);
}

TEST_F(ZCSTKPExchangeTest, SecondChallengeEndsTheAttempt) {
    // A nonce that no answer can match: the answered pass is challenged once more.
    Gate().SetChallenge("Digest realm=\"x\", qop=auth, algorithm=SHA-512, nonce=\"never\"");
    EXPECT_FALSE(RunToken());
    // One request draws the challenge and one answers it. The second challenge isn't marked stale,
    // so no new attempt follows, unlike in the test above.
    EXPECT_EQ(Gate().server().RequestCount(), 2u);
    EXPECT_EQ(RecordedErrors(), (Errors{{2, "not kind of json error."}}));
    // The status is stored beside the message, which on its own wouldn't show that authorization
    // failed.
    EXPECT_EQ(tkp::ZCSTKPErrorInfo::userInfoDataWithKey("HTTP_STATUS", 0), "401");
}

TEST_F(ZCSTKPExchangeTest, ChallengeWithoutHeaderIsNeitherAnsweredNorRetried) {
    Gate().OmitChallenge();
    EXPECT_FALSE(RunToken());
    // Without a challenge there is no nonce to answer, so the exchange ends after the first pass.
    EXPECT_EQ(Gate().server().RequestCount(), 1u);
    const auto requests = Gate().Received();
    // The first pass already carries the client's own Basic credentials.
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic aWQ6c2VjcmV0");
}

TEST_F(ZCSTKPExchangeTest, RepliesArriveIntactInTheirCharacterSet) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::string message;
    };
    const std::string japanese = "\xe3\x82\xa8\xe3\x83\xa9\xe3\x83\xbc";  // three characters
    const std::string utf8Body = "{\"error\":\"" + japanese + "\"}";
    // Each body arrives in pieces, or names a character set that must be handled. The Latin-1 byte
    // E9 has to come out as the UTF-8 pair C3 A9, and an unknown character set is read as UTF-8,
    // as is a reply that names none.
    const Case cases[] = {
        {"latin-1 in chunks",
         {400,
          "{\"error\":\"caf\xe9 cr\xe8me\"}",
          "application/json; charset=ISO-8859-1",
          {4, 6, 5}},
         "caf\xc3\xa9 cr\xc3\xa8me"},
        // 10 bytes of {"error":" and one more: the first chunk ends inside a character.
        {"utf-8 split inside a character",
         {400, utf8Body, "application/json", {11, 3, 2}},
         japanese},
        {"unknown character set",
         {400, utf8Body, "application/json; charset=x-nothing", {}},
         japanese},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Errors pile up across runs, and the exact comparison below would otherwise see those of
        // earlier cases.
        tkp::ZCSTKPErrorInfo::resetErrors();
        Gate().Script(kTokenPath, c.reply);
        EXPECT_FALSE(RunToken());
        EXPECT_EQ(RecordedErrors(), (Errors{{1, c.message}}));
    }
}

TEST_F(ZCSTKPExchangeTest, AttemptsPerKindOfFailure) {
    {
        SCOPED_TRACE("refused port: one attempt");
        PointTokenServerAt("http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()));
        EXPECT_FALSE(RunToken());
        EXPECT_EQ(tkp::ZCSTKPErrorInfo::errorCodeAtFirst(), 2);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the wording of the description open.
        EXPECT_EQ(FirstMessage().rfind("Code:-1004, description:", 0), 0u) << FirstMessage();
    }
    {
        SCOPED_TRACE("dropped connection: three attempts");
        tkp::ZCSTKPErrorInfo::resetErrors();
        RawSocketServer dropping(RawSocketServer::Mode::AcceptAndClose);
        PointTokenServerAt(dropping.Url("/"));
        EXPECT_FALSE(RunToken());
        // Counts connections at the server, because the recorded error alone doesn't tell how
        // often the client tried.
        EXPECT_EQ(dropping.Accepted(), 3);
        EXPECT_EQ(FirstMessage().rfind("Code:-1005, description:", 0), 0u) << FirstMessage();
    }
    {
        SCOPED_TRACE("server that never answers: one attempt ended by the pass limit");
        tkp::ZCSTKPErrorInfo::resetErrors();
        RawSocketServer holding(RawSocketServer::Mode::AcceptAndHold);
        PointTokenServerAt(holding.Url("/"), 1000);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(RunToken());
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // The limit is 1000 ms, and the lower bound leaves some room for timer tolerance. The
        // upper bound would still admit three passes of 1000 ms, so the accepted count below is
        // what proves a single attempt.
        EXPECT_GE(elapsed, std::chrono::milliseconds(900));
        EXPECT_LT(elapsed, std::chrono::milliseconds(3500));
        EXPECT_EQ(holding.Accepted(), 1);
        // The server name ends in a slash and the path is joined to it without doubling that
        // slash.
        EXPECT_EQ(RecordedErrors(), (Errors{{805, "Timer timeout. request:" + holding.Url("/") +
                                                      "auth/oauth2/access_token?realm=r"}}));
    }
}

TEST_F(ZCSTKPExchangeTest, BusyServerIsAttemptedThreeTimes) {
    // One scripted reply serves all three attempts. Its body is empty, so the error is built from
    // the status alone.
    Gate().Script(kTokenPath, {502, ""});
    EXPECT_FALSE(RunToken());
    EXPECT_EQ(Gate().AcceptedAnswers(), 3);
    EXPECT_EQ(tkp::ZCSTKPErrorInfo::errorCodeAtFirst(), 2);
    EXPECT_EQ(FirstMessage(),
              "Code:502, description:The operation couldn't be completed. (MTKPServerBusy error "
              "502.), url:(null)");

    tkp::ZCSTKPErrorInfo::resetErrors();
    // The second reply has a JSON body, whose error value becomes the message under code 1. The
    // error_description isn't used for it.
    Gate().Script(kTokenPath,
                  {{504, ""}, {504, R"({"error":"busy","error_description":"later"})"}});
    EXPECT_FALSE(RunToken());
    // The gate keeps counting through the whole test: three answers from the first run and three
    // from this one.
    EXPECT_EQ(Gate().AcceptedAnswers(), 6);
    EXPECT_EQ(RecordedErrors(), (Errors{{1, "busy"}}));
}

TEST_F(ZCSTKPExchangeTest, NoAttemptsSendNothing) {
    auto setting = tkp::ZCSTKPMobileTKPSystem::getInstance()->getTOLSConnectSetting();
    // The count includes the first attempt, so 0 means that nothing is sent, and the run still
    // fails with a recorded error.
    setting.setRetryCount(0);
    Apply(setting);
    EXPECT_FALSE(RunToken());
    EXPECT_EQ(Gate().server().RequestCount(), 0u);
    EXPECT_EQ(RecordedErrors(), (Errors{{102, ""}}));
}

// Plain http only to this machine: other hosts are refused before any connection.
TEST_F(ZCSTKPExchangeTest, PlainHttpOnlyToTheLoopback) {
    // The address is from a range reserved for documentation, so no real host is meant to answer
    // there.
    PointTokenServerAt("http://192.0.2.1/");
    EXPECT_FALSE(RunToken());
    EXPECT_EQ(tkp::ZCSTKPErrorInfo::errorCodeAtFirst(), 2);
    // This code differs from the -1004 of a refused port, which tells the refusal by rule from a
    // failed connection.
    EXPECT_EQ(FirstMessage().rfind("Code:-1022, description:", 0), 0u) << FirstMessage();
}

}  // namespace dm_test
