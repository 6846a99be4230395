/*
 * Builds and parses the binary NTLM messages by hand, as byte strings with little-endian numbers.
 * answer decodes the header and goes by the message type: type 1 stores eight random bytes under
 * the connection number and returns them in a type 2 message, type 3 takes them out again and
 * compares the client's proof with one computed from the account. One mutex covers the stored
 * challenges and the list of attempts.
 */
#include "fakes/net/NTLMResponder.h"

#define OPENSSL_SUPPRESS_DEPRECATED  // MD4 is only reachable through the low-level call in OpenSSL 3
#include <openssl/hmac.h>
#include <openssl/md4.h>
#include <openssl/rand.h>

#include <cctype>
#include <cstdint>
#include <cstring>

#include "fakes/net/AuthEndpoint.h"

namespace fakes {

namespace {

const char kSignature[] = "NTLMSSP";  // with its NUL: 8 bytes
constexpr uint32_t kFlagUnicode = 0x00000001, kFlagNTLM = 0x00000200, kFlagTargetInfo = 0x00800000,
                   kFlagAlwaysSign = 0x00008000, kFlagExtendedSecurity = 0x00080000;

// Reads past the end give 0. The casts through unsigned char keep bytes from 0x80 up from
// spreading their sign into the higher bits.
uint32_t le32(const std::string& s, std::size_t at) {
    if (at + 4 > s.size()) return 0;
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

uint16_t le16(const std::string& s, std::size_t at) {
    if (at + 2 > s.size()) return 0;
    return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>(v >> 8);
}

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A security buffer's bytes, or nullopt-like empty with ok=false when it points outside the message.
std::string field(const std::string& msg, std::size_t at, bool* ok) {
    // The layout is a 16-bit length, a 16-bit allocated size that is not read here, and a 32-bit
    // offset from the start of the message.
    uint16_t len = le16(msg, at);
    uint32_t off = le32(msg, at + 4);
    // The offset is checked first, so the subtraction cannot wrap below zero. ok is only ever
    // cleared, which lets one flag cover several calls.
    if (at + 8 > msg.size() || off > msg.size() || len > msg.size() - off) {
        *ok = false;
        return {};
    }
    return msg.substr(off, len);
}

std::string utf16(const std::string& ascii, bool upper) {
    std::string out;
    for (unsigned char c : ascii) {
        out += static_cast<char>(upper ? std::toupper(c) : c);
        out += '\0';
    }
    return out;
}

std::string fromUTF16(const std::string& s) {
    std::string out;
    // Keeps the low byte of each pair and drops the high one, so only characters below 256
    // survive; an odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) out += s[i];
    return out;
}

std::string hmacMD5(const std::string& key, const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), out, &n);
    return std::string(reinterpret_cast<char*>(out), n);
}

std::string base64Encode(const std::string& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        uint32_t v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8 |
                     static_cast<unsigned char>(in[i + 2]);
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    // One byte left over gives two symbols and two pads: "M" is 77, whose bits split into 19 and
    // 16, so the result is "TQ==".
    if (i + 1 == in.size()) {
        uint32_t v = static_cast<unsigned char>(in[i]) << 16;
        out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        uint32_t v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8;
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
    return out;
}

}  // namespace

NTLMResponder::Outcome NTLMResponder::answer(int connection, const std::string& header) {
    std::lock_guard<std::mutex> g(m_);
    Outcome refused{false, "NTLM"};
    // The bare scheme name tells the client to begin with a type 1 message.
    if (header.size() < 5 || header.compare(0, 5, "NTLM ") != 0) return refused;
    std::string msg = base64Decode(header.substr(5));
    if (msg.size() < 12 || std::memcmp(msg.data(), kSignature, 8) != 0) return refused;
    uint32_t type = le32(msg, 8);
    if (type == 1) {
        std::string challenge(8, '\0');
        RAND_bytes(reinterpret_cast<unsigned char*>(challenge.data()), 8);
        // A new type 1 message on the same connection replaces the challenge sent before.
        challenges_[connection] = challenge;
        std::string target = utf16(account_.domain, false);
        std::string info;  // one AV pair (the NetBIOS domain name), then the end marker
        put16(info, 2);
        put16(info, static_cast<uint16_t>(target.size()));
        info += target;
        put32(info, 0);
        std::string out(kSignature, 8);
        put32(out, 2);
        // The fixed part ahead of the payload: signature 8, type 4, target field 8, flags 4,
        // challenge 8, zeros 8 and info field 8 make 48 bytes.
        const uint32_t payload = 48;
        put16(out, static_cast<uint16_t>(target.size()));
        put16(out, static_cast<uint16_t>(target.size()));
        put32(out, payload);
        put32(out, kFlagUnicode | kFlagNTLM | kFlagTargetInfo | kFlagAlwaysSign | kFlagExtendedSecurity);
        out += challenge;
        out += std::string(8, '\0');
        // With the domain CORP the target takes 8 bytes, so the info block starts at 56; it is 4 +
        // 8 + 4 = 16 bytes long and the message ends at 72.
        uint32_t infoAt = payload + static_cast<uint32_t>(target.size());
        put16(out, static_cast<uint16_t>(info.size()));
        put16(out, static_cast<uint16_t>(info.size()));
        // The fault moves only the stated offset; the block itself is still sent in its usual
        // place.
        put32(out, fault_ == Fault::TargetInfoPastEnd ? infoAt + 4096 : infoAt);
        out += target + info;
        // Twenty bytes end just after the target field, so the flags and the challenge are cut
        // off.
        if (fault_ == Fault::ShortChallenge) out.resize(20);
        return {false, "NTLM " + base64Encode(out)};
    }
    if (type != 3) return refused;
    auto it = challenges_.find(connection);
    if (it == challenges_.end()) return refused;  // not the connection that got the challenge
    std::string challenge = it->second;
    // A challenge serves one attempt, whether it passes or not; the next needs a new type 1
    // message.
    challenges_.erase(it);
    bool ok = true;
    std::string nt = field(msg, 20, &ok), domain = field(msg, 28, &ok), user = field(msg, 36, &ok);
    if (!ok) return refused;
    bool unicode = le32(msg, 60) & kFlagUnicode;
    if (unicode) {
        domain = fromUTF16(domain);
        user = fromUTF16(user);
    }
    bool passed = false;
    // An NTLMv2 response is a 16-byte proof followed by a longer blob, while the older version's
    // is exactly 24 bytes and is refused here. The names must match in case too, although the key
    // uses the user name in upper case.
    if (nt.size() > 24 && user == account_.user && domain == account_.domain) {
        std::string password = utf16(account_.password, false);
        unsigned char ntHash[MD4_DIGEST_LENGTH];
        MD4(reinterpret_cast<const unsigned char*>(password.data()), password.size(), ntHash);
        // The NTLMv2 key: the MD4 hash of the UTF-16 password keys an HMAC over the upper-case
        // user and the domain as given.
        std::string key = hmacMD5(std::string(reinterpret_cast<char*>(ntHash), sizeof ntHash),
                                  utf16(user, true) + utf16(domain, false));
        std::string blob = nt.substr(16);
        // The proof covers the stored challenge and the blob, so an answer to another challenge
        // does not match.
        passed = hmacMD5(key, challenge + blob) == nt.substr(0, 16);
    }
    // Wrong names or passwords are recorded as failed; messages refused earlier, such as those
    // without a pending challenge, leave no entry.
    attempts_.emplace_back(domain + "\\" + user, passed);
    return passed ? Outcome{true, ""} : refused;
}

std::vector<std::pair<std::string, bool>> NTLMResponder::attempts() const {
    std::lock_guard<std::mutex> g(m_);
    return attempts_;
}

}  // namespace fakes
