/*
 * Plays a web server that demands credentials; the first path segment picks which schemes are
 * offered and checked. install binds the paths to handle, which under one mutex reads the
 * Authorization header, tests it, and either records the scheme and welcomes the account or counts
 * and sends a 401. The stale kind turns down the first correct Digest answer, and the flag that
 * remembers this also changes the nonce in later challenges. The Base64 decoder here also serves
 * the NTLM, proxy and relay fakes.
 */
#include "fakes/net/AuthEndpoint.h"

#include <openssl/evp.h>

#include <cctype>
#include <map>

namespace fakes {

// Collects six bits per symbol and emits a byte once eight are waiting. Characters outside the
// alphabet, padding and line breaks included, are skipped, so malformed input still yields bytes.
// "TWE=" gives 19, 22 and 4: the first twelve bits start with 77 ('M'), the four left over and the
// next six give 97 ('a'), and the last two bits are dropped.
std::string base64Decode(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    int bits = 0, acc = 0;
    for (char c : text) {
        int v = value(c);
        if (v < 0) continue;
        acc = (acc << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

std::string md5HexOf(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

namespace {

// key=value and key="value" pairs of a Digest header.
std::map<std::string, std::string> digestParams(const std::string& h) {
    std::map<std::string, std::string> out;
    // Starting at the first space skips the scheme name; a header without a space gives an empty
    // map.
    std::size_t i = h.find(' ');
    while (i != std::string::npos && i < h.size()) {
        while (i < h.size() && (h[i] == ' ' || h[i] == ',')) ++i;
        auto eq = h.find('=', i);
        if (eq == std::string::npos) break;
        std::string key = h.substr(i, eq - i);
        i = eq + 1;
        std::string value;
        if (i < h.size() && h[i] == '"') {
            ++i;
            while (i < h.size() && h[i] != '"') {
                // A backslash takes the next character literally, so an escaped quote stays in the
                // value instead of ending it.
                if (h[i] == '\\' && i + 1 < h.size()) ++i;
                value += h[i++];
            }
            ++i;
        } else {
            while (i < h.size() && h[i] != ',') value += h[i++];
        }
        out[key] = value;
    }
    return out;
}

}  // namespace

AuthEndpoint::AuthEndpoint(Account account) : account_(std::move(account)) {}

void AuthEndpoint::install(FakeServer& server) {
    for (std::string kind : {"basic", "digest", "both", "stale", "ntlm", "garbage"}) {
        for (const char* method : {"GET", "POST"}) {
            // The handler keeps this, so the endpoint must outlive the server's use of the route;
            // kind is copied because the loop variable is gone by then.
            server.route(method, "/" + kind, [this, kind](const RecordedRequest& r) { return handle(r, kind); });
            server.route(method, "/" + kind + "/*", [this, kind](const RecordedRequest& r) { return handle(r, kind); });
        }
    }
}

std::vector<std::string> AuthEndpoint::accepted() const {
    std::lock_guard<std::mutex> g(m_);
    return accepted_;
}

int AuthEndpoint::challenges() const {
    std::lock_guard<std::mutex> g(m_);
    return challenges_;
}

bool AuthEndpoint::checkBasic(const std::string& header) const {
    if (header.rfind("Basic ", 0) != 0) return false;
    return base64Decode(header.substr(6)) == account_.user + ":" + account_.password;
}

bool AuthEndpoint::checkDigest(const RecordedRequest& r, const std::string& header, std::string* nonceUsed) const {
    if (header.rfind("Digest ", 0) != 0) return false;
    auto p = digestParams(header);
    // Indexing the map creates an empty entry for a missing field, which then fails the comparison
    // like a wrong one.
    if (p["username"] != account_.user || p["realm"] != account_.realm || p["uri"] != r.target) return false;
    *nonceUsed = p["nonce"];
    std::string ha1 = md5HexOf(account_.user + ":" + account_.realm + ":" + account_.password);
    std::string ha2 = md5HexOf(r.method + ":" + p["uri"]);
    // Without qop the older, shorter digest form applies. Nothing may index p["qop"] before this
    // count, or the entry it creates would select the long form.
    std::string expected =
        p.count("qop")
            ? md5HexOf(ha1 + ":" + p["nonce"] + ":" + p["nc"] + ":" + p["cnonce"] + ":" + p["qop"] + ":" + ha2)
            : md5HexOf(ha1 + ":" + p["nonce"] + ":" + ha2);
    return p["response"] == expected;
}

Response AuthEndpoint::handle(const RecordedRequest& r, const std::string& kind) {
    std::lock_guard<std::mutex> g(m_);
    std::string header = r.header("Authorization");
    // Built before the stale branch sets the flag, which is why that branch spells out its own
    // challenge with n2.
    std::string digestChallenge = "Digest realm=\"" + account_.realm + "\", qop=\"auth\", nonce=\"" +
                                  std::string(staleSent_ ? "n2" : "n1") + "\", opaque=\"op\"";
    std::string basicChallenge = "Basic realm=\"" + account_.realm + "\"";
    auto challenge = [&](const std::string& value) {
        ++challenges_;
        return Response::text("authentication required", 401).header("WWW-Authenticate", value);
    };
    if (kind == "ntlm") {
        // The handshake state is kept per connection, so both of its messages must arrive on the
        // same one.
        auto outcome = ntlm_.answer(r.connection, header);
        if (!outcome.accepted) return challenge(outcome.challenge);
        accepted_.push_back("NTLM");
        return Response::text("welcome " + account_.user);
    }
    if (kind == "garbage") return challenge("\"=,,= ===\"\"");
    std::string nonce;
    bool basicOk = (kind == "basic" || kind == "both") && checkBasic(header);
    bool digestOk = (kind == "digest" || kind == "both" || kind == "stale") && checkDigest(r, header, &nonce);
    if (kind == "stale" && digestOk && !staleSent_) {
        // The credentials were right, but this nonce has expired: ask again with a fresh one.
        staleSent_ = true;
        return challenge("Digest realm=\"" + account_.realm + "\", qop=\"auth\", nonce=\"n2\", stale=true");
    }
    if (basicOk || digestOk) {
        accepted_.push_back(basicOk ? "Basic" : "Digest");
        return Response::text("welcome " + account_.user);
    }
    if (kind == "basic") return challenge(basicChallenge);
    // Both schemes share one header value, so the client must tell the comma between schemes from
    // those between parameters.
    if (kind == "both") return challenge(basicChallenge + ", " + digestChallenge);
    return challenge(digestChallenge);
}

}  // namespace fakes
