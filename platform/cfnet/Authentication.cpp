/*
 * Answers HTTP authentication challenges from servers and proxies. A 401 or 407 response is parsed
 * into challenges, one is picked, and its parameters are kept in the object. Applying credentials
 * then computes a Basic or Digest header, or hands NTLM credentials to the request, and records
 * that it did so. Later responses go to updateWithResponse, which uses that record to tell a first
 * challenge from a rejection. Once invalid_ is set, the object refuses to be applied again.
 */
#include "platform/cfnet/Authentication.h"

#include <algorithm>
#include <cctype>
#include <random>

#include "platform/ns/Base64.h"
#include "platform/ns/String.h"
#include "platform/sec/Digest.h"

namespace cfnet {

namespace {

std::string lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char may hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool isTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string::npos;
}

std::string md5Hex(const std::string& s) { return sec::toHex(sec::md5(s)); }

std::string base64(const std::string& in) { return ns::base64Encode(in.data(), in.size()); }

// Builds a quoted header string, with a backslash before each quote and backslash, so that a"b is
// sent as "a\"b". parseChallenges undoes the same escapes when reading.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// The result points into the dictionary's value, so it must not be used after the dictionary has
// gone. It is null when there is no dictionary.
const std::string* stringIn(const ns::Ref<ns::Dictionary>& d, const char* key) {
    return d ? ns::asString(d->objectForStringKey(key)) : nullptr;
}

// A Digest challenge this system can answer: MD5 (or no algorithm named), and qop absent or
// offering "auth".
bool digestUsable(const AuthenticationChallenge& c) {
    if (!c.params.count("nonce")) return false;
    auto alg = c.params.find("algorithm");
    // Other algorithms, "MD5-sess" among them, make the challenge unusable, and pick moves on to
    // the other schemes.
    if (alg != c.params.end() && lower(alg->second) != "md5") return false;
    auto qop = c.params.find("qop");
    if (qop == c.params.end()) return true;
    std::string q = lower(qop->second);
    std::size_t at = 0;
    // Walks the comma-separated list: "auth-int, auth" yields "auth-int", then " auth", which
    // matches once trimmed. The test allows at == q.size(), so a trailing comma just gives one
    // last empty item.
    while (at <= q.size()) {
        auto comma = q.find(',', at);
        std::string item = q.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // For an all-blank item the search returns npos and erase clears it; the next line then
        // gets npos + 1, which is 0, and erases nothing more.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (item == "auth") return true;
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return false;
}

std::string headerNameFor(bool proxy) { return proxy ? "Proxy-Authenticate" : "WWW-Authenticate"; }

// Goes through the list once per scheme, so preference counts before header order: Basic listed
// ahead of a usable Digest still loses. The result points into the given vector, which the caller
// must keep alive.
const AuthenticationChallenge* pick(const std::vector<AuthenticationChallenge>& all, const char** method) {
    for (const auto& c : all) {
        if (lower(c.scheme) == "digest" && digestUsable(c)) {
            *method = kHTTPAuthenticationSchemeDigest;
            return &c;
        }
    }
    for (const auto& c : all) {
        if (lower(c.scheme) == "ntlm") {
            *method = kHTTPAuthenticationSchemeNTLM;
            return &c;
        }
    }
    for (const auto& c : all) {
        if (lower(c.scheme) == "basic") {
            *method = kHTTPAuthenticationSchemeBasic;
            return &c;
        }
    }
    return nullptr;
}

}  // namespace

// Splits a header value in one pass. A token followed by "=" is a parameter of the latest
// challenge; any other token starts a new one. So Digest realm="a", nonce="b", Basic realm="c"
// gives Digest with two parameters and Basic with one. Malformed input discards everything,
// including challenges already read.
std::vector<AuthenticationChallenge> HTTPAuthentication::parseChallenges(const std::string& v) {
    std::vector<AuthenticationChallenge> out;
    std::size_t i = 0, n = v.size();
    auto skipSpace = [&] {
        while (i < n && (v[i] == ' ' || v[i] == '\t')) ++i;
    };
    auto token = [&] {
        std::size_t b = i;
        while (i < n && isTokenChar(v[i])) ++i;
        return v.substr(b, i - b);
    };
    while (i < n) {
        skipSpace();
        // Commas separate both parameters and challenges, so they are simply skipped, and empty
        // elements as in ",," do no harm.
        if (i < n && v[i] == ',') {
            ++i;
            continue;
        }
        std::string t = token();
        if (t.empty()) return {};  // garbage: nothing of it is trusted
        skipSpace();
        if (i < n && v[i] == '=' && !out.empty()) {
            // A parameter of the current challenge.
            ++i;
            skipSpace();
            std::string value;
            if (i < n && v[i] == '"') {
                ++i;
                bool closed = false;
                while (i < n) {
                    char c = v[i++];
                    // A backslash makes the next character literal, so an escaped quote does not
                    // end the value.
                    if (c == '\\' && i < n) {
                        value += v[i++];
                    } else if (c == '"') {
                        closed = true;
                        break;
                    } else {
                        value += c;
                    }
                }
                if (!closed) return {};
            } else {
                value = token();
            }
            // Names are lowered so that lookups such as "nonce" match any spelling; a repeated
            // name keeps its last value.
            out.back().params[lower(t)] = value;
            skipSpace();
            if (i < n && v[i] != ',') return {};
            continue;
        }
        // A new challenge; a token68 after it (as NTLM and Negotiate send) is kept as "token".
        AuthenticationChallenge c;
        c.scheme = t;
        if (i < n && v[i] != ',') {
            std::size_t save = i;
            std::string next = token();
            skipSpace();
            // Looks ahead to tell "realm=x" from a token68. A doubled "=" is padding, so "NTLM
            // abc==" keeps "abc==" as its token. The position is then restored, and a parameter is
            // read by the next turn of the loop.
            bool isParam = !next.empty() && i < n && v[i] == '=' && (i + 1 >= n || v[i + 1] != '=');
            i = save;
            if (!isParam) {
                std::size_t b = i;
                while (i < n && (isTokenChar(v[i]) || v[i] == '/' || v[i] == '=')) ++i;
                c.params["token"] = v.substr(b, i - b);
                skipSpace();
                if (i < n && v[i] != ',') return {};
            }
        }
        out.push_back(std::move(c));
    }
    return out;
}

ns::Ref<HTTPAuthentication> HTTPAuthentication::createFromResponse(const ns::Ref<HTTPMessage>& response) {
    if (!response) return nullptr;
    int status = response->responseStatusCode();
    if (status != 401 && status != 407) return nullptr;
    // The status decides which header is read here and which one applyCredentialDictionary later
    // writes.
    bool proxy = status == 407;
    auto header = response->headerField(headerNameFor(proxy));
    if (!header) return nullptr;
    auto all = parseChallenges(*header);
    const char* method = nullptr;
    const AuthenticationChallenge* c = pick(all, &method);
    if (!c) return nullptr;
    auto a = std::make_shared<HTTPAuthentication>();
    a->method_ = method;
    a->proxy_ = proxy;
    // Copied, since the parsed list that c points into ends with this call.
    a->params_ = c->params;
    auto realm = c->params.find("realm");
    if (realm != c->params.end()) a->realm_ = realm->second;
    return a;
}

// By text: a constant's address may differ between translation units.
bool HTTPAuthentication::requiresAccountDomain() const {
    return std::string_view(method_) == kHTTPAuthenticationSchemeNTLM;
}

void HTTPAuthentication::updateWithResponse(const ns::Ref<HTTPMessage>& response) {
    // A handshake that ended in a bare challenge again may be tried once more; the caller counts.
    if (!response || invalid_ || requiresAccountDomain()) return;
    int status = response->responseStatusCode();
    // Only the status this object was made for counts: a proxy object ignores a 401, and a success
    // changes nothing.
    if (status != (proxy_ ? 407 : 401)) return;
    std::optional<AuthenticationChallenge> same;
    if (auto header = response->headerField(headerNameFor(proxy_))) {
        for (auto& c : parseChallenges(*header)) {
            if (lower(c.scheme) == lower(method_)) same = c;
        }
    }
    // Nothing has been sent since the last challenge, so this is no rejection; the newer
    // parameters, such as a fresh nonce, just replace the old.
    if (!applied_) {
        if (same) params_ = same->params;
        return;
    }
    if (method_ == kHTTPAuthenticationSchemeDigest && same && lower(same->params["stale"]) == "true" &&
        digestUsable(*same)) {
        // The credentials were right; only the nonce had expired.
        params_ = same->params;
        // The count belongs to one nonce and starts again with the new one. Clearing applied_ lets
        // the caller apply the credentials again to the renewed challenge.
        nonceCount_ = 0;
        applied_ = false;
        return;
    }
    // The response does not say which part was wrong, so the password is blamed unless the user
    // name sent was empty.
    long code = lastUser_.empty() ? kHTTPAuthenticationBadUserName : kHTTPAuthenticationBadPassword;
    invalid_ = ns::Error::withDescription(kStreamErrorDomainHTTP, code,
                                          code == kHTTPAuthenticationBadUserName ? "Bad user name" : "Bad password");
}

bool HTTPAuthentication::isValid(ns::Ref<ns::Error>* error) const {
    // Written in both cases, so a valid object resets the caller's error to null.
    if (error) *error = invalid_;
    return !invalid_;
}

bool HTTPAuthentication::applyCredentialDictionary(const ns::Ref<HTTPMessage>& request,
                                                   const ns::Ref<ns::Dictionary>& credentials,
                                                   ns::Ref<ns::Error>* error) {
    auto refuse = [&](long code, const char* text) {
        if (error) *error = ns::Error::withDescription(kStreamErrorDomainHTTP, code, text);
        return false;
    };
    if (!request || !request->isRequest()) return refuse(kHTTPAuthenticationBadUserName, "No request");
    if (invalid_) return refuse(invalid_->code(), "Authentication object is no longer valid");
    const std::string* user = stringIn(credentials, kHTTPAuthenticationUsername);
    const std::string* pass = stringIn(credentials, kHTTPAuthenticationPassword);
    // A missing name is refused, but an empty one is accepted. Line breaks are refused because
    // they would end the header line early.
    if (!user || hasLineBreak(*user)) return refuse(kHTTPAuthenticationBadUserName, "Bad user name");
    if (!pass || hasLineBreak(*pass)) return refuse(kHTTPAuthenticationBadPassword, "Bad password");
    if (requiresAccountDomain()) {
        const std::string* domain = stringIn(credentials, kHTTPAuthenticationAccountDomain);
        if (domain && hasLineBreak(*domain)) return refuse(kHTTPAuthenticationBadUserName, "Bad account domain");
        // NTLM sets no header here; the credentials travel with the request for the connection's
        // handshake. A missing domain is passed as empty.
        request->setHandshakeCredentials(proxy_,
                                         HTTPMessage::HandshakeCredentials{*user, *pass, domain ? *domain : ""});
        applied_ = true;
        lastUser_ = *user;
        return true;
    }
    std::string header;
    if (method_ == kHTTPAuthenticationSchemeBasic) {
        // The receiver splits at the first colon, so user "a:b" with password "c" would be read as
        // user "a" with password "b:c".
        if (user->find(':') != std::string::npos) return refuse(kHTTPAuthenticationBadUserName, "Bad user name");
        // For "user" and "pass" this gives "Basic dXNlcjpwYXNz".
        header = "Basic " + base64(*user + ":" + *pass);
    } else {
        const auto& p = params_;
        auto get = [&](const char* k) {
            auto it = p.find(k);
            return it == p.end() ? std::string() : it->second;
        };
        std::string realm = get("realm"), nonce = get("nonce"), opaque = get("opaque");
        if (hasLineBreak(realm) || hasLineBreak(nonce) || hasLineBreak(opaque)) {
            return refuse(kHTTPAuthenticationBadPassword, "Unusable challenge");
        }
        const auto& c = request->requestURL()->resolvedComponents();
        // The same text goes into the hash and the uri field, and the server checks one against
        // the other. An empty path counts as "/".
        std::string uri = c.path.empty() ? "/" : c.path;
        if (c.query) uri += "?" + *c.query;
        std::string ha1 = md5Hex(*user + ":" + realm + ":" + *pass);
        std::string ha2 = md5Hex(request->requestMethod() + ":" + uri);
        bool qop = p.count("qop") > 0;
        header = "Digest username=" + quoted(*user) + ", realm=" + quoted(realm) + ", nonce=" + quoted(nonce) +
                 ", uri=" + quoted(uri);
        // With qop the hash also covers a use count and a client nonce; without it the shorter
        // form, ha1:nonce:ha2, is used. The server repeats the calculation, so the order of the
        // fields is fixed.
        if (qop) {
            char nc[9];
            // Eight hex digits and the terminator fill the nine bytes. The count rises before use,
            // so the first request with a nonce sends 00000001.
            std::snprintf(nc, sizeof nc, "%08x", ++nonceCount_);
            static thread_local std::mt19937_64 rng{std::random_device{}()};
            char cnonce[17];
            std::snprintf(cnonce, sizeof cnonce, "%016llx", static_cast<unsigned long long>(rng()));
            std::string response = md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2);
            header += ", response=" + quoted(response) + ", qop=auth, nc=" + nc + ", cnonce=" + quoted(cnonce);
        } else {
            header += ", response=" + quoted(md5Hex(ha1 + ":" + nonce + ":" + ha2));
        }
        header += ", algorithm=MD5";
        // Sent back whenever the challenge had it, even if empty.
        if (p.count("opaque")) header += ", opaque=" + quoted(opaque);
    }
    request->setHeaderField(proxy_ ? "Proxy-Authorization" : "Authorization", header);
    // updateWithResponse reads both fields: from here on another challenge counts as a rejection,
    // and the name decides its error code.
    applied_ = true;
    lastUser_ = *user;
    return true;
}

std::string HTTPAuthentication::description() const {
    return std::string("<HTTPAuthentication ") + method_ + (proxy_ ? " proxy" : "") + " realm=" + realm_.value_or("") +
           ">";
}

}  // namespace cfnet
