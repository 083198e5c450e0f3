// Tests of the token provider's records and the account service's replies.
#include <gtest/gtest.h>

#include "cloud/ZCSTKPConstants.h"
#include "cloud/ZCSTKPErrorInfo.h"
#include "cloud/ZCSTKPRecords.h"
#include "tkp/TkpTestSupport.h"

namespace tkp = pelor::ubodatamanager::tkp;

namespace dm_test {

// Each padding length has a case: one byte ends in two "=", two bytes in one, three bytes in none.
// "a" is 0x61, binary 01100001, so its first six bits give 24 ("Y") and the remaining two, filled
// with zeros, give 16 ("Q").
TEST(ZCSTKPUtilTest, Base64OfHandWorkedTexts) {
    // The last text is given with its length because building a string from a plain literal would
    // stop at the zero byte. Its bits FF FE 00 split into 63, 63, 56 and 0, which are "/", "/",
    // "4" and "A".
    const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                         {"a", "YQ=="},
                                                         {"ab", "YWI="},
                                                         {"abc", "YWJj"},
                                                         {"id:secret", "aWQ6c2VjcmV0"},
                                                         {std::string("\xff\xfe\x00", 3), "//4A"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(tkp::ZCSBase64Encode(bytes), text) << text;
}

// The encoder leaves "=", "&", "+" and "/" alone, so a caller can pass a whole query through it,
// but such a character inside a value is not escaped either. Other text is escaped byte by byte:
// "é" is the two UTF-8 bytes C3 A9, and "#" and "%" become %23 and %25.
TEST(ZCSTKPUtilTest, UrlEncodingKeepsQueryPunctuation) {
    const std::pair<std::string, std::string> cases[] = {{"a b", "a%20b"},
                                                         {"k=v&x+y/z", "k=v&x+y/z"},
                                                         {"vkp.sse.zcs", "vkp.sse.zcs"},
                                                         {"é#%", "%C3%A9%23%25"},
                                                         {"", ""}};
    for (const auto& [text, encoded] : cases) EXPECT_EQ(tkp::ZCSUrlEncoding(text), encoded);
}

// The getter adds the slash only where it is missing, so a path can be appended to either form
// without doubling it.
TEST(ZCSTKPSettingsTest, ServerGettersEndInOneSlash) {
    tkp::ZCSTKPTOLSConnectSetting setting;
    setting.setRegistrationServerName("https://a.example/base");
    setting.setTokenServerName("https://t.example/");
    EXPECT_EQ(setting.getRegistrationServerName(), "https://a.example/base/");
    EXPECT_EQ(setting.getTokenServerName(), "https://t.example/");
}

TEST(ZCSTKPSettingsTest, DefaultsComeFromTheConfiguration) {
    // The configuration is static and shared by the process, so the three values are put in place
    // before the setting below is built without arguments.
    tkp::ZCSTKPConfig::setAccountServiceAddress("https://account.test");
    tkp::ZCSTKPConfig::setDigestName("name");
    tkp::ZCSTKPConfig::setDigestKey("key");
    tkp::ZCSTKPTOLSConnectSetting setting;
    EXPECT_EQ(setting.getRetryCount(), 3);
    EXPECT_EQ(setting.getRetryInterval(), 1);
    EXPECT_EQ(setting.getConTimeout(), 5);
    EXPECT_EQ(setting.getUserAgent(), "");
    // No registration server was set on the object, so the configured account service address is
    // answered, with the slash added.
    EXPECT_EQ(setting.getRegistrationServerName(), "https://account.test/");
    EXPECT_EQ(setting.getDigestName(), "name");
    EXPECT_EQ(setting.getDigestKey(), "key");
    EXPECT_DOUBLE_EQ(setting.getRunLoopInterval(), 0.2);
    EXPECT_DOUBLE_EQ(setting.getMainLoopExitTimeout(), 10.0);

    // Given credentials replace the configured ones only as a pair; the flag tells which.
    tkp::ZCSTKPTOLSConnectSetting own(1, 2, 3, "ua", "r", "t", "other", "pw");
    // Name and key are both given here, so the configured "name" and "key" are not used.
    EXPECT_EQ(own.getDigestName(), "other");
    // The flag is static: it speaks for the process, not for one setting object. It is false here
    // because the credentials in use were given by the caller.
    EXPECT_FALSE(tkp::ZCSTKPTOLSConnectSetting::needsDecryption());
    // The empty key breaks the pair, so the given name "other" is dropped as well and "name" comes
    // back. Building this object also turns the shared flag to true, although the object before it
    // still holds its own credentials.
    tkp::ZCSTKPTOLSConnectSetting half(1, 2, 3, "ua", "r", "t", "other", "");
    EXPECT_EQ(half.getDigestName(), "name");
    EXPECT_TRUE(tkp::ZCSTKPTOLSConnectSetting::needsDecryption());

    // A copy carries every value; later changes of the original do not reach it.
    tkp::ZCSTKPTOLSConnectSetting copy = own;
    own.setUserAgent("changed");
    EXPECT_EQ(copy.getUserAgent(), "ua");
    EXPECT_EQ(copy.getRetryInterval(), 2);
    EXPECT_EQ(copy.getDigestKey(), "pw");
    // The flag outlives the test, so it is put back to false for whatever runs next in the
    // process.
    tkp::ZCSTKPTOLSConnectSetting::setDecryption(false);
}

TEST(ZCSTKPErrorInfoTest, ListOperations) {
    // The error list is static and keeps what earlier code recorded, so the counts and positions
    // below hold only after a reset.
    tkp::ZCSTKPErrorInfo::resetErrors();
    // Neither a missing error nor one with an empty domain is added: both calls answer 0, and the
    // later count of 2 includes only the two real records.
    EXPECT_EQ(tkp::ZCSTKPErrorInfo::setError(std::nullopt), 0u);
    EXPECT_EQ(tkp::ZCSTKPErrorInfo::setErrorWithDomain("", 5, {}), 0u);
    EXPECT_FALSE(tkp::ZCSTKPErrorInfo::userInfoDataWithKey("MESSAGE", 0));
    EXPECT_EQ(tkp::ZCSTKPErrorInfo::errorCodeAtFirst(), 0);
    tkp::ZCSTKPErrorInfo::setErrorWithMessage(702, "first");
    tkp::ZCSTKPErrorInfo::setErrorWithCode(902);
    EXPECT_EQ(tkp::ZCSTKPErrorInfo::errorCount(), 2u);
    EXPECT_EQ(tkp::ZCSTKPErrorInfo::errorCodeAtFirst(), 702);
    EXPECT_EQ(tkp::ZCSTKPErrorInfo::errorCodeAtLast(), 902);
    // With two records the valid indexes are 0 and 1. Past the end the code is 0, the same answer
    // as for an empty list, so 0 cannot be told apart from "no record".
    EXPECT_EQ(tkp::ZCSTKPErrorInfo::errorCodeAtIndex(2), 0);
    EXPECT_EQ(tkp::ZCSTKPErrorInfo::firstError()->domain, ZCS_APP_DOMAIN);
    // The record of 902 was made from a code alone, so it has no message to find.
    EXPECT_FALSE(tkp::ZCSTKPErrorInfo::userInfoDataWithKey("MESSAGE", 1));

    // The result carries the first failure; status and description only for codes 1 and 2.
    tkp::ZCSTKPResult result;
    // The result is built without arguments and gets its values from the shared list, so the
    // failures have to be recorded before it. Of 702 and 902 it shows 702, the first.
    EXPECT_EQ(result.resultCode(), 702);
    // Despite the name, this is the message text of the record; the number is in resultCode().
    EXPECT_EQ(result.errorCode(), "first");
    tkp::ZCSTKPErrorInfo::resetErrors();
    tkp::ZCSTKPErrorInfo::setErrorWithCode(
        1, {{"MESSAGE", "invalid_client"}, {"DESCRIPTION", "説明"}, {"HTTP_STATUS", "400"}});
    tkp::ZCSTKPResultAccessToken http;
    EXPECT_EQ(http.resultCode(), 1);
    // The status is stored as the text "400" in the user information and answered as a number.
    EXPECT_EQ(http.httpStatusCode(), 400);
    EXPECT_EQ(http.errorDescription(), "説明");
    // A result made from a failure has an empty token, so callers must look at the result code
    // first.
    EXPECT_EQ(http.accessToken(), "");
    tkp::ZCSTKPErrorInfo::resetErrors();
    tkp::ZCSTKPErrorInfo::setErrorWithCode(
        805, {{"MESSAGE", "late"}, {"DESCRIPTION", "x"}, {"HTTP_STATUS", "400"}});
    tkp::ZCSTKPResult other;
    // The 805 record holds a status and a description too, but its code is neither 1 nor 2, so the
    // result answers 0 and an empty text.
    EXPECT_EQ(other.httpStatusCode(), 0);
    EXPECT_EQ(other.errorDescription(), "");
    tkp::ZCSTKPErrorInfo::resetErrors();
    EXPECT_FALSE(tkp::ZCSTKPErrorInfo::isError());
}

// The user information of the first, last and n-th record, each its own; none past the end.
TEST(ZCSTKPErrorInfoTest, UserInformationOfFirstLastAndIndexedRecords) {
    tkp::ZCSTKPErrorInfo::resetErrors();
    // On an empty list the three queries answer none, which is different from a record whose
    // information is empty.
    EXPECT_FALSE(tkp::ZCSTKPErrorInfo::userInfoAtFirst());
    EXPECT_FALSE(tkp::ZCSTKPErrorInfo::userInfoAtLast());
    EXPECT_FALSE(tkp::ZCSTKPErrorInfo::userInfoAIndex(0));
    tkp::ZCSTKPErrorInfo::setErrorWithCode(1, {{"MESSAGE", "a"}, {"HTTP_STATUS", "401"}});
    // A record without information stands between two that have some, so an index that is off by
    // one would show up as the wrong content.
    tkp::ZCSTKPErrorInfo::setErrorWithCode(902);
    tkp::ZCSTKPErrorInfo::setErrorWithCode(805, {{"MESSAGE", "c"}});
    const tkp::ZCSUserInfo first = {{"MESSAGE", "a"}, {"HTTP_STATUS", "401"}};
    const tkp::ZCSUserInfo last = {{"MESSAGE", "c"}};
    EXPECT_EQ(tkp::ZCSTKPErrorInfo::userInfoAtFirst(), first);
    EXPECT_EQ(tkp::ZCSTKPErrorInfo::userInfoAtLast(), last);
    EXPECT_EQ(tkp::ZCSTKPErrorInfo::userInfoAIndex(0), first);
    // A record without user information answers it empty, not none.
    ASSERT_TRUE(tkp::ZCSTKPErrorInfo::userInfoAIndex(1));
    // The assertion above ends the test if there is no value, so the dereference here is reached
    // only with one.
    EXPECT_TRUE(tkp::ZCSTKPErrorInfo::userInfoAIndex(1)->empty());
    EXPECT_EQ(tkp::ZCSTKPErrorInfo::userInfoAIndex(2), last);
    EXPECT_FALSE(tkp::ZCSTKPErrorInfo::userInfoAIndex(3));
    // Printing leaves the list as it was.
    tkp::ZCSTKPErrorInfo::printAllErrors();
    EXPECT_EQ(tkp::ZCSTKPErrorInfo::errorCount(), 3u);
    tkp::ZCSTKPErrorInfo::resetErrors();
}

// "expires_in" is taken as the server sent it, cut toward zero; a number beyond the 32-bit
// range stands at that end.
TEST(ZCSTKPAccessTokenTest, ExpiryIsTheIntegerPartWithinTheIntegerRange) {
    // The texts are put into the JSON without quotes and so are read as numbers, except the last,
    // which brings its own quotes and is a string: it gives 0. 4294967296 is 2 to the power 32 and
    // would become 0 if only its low 32 bits were kept, so it proves the limit. The lowest value
    // is written as a subtraction because 2147483648 does not fit a 32-bit int literal.
    const struct {
        const char* expires;
        int32_t expected;
    } cases[] = {{"3600", 3600},
                 {"59.9", 59},
                 {"-0.5", 0},
                 {"1e20", 2147483647},
                 {"-1e300", -2147483647 - 1},
                 {"4294967296", 2147483647},
                 {"\"60\"", 0}};
    for (const auto& c : cases) {
        tkp::ZCSTKPAccessToken token;
        token.parse(nlohmann::json::parse(std::string(R"({"access_token":"t","token_type":"B",)") +
                                          R"("scope":"s","expires_in":)" + c.expires + "}"));
        EXPECT_EQ(token.expiresIn, c.expected) << c.expires;
        // The token text is read in each case, also where the expiry is no number.
        EXPECT_EQ(token.accessToken, "t");
    }
    // Whatever the parses above recorded stays in the shared list until it is cleared, so it is
    // dropped before the next test.
    tkp::ZCSTKPErrorInfo::resetErrors();
}

}  // namespace dm_test
