// The account service's HTTP digest challenge: parsing and the SHA-512 answer.
#include "cloud/ZCSTKPDigest.h"

#include <openssl/evp.h>

#include <cctype>
#include <string_view>

#include "core/util/RandomBytes.h"

namespace pelor::ubodatamanager::tkp {

namespace {

bool IsTokenChar(char c) {
    // The cast matters: passing a negative char to isalnum is undefined behaviour. The check
    // against 0x80 then rejects letters that a non-C locale would accept, since header tokens are
    // ASCII.
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) && u < 0x80) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    return Lower(a) == Lower(b);
}

// A reading position over a header value. It keeps a reference, so the text must outlive the
// cursor. Token68 and ParamAhead look ahead and can restore the position, which is how the parser
// tells a credential, a parameter and the next scheme apart.
class Cursor {
public:
    explicit Cursor(const std::string& text) : m_Text(text) {}
    void SkipBlanks() {
        while (m_Pos < m_Text.size() && (m_Text[m_Pos] == ' ' || m_Text[m_Pos] == '\t')) ++m_Pos;
    }
    bool AtEnd() const { return m_Pos >= m_Text.size(); }
    // '\0' at the end matches none of the characters the parser tests for, so callers can Peek
    // without checking AtEnd first.
    char Peek() const { return AtEnd() ? '\0' : m_Text[m_Pos]; }
    // Moves without a bounds check; the callers use it only after Peek has shown a real character.
    void Advance() { ++m_Pos; }
    std::string Token() {
        const std::size_t start = m_Pos;
        while (!AtEnd() && IsTokenChar(m_Text[m_Pos])) ++m_Pos;
        return m_Text.substr(start, m_Pos - start);
    }
    // Must be called with the position on the opening quote. It removes the backslashes, so "a\"b"
    // yields a"b, and gives none when the text ends before the closing quote or right after a
    // backslash.
    std::optional<std::string> Quoted() {
        Advance();  // opening quote
        std::string out;
        while (!AtEnd()) {
            const char c = m_Text[m_Pos++];
            if (c == '"') return out;
            if (c == '\\') {
                if (AtEnd()) return std::nullopt;
                out += m_Text[m_Pos++];
            } else {
                out += c;
            }
        }
        return std::nullopt;
    }
    // Takes a token68 credential ("abc==") standing alone up to "," or the end; moves only
    // when there is one.
    bool Token68() {
        const std::size_t saved = m_Pos;
        while (!AtEnd() &&
               (std::isalnum(static_cast<unsigned char>(m_Text[m_Pos])) ||
                std::string_view("-._~+/").find(m_Text[m_Pos]) != std::string_view::npos))
            ++m_Pos;
        // At least one character is needed before the padding. For realm="x" the scan takes realm
        // and the equals sign, then meets a quote instead of a comma or the end, so it rewinds and
        // the text is read as a parameter.
        const bool any = m_Pos > saved;
        while (!AtEnd() && m_Text[m_Pos] == '=') ++m_Pos;
        SkipBlanks();
        if (any && (AtEnd() || Peek() == ',')) return true;
        m_Pos = saved;
        return false;
    }
    // Whether an auth-param ("name =") starts here, without moving.
    bool ParamAhead() {
        // This tells a further parameter from the next challenge. In Digest realm="x", Basic
        // realm="y" the word Basic is followed by r, not by an equals sign, so the Digest
        // parameters end there.
        const std::size_t saved = m_Pos;
        const std::string name = Token();
        SkipBlanks();
        const bool param = !name.empty() && Peek() == '=';
        m_Pos = saved;
        return param;
    }

private:
    const std::string& m_Text;
    std::size_t m_Pos = 0;
};

void SkipSeparators(Cursor& cursor) {
    for (;;) {
        cursor.SkipBlanks();
        // Several commas in a row are skipped together, so empty list elements are accepted.
        if (cursor.Peek() != ',') return;
        cursor.Advance();
    }
}

std::string ToHex(const unsigned char* bytes, std::size_t size) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        // The high half comes first and each byte gives two digits, so 0x0A becomes "0a" and the
        // length is always twice the size.
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
    }
    return out;
}

std::string QuotedString(const std::string& value) {
    std::string out = "\"";
    for (const char c : value) {
        // The reverse of Cursor::Quoted: a value that was unescaped while parsing is escaped again
        // when sent back.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::optional<std::string> ZCSAuthChallenge::Param(const std::string& name) const {
    // The parser stores names in lower case and this lookup is exact, so pass a lower-case name.
    const auto it = params.find(name);
    if (it == params.end()) return std::nullopt;
    return it->second;
}

std::optional<std::vector<ZCSAuthChallenge>> ParseAuthenticateHeader(const std::string& value) {
    std::vector<ZCSAuthChallenge> challenges;
    Cursor cursor(value);
    SkipSeparators(cursor);
    while (!cursor.AtEnd()) {
        ZCSAuthChallenge challenge;
        challenge.scheme = cursor.Token();
        if (challenge.scheme.empty()) return std::nullopt;
        cursor.SkipBlanks();
        // Tried before the parameters, because a credential such as abc== would otherwise look
        // like a parameter named abc.
        if (cursor.Token68()) {
            challenges.push_back(std::move(challenge));
            SkipSeparators(cursor);
            continue;
        }
        while (!cursor.AtEnd() && cursor.ParamAhead()) {
            const std::string name = Lower(cursor.Token());
            cursor.SkipBlanks();
            cursor.Advance();  // "="
            cursor.SkipBlanks();
            std::optional<std::string> text;
            if (cursor.Peek() == '"') {
                text = cursor.Quoted();
            } else {
                text = cursor.Token();
                // An unquoted value must not be empty and fails the whole header, while a quoted
                // empty string is accepted.
                if (text->empty()) text.reset();
            }
            if (!text) return std::nullopt;
            // A repeated name overwrites the earlier value, so the last one counts.
            challenge.params[name] = *text;
            cursor.SkipBlanks();
            if (cursor.AtEnd()) break;
            if (cursor.Peek() != ',') return std::nullopt;
            SkipSeparators(cursor);
        }
        challenges.push_back(std::move(challenge));
        SkipSeparators(cursor);
        if (!cursor.AtEnd() && !IsTokenChar(cursor.Peek())) return std::nullopt;
    }
    if (challenges.empty()) return std::nullopt;
    return challenges;
}

std::optional<std::string> ToLatin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            // ASCII bytes pass through unchanged.
            ++i;
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size() &&
                   (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            // Only the lead bytes C2 and C3 encode U+0080 to U+00FF. For é, C3 A9, the lead gives
            // 3 << 6 = 0xC0 and the second byte 0x29, together 0xE9.
            out += static_cast<char>(((c & 0x1F) << 6) |
                                     (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<std::string> DigestHash(const std::string& text) {
    // A user name or password with characters beyond U+00FF has no Latin-1 form, so it gives no
    // hash, and the challenge stays unanswered.
    const auto latin1 = ToLatin1(text);
    if (!latin1) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(latin1->data(), latin1->size(), digest, &length, EVP_sha512(), nullptr) != 1)
        return std::nullopt;
    return ToHex(digest, length);
}

std::string NewCNonce() {
    unsigned char bytes[16];
    util::RandomBytes(bytes, sizeof bytes);
    return ToHex(bytes, sizeof bytes);
}

namespace {
std::optional<ZCSAuthChallenge> DigestChallengeOf(const std::string& wwwAuthenticate) {
    const auto challenges = ParseAuthenticateHeader(wwwAuthenticate);
    if (!challenges) return std::nullopt;
    // The first Digest challenge is the one used; later ones are not considered, even if their
    // algorithm differs.
    for (const auto& challenge : *challenges)
        if (EqualsIgnoringCase(challenge.scheme, "Digest")) return challenge;
    return std::nullopt;
}
}  // namespace

bool ChallengeIsStale(const std::string& wwwAuthenticate) {
    const auto digest = DigestChallengeOf(wwwAuthenticate);
    return digest && EqualsIgnoringCase(digest->Param("stale").value_or(""), "true");
}

ZCSDigestOutcome AnswerDigestChallenge(const std::string& wwwAuthenticate,
                                       const std::string& userName, const std::string& password,
                                       const std::string& method, const std::string& uri,
                                       const std::string& cnonce) {
    ZCSDigestOutcome outcome;
    const auto digest = DigestChallengeOf(wwwAuthenticate);
    if (!digest) return outcome;
    // Set before the checks below, so that each early return after this point still reports
    // staleness.
    outcome.stale = EqualsIgnoringCase(digest->Param("stale").value_or(""), "true");

    const std::string algorithm = digest->Param("algorithm").value_or("");
    bool qopAuth = false;
    const std::string qopList = digest->Param("qop").value_or("");
    std::size_t start = 0;
    // With <= an empty list gets one harmless round. For "auth-int, auth" the items are trimmed
    // and compared whole, so "auth-int" does not match and "auth" does.
    while (start <= qopList.size()) {
        std::size_t end = qopList.find(',', start);
        if (end == std::string::npos) end = qopList.size();
        std::string item = qopList.substr(start, end - start);
        const auto first = item.find_first_not_of(" \t");
        const auto last = item.find_last_not_of(" \t");
        item = first == std::string::npos ? "" : item.substr(first, last - first + 1);
        if (EqualsIgnoringCase(item, "auth")) qopAuth = true;
        start = end + 1;
    }
    // A challenge that names no algorithm is refused here too, as the empty text differs from
    // "SHA-512".
    if (!EqualsIgnoringCase(algorithm, "SHA-512") || !qopAuth) return outcome;

    const std::string realm = digest->Param("realm").value_or("");
    const std::string nonce = digest->Param("nonce").value_or("");
    const std::string qop = "auth";
    // The count says this is the first use of the nonce. Sending a further request with the same
    // nonce would need a higher number.
    const std::string nc = "00000001";
    const auto ha1 = DigestHash(userName + ":" + realm + ":" + password);
    // The uri hashed here must be the same text as the uri field below, since the server computes
    // its own hash from what it receives.
    const auto ha2 = DigestHash(method + ":" + uri);
    if (!ha1 || !ha2) return outcome;
    const auto response =
        DigestHash(*ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" + *ha2);
    if (!response) return outcome;
    // Scheme and algorithm are echoed in the server's own spelling; qop, nc and algorithm go
    // unquoted, as the digest scheme requires.
    std::string header = digest->scheme + " username=" + QuotedString(userName) +
                         ", realm=" + QuotedString(realm) + ", nonce=" + QuotedString(nonce) +
                         ", uri=" + QuotedString(uri) + ", response=" + QuotedString(*response) +
                         ", qop=" + qop + ", nc=" + nc + ", cnonce=" + QuotedString(cnonce) +
                         ", algorithm=" + algorithm;
    // The server's opaque value is returned unchanged, and only when it sent one.
    if (const auto opaque = digest->Param("opaque")) header += ", opaque=" + QuotedString(*opaque);
    outcome.authorization = header;
    // An answered challenge is not reported as stale, even if it said so: the answer already uses
    // the new nonce.
    outcome.stale = false;
    return outcome;
}

}  // namespace pelor::ubodatamanager::tkp
