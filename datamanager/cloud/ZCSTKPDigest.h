// The account service's HTTP digest challenge and its answer.
#pragma once

// The account service's HTTP digest challenge (RFC 7616 with SHA-512, qop "auth").
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelor::ubodatamanager::tkp {

struct ZCSAuthChallenge {
    std::string scheme;
    // auth-params with lower-case names and unquoted values.
    std::map<std::string, std::string> params;
    std::optional<std::string> Param(const std::string& name) const;
};

// The challenges of a Www-Authenticate value (RFC 7235: case-insensitive scheme, token or
// quoted-string values, blanks around "=" and ","); none when it does not parse.
std::optional<std::vector<ZCSAuthChallenge>> ParseAuthenticateHeader(const std::string& value);

// The ISO Latin-1 bytes of a UTF-8 text; none when it is not UTF-8 or has characters beyond
// U+00FF.
std::optional<std::string> ToLatin1(const std::string& utf8);

// 128 lower-case hexadecimal digits of the SHA-512 digest of the Latin-1 form of text.
std::optional<std::string> DigestHash(const std::string& text);

// 32 lower-case hexadecimal digits of 16 random bytes.
std::string NewCNonce();

struct ZCSDigestOutcome {
    // The Authorization value to send on the next pass, when the challenge was answered.
    std::optional<std::string> authorization;
    // Not answered, and the challenge said its nonce went stale.
    bool stale = false;
};

// Whether the Digest challenge of a Www-Authenticate value says stale=true.
bool ChallengeIsStale(const std::string& wwwAuthenticate);

// Answers the Digest challenge of a 401's Www-Authenticate value with the user's credentials for
// method and uri, when its algorithm is SHA-512 and its qop list holds "auth".
ZCSDigestOutcome AnswerDigestChallenge(const std::string& wwwAuthenticate,
                                       const std::string& userName, const std::string& password,
                                       const std::string& method, const std::string& uri,
                                       const std::string& cnonce);

}  // namespace pelor::ubodatamanager::tkp
