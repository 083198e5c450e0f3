// Tests of the account service's digest challenge and its answer, checked with OpenSSL.
#include <gtest/gtest.h>

#include <set>

#include "cloud/ZCSTKPDigest.h"
#include "support/AccountServiceGate.h"

namespace tkp = pelor::ubodatamanager::tkp;

namespace dm_test {

TEST(ZCSTKPDigestTest, ParsesAuthParamsOfSeveralChallenges) {
    // A comma separates both parameters and challenges, and may also stand inside a quoted value.
    // The parser has to tell these apart: "a, \"b\"" stays one realm, while the comma before
    // DIGEST opens a second challenge. Nonce is found under its lower-case name, but the scheme
    // keeps the spelling that was sent.
    const auto parsed = tkp::ParseAuthenticateHeader(
        "Basic realm=\"x\", DIGEST realm = \"a, \\\"b\\\"\" , Nonce=abc,qop=\"auth-int, auth\", "
        "algorithm=SHA-512");
    ASSERT_TRUE(parsed);
    // Fatal on a mismatch, because the lines below index both entries.
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[0].scheme, "Basic");
    EXPECT_EQ((*parsed)[1].scheme, "DIGEST");
    EXPECT_EQ((*parsed)[1].Param("realm"), "a, \"b\"");
    EXPECT_EQ((*parsed)[1].Param("nonce"), "abc");
    EXPECT_EQ((*parsed)[1].Param("qop"), "auth-int, auth");
    EXPECT_EQ((*parsed)[1].Param("algorithm"), "SHA-512");
}

TEST(ZCSTKPDigestTest, Token68ChallengeBesideDigest) {
    // The trailing equals signs belong to the token and must not be read as a parameter with an
    // empty value. The answer below also shows that Digest is picked although it comes second.
    const auto parsed = tkp::ParseAuthenticateHeader(
        "Negotiate YII+/w==, Digest realm=r, qop=auth, algorithm=SHA-512, nonce=n");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_TRUE((*parsed)[0].params.empty());
    EXPECT_EQ((*parsed)[1].Param("nonce"), "n");
    EXPECT_TRUE(tkp::AnswerDigestChallenge("Negotiate YII+/w==, Digest realm=r, qop=auth, "
                                           "algorithm=SHA-512, nonce=n",
                                           "u", "p", "POST", "/", "c")
                    .authorization);
}

TEST(ZCSTKPDigestTest, MalformedValuesDoNotParse) {
    // In order: no challenge at all, an unclosed quote, an empty unquoted value, a parameter
    // without a name, two parameters without a comma, and a quoted string where a scheme belongs.
    for (const char* value : {"", "Digest realm=\"open", "Digest realm=, nonce=x", "Digest =x",
                              "Digest realm=\"a\" nonce=\"b\"", "\"quoted\""})
        EXPECT_FALSE(tkp::ParseAuthenticateHeader(value)) << value;
}

// The answer is checked against the RFC 7616 computation done here with OpenSSL directly.
TEST(ZCSTKPDigestTest, AnswerEntriesOrderAndQuoting) {
    // The comma in opaque checks that the value is echoed whole, and the lower-case algorithm that
    // the server's own spelling is returned.
    const std::string challenge =
        "Digest realm=\"r@host\", qop=\"auth\", algorithm=sha-512, nonce=\"n0\", opaque=\"o,p\"";
    // Fixed here so that the expected response can be computed. It enters both the hash and the
    // header, and the two must agree.
    const std::string cnonce = "0123456789abcdef0123456789abcdef";
    const auto outcome =
        tkp::AnswerDigestChallenge(challenge, "user", "pass", "POST", "/p?realm=a%20b", cnonce);
    ASSERT_TRUE(outcome.authorization);
    const std::string ha1 = Sha512Hex("user:r@host:pass");
    // The query is part of the hashed address and keeps its percent escape. Decoding it first
    // would give another hash.
    const std::string ha2 = Sha512Hex("POST:/p?realm=a%20b");
    const std::string response = Sha512Hex(ha1 + ":n0:00000001:" + cnonce + ":auth:" + ha2);
    // The values of qop, nc and algorithm stand without quotes, the others with them.
    EXPECT_EQ(*outcome.authorization,
              "Digest username=\"user\", realm=\"r@host\", nonce=\"n0\", uri=\"/p?realm=a%20b\", "
              "response=\"" +
                  response + "\", qop=auth, nc=00000001, cnonce=\"" + cnonce +
                  "\", algorithm=sha-512, opaque=\"o,p\"");
    // Without opaque there is no opaque entry.
    const auto plain = tkp::AnswerDigestChallenge(
        "Digest realm=r, qop=auth, algorithm=SHA-512, nonce=n", "u", "p", "POST", "/", cnonce);
    ASSERT_TRUE(plain.authorization);
    EXPECT_EQ(plain.authorization->find("opaque"), std::string::npos);
}

// Text that has no Latin-1 form yields no value instead of a hash over replaced characters.
TEST(ZCSTKPDigestTest, HashesTheLatin1Form) {
    // "ä" is one byte (0xE4) in the hash input, not its two UTF-8 bytes.
    EXPECT_EQ(tkp::DigestHash("u:r:p\xc3\xa4"), Sha512Hex("u:r:p\xe4"));
    EXPECT_FALSE(tkp::DigestHash("\xe6\x97\xa5"));  // beyond U+00FF
    EXPECT_FALSE(tkp::DigestHash("\xff"));          // not UTF-8
}

TEST(ZCSTKPDigestTest, ChallengesThatAreNotAnswered) {
    // The first three differ from an answerable challenge in one point each: the algorithm, a qop
    // without auth, and no qop. Next come a header without Digest, a realm that can't be hashed as
    // Latin-1, and a header that doesn't parse.
    const char* cases[] = {
        "Digest realm=r, qop=auth, algorithm=MD5, nonce=n",
        "Digest realm=r, qop=auth-int, algorithm=SHA-512, nonce=n",
        "Digest realm=r, algorithm=SHA-512, nonce=n",
        "Basic realm=r",
        "Digest realm=\"\xe6\x97\xa5\", qop=auth, algorithm=SHA-512, nonce=n",
        "Digest realm=\"unterminated",
    };
    for (const char* challenge : cases)
        EXPECT_FALSE(
            tkp::AnswerDigestChallenge(challenge, "u", "p", "POST", "/", "c").authorization)
            << challenge;
    // Staleness is read apart from whether the challenge can be answered: this one names MD5 and
    // has no qop. The value's case doesn't matter.
    EXPECT_TRUE(tkp::ChallengeIsStale("Digest realm=r, nonce=n, stale=TRUE, algorithm=MD5"));
    EXPECT_FALSE(tkp::ChallengeIsStale("Digest realm=r, nonce=n, stale=false"));
}

TEST(ZCSTKPDigestTest, CnoncesAreFreshHexadecimal) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string cnonce = tkp::NewCNonce();
        ASSERT_EQ(cnonce.size(), 32u);
        EXPECT_EQ(cnonce.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(cnonce);
    }
    // A set drops duplicates, so one repeated value among the 50 would leave it smaller.
    EXPECT_EQ(seen.size(), 50u);
}

}  // namespace dm_test
