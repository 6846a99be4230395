/*
 * Plays the other side of a sign-in exchange between two apps: opening an address makes it read a
 * request, judge it and send back an encrypted reply. The handler set in the constructor leads to
 * onOpen, which decrypts the request, has check() verify the signature, stores the result in
 * seen_, and then builds a reply with replyText() and opens the app's scheme. The two generations
 * differ in where request and reply travel, but share the cipher, the signature and the field
 * checks. Secrets, reply kind and token source must be set before the address is opened, and the
 * first generation also needs install() for its version line.
 */
#include "fakes/tencentweibo/TencentWeiboPeer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <plist/plist.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace fakes {

namespace {

// Keeps empty pieces, so n separators give n + 1 fields: "a\n" becomes "a" and "", and an empty
// text becomes one empty field. The exact field counts tested in onOpen depend on this.
std::vector<std::string> split(const std::string& text, char c) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(c, start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

// The first match wins and nothing is percent-decoded, which is enough for web-safe Base64 without
// padding. A missing key gives an empty string, which decrypt() then rejects.
std::string queryValue(const std::string& url, const std::string& key) {
    auto q = url.find('?');
    if (q == std::string::npos) return {};
    for (const auto& piece : split(url.substr(q + 1), '&')) {
        if (piece.rfind(key + "=", 0) == 0) return piece.substr(key.size() + 1);
    }
    return {};
}

/// Every string value under a string key anywhere in the property list.
void collectStrings(plist_t node, std::map<std::string, std::string>& out, int depth = 0) {
    // The depth limit ends the recursion on deeply nested input; whatever lies below it is left
    // out. A null node, as after a failed parse, adds nothing.
    if (!node || depth > 32) return;
    if (plist_get_node_type(node) == PLIST_DICT) {
        // libplist allocates the iterator, each key and each string value, and all three are freed
        // here. The value nodes still belong to the list and must not be freed.
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        while (true) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key) break;
            if (plist_get_node_type(value) == PLIST_STRING) {
                char* s = nullptr;
                plist_get_string_val(value, &s);
                // The nesting is flattened into one map, so when a key occurs twice the string
                // visited later replaces the earlier one.
                if (s) out[key] = s;
                free(s);
            } else {
                collectStrings(value, out, depth + 1);
            }
            free(key);
        }
        free(it);
    } else if (plist_get_node_type(node) == PLIST_ARRAY) {
        // A string that sits directly in an array has no key and is dropped by the recursive call;
        // dictionaries inside the array are searched.
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
            collectStrings(plist_array_get_item(node, i), out, depth + 1);
        }
    }
}

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

}  // namespace

// Both keys are longer than the 16 bytes that encrypt() and decrypt() take from them, so the rest
// of each has no effect on the cipher.
std::string TencentWeiboPeer::requestKey() { return "trd.req.2026msg.key.31415aes.x9Q"; }
std::string TencentWeiboPeer::replyKey() { return "27182.trd.rep.1130.aes.key.sdkz7"; }
std::string TencentWeiboPeer::pasteboardName() { return "tcwb_sdk.0x86474330.string_image"; }

// Turns three bytes into four characters, and a shorter last group into two or three plus optional
// "=". The byte "M" (77) gives the indexes 19 and 16, so "TQ==" with padding and "TQ" without.
std::string TencentWeiboPeer::base64(const std::string& bytes, bool webSafe, bool padded) {
    const char* abc = webSafe ? kSafe : kStd;
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to uint8_t comes first because a plain char may be negative, and its sign bits
        // would spill into the other positions.
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        if (n > 1) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (n > 2) v |= uint8_t(bytes[i + 2]);
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        if (n > 1)
            out += abc[(v >> 6) & 63];
        else if (padded)
            out += '=';
        if (n > 2)
            out += abc[v & 63];
        else if (padded)
            out += '=';
    }
    return out;
}

// Collects six bits per character and emits a byte once eight are there. "TQ" gives 19 * 64 + 16 =
// 1232; shifted right by the 4 spare bits that is 77, "M". Spare bits at the end are dropped
// unchecked, and reading stops at the first "=".
std::optional<std::string> TencentWeiboPeer::unbase64(const std::string& text, bool webSafe) {
    const char* abc = webSafe ? kSafe : kStd;
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        const char* p = std::strchr(abc, c);
        // strchr also finds the terminating zero of the alphabet, so a zero character in the text
        // has to be refused separately.
        if (!p || c == 0) return std::nullopt;
        acc = (acc << 6) | uint32_t(p - abc);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// AES-128 in ECB mode with the padding OpenSSL applies by default. The result is web-safe and
// unpadded so that it can stand in an address without escaping.
std::string TencentWeiboPeer::encrypt(const std::string& text, const std::string& key) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // The key is cut to 16 bytes, and a shorter one is filled up with zeros.
    unsigned char k[16] = {};
    std::memcpy(k, key.data(), std::min<std::size_t>(16, key.size()));
    // Padding adds between 1 and 16 bytes, so one extra block is enough: 16 bytes of text become
    // 32.
    std::string out(text.size() + 16, '\0');
    int n = 0, m = 0;
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, k, nullptr);
    EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &m);
    out.resize(n + m);
    return base64(out, true, false);
}

std::optional<std::string> TencentWeiboPeer::decrypt(const std::string& webSafe, const std::string& key) {
    auto bytes = unbase64(webSafe, true);
    // ECB output comes in whole blocks of at least one, so other lengths cannot be a message and
    // are turned away before the cipher runs.
    if (!bytes || bytes->empty() || bytes->size() % 16 != 0) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    unsigned char k[16] = {};
    std::memcpy(k, key.data(), std::min<std::size_t>(16, key.size()));
    std::string out(bytes->size() + 16, '\0');
    int n = 0, m = 0;
    EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, k, nullptr);
    EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(bytes->data()), int(bytes->size()));
    // The final step checks the padding. Text encrypted with another key will usually fail here,
    // which is how most key mix-ups show up as nullopt.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &m) != 1) return std::nullopt;
    out.resize(n + m);
    return out;
}

// HMAC-SHA1 gives 20 bytes, hence 28 characters of standard, padded Base64. This is not the
// web-safe form used for encrypted text, and both sides must agree on it for the string comparison
// in check().
std::string TencentWeiboPeer::sign(const std::string& text, const std::string& secret) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), secret.data(), int(secret.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), mac, &length);
    return base64(std::string(reinterpret_cast<char*>(mac), length), false, true);
}

TencentWeiboPeer::TencentWeiboPeer(Generation generation, std::string version, std::string pasteboardDirectory,
                                   std::string appScheme)
    : generation_(generation),
      version_(std::move(version)),
      appScheme_(std::move(appScheme)),
      peer_(generation == Generation::V1 ? "tencentweibo" : "tencentweiboSdkv2", std::move(pasteboardDirectory)) {
    // The handler keeps a pointer to this object, so the peer must not be copied or moved once
    // built.
    peer_.setHandler([this](PeerApp&, const std::string& url) { return onOpen(url); });
}

std::string TencentWeiboPeer::scheme() const { return peer_.scheme(); }

void TencentWeiboPeer::install() {
    // The second generation has no exchange pasteboard, so for it this does nothing.
    if (generation_ == Generation::V1) {
        peer_.writePasteboard(pasteboardName(), {{{"public.utf8-plain-text", PeerValue::text(version_ + "\nTW")}}});
    }
}

// Expects the app key at keyIndex and, from timeIndex on, three signed fields followed by their
// signature. The first generation calls it with 1 and 2, so it signs fields 1 to 4 and compares
// field 5; the second with 0 and 1, so fields 0 to 3 and field 4.
TencentWeiboPeer::Seen TencentWeiboPeer::check(const std::vector<std::string>& f, std::size_t keyIndex,
                                               std::size_t timeIndex) const {
    Seen seen;
    seen.fields = f;
    // This must come before the indexing below. It covers keyIndex as well, because both callers
    // pass one smaller than timeIndex.
    if (f.size() < timeIndex + 4) {
        seen.why = "too few fields";
        return seen;
    }
    auto secret = secrets_.find(f[keyIndex]);
    if (secret == secrets_.end()) {
        seen.why = "unknown app";
        return seen;
    }
    // The fields are joined without separators, in exactly this order; the sender has to build the
    // same string.
    std::string signedText = f[keyIndex] + f[timeIndex] + f[timeIndex + 1] + f[timeIndex + 2];
    if (f[timeIndex + 2] != "1" || sign(signedText, secret->second) != f[timeIndex + 3]) {
        seen.why = "bad signature";
        return seen;
    }
    seen.valid = true;
    return seen;
}

std::string TencentWeiboPeer::replyText(const std::string& appKey) {
    // The count() test avoids operator[] on an unknown key, which would insert an empty secret and
    // make check() accept the app as known from then on.
    std::string secret = secrets_.count(appKey) ? secrets_[appKey] : "";
    // The source is asked before the reply kind is looked at, so it runs even for replies that
    // carry no token.
    Token t = tokenSource_ ? tokenSource_() : Token{"peer-openid", "peer-token", "peer-refresh"};
    std::string f2 = "1765500000", f3 = "424242";
    // The signature covers the two number fields and not the token fields after it.
    std::string signature = sign(f2 + f3, secret);
    std::string first = "wblogin";
    switch (reply_) {
        case Reply::ErrorNumber:
            return "wblogin\n" + std::to_string(errorNumber_) + "\nthe user said no";
        case Reply::TooFewFields:
            return "wblogin\n0\n" + f2 + "\n" + f3;
        case Reply::BadSignature:
            signature = sign(f2 + f3, secret + "x");
            break;
        case Reply::WrongFirstField:
            first = "wbshare";
            break;
        default:
            break;
    }
    std::string text = first + "\n0\n" + f2 + "\n" + f3 + "\n" + signature + "\n" + t.openid + "\n" + t.accessToken +
                       "\n" + std::to_string(t.expires) + "\n" + t.refreshToken + "\n" + t.nick;
    // Ten fields are joined above; these three make it thirteen.
    if (reply_ == Reply::Success13) text += "\nomas-token\nomas-key\nreserved";
    return text;
}

bool TencentWeiboPeer::onOpen(const std::string& url) {
    std::string appKey;
    if (generation_ == Generation::V1) {
        auto items = peer_.readPasteboard(pasteboardName());
        std::optional<std::string> payload;
        // The request is the second item, behind the version line. The address plays no part in
        // this generation.
        if (items && items->size() >= 2) {
            auto it = (*items)[1].find("public.utf8-plain-text");
            if (it != (*items)[1].end()) payload = decrypt(it->second.bytes, requestKey());
        }
        Seen seen;
        if (!payload) {
            seen.why = "no request";
        } else {
            seen = check(split(*payload, '\n'), 1, 2);
            // The layout is tested after check() and on a valid result alone, so why keeps the
            // first reason found.
            if (seen.valid && (seen.fields.size() != 10 || seen.fields[0] != "sdklogin")) {
                seen.valid = false;
                seen.why = "bad layout";
            }
            // The key is taken from refused requests too, since a reply is still sent for them.
            if (seen.fields.size() > 1) appKey = seen.fields[1];
        }
        seen_.push_back(seen);
    } else {
        Seen seen;
        auto id = decrypt(queryValue(url, "id"), requestKey());
        auto type = decrypt(queryValue(url, "type"), requestKey());
        auto data = decrypt(queryValue(url, "data"), requestKey());
        // The decrypted type has two lines, and the second is the name under which the archive is
        // looked up on the general pasteboard below.
        if (!id || !type || !data || *type != "TMSSOAuthRequest\nTMSSOAuthRequest_Paste") {
            seen.why = "bad address";
        } else {
            seen = check(split(*data, '\n'), 0, 1);
            // The app id travels twice, alone and as the first signed field, and the two must
            // agree.
            if (seen.valid && (seen.fields[0] != *id || seen.fields.size() != 5)) {
                seen.valid = false;
                seen.why = "bad layout";
            }
            appKey = *id;
        }
        // The request object sits archived on the general pasteboard.
        if (auto items = peer_.readPasteboard("general"); items && !items->empty()) {
            auto it = (*items)[0].find("TMSSOAuthRequest_Paste");
            if (it != (*items)[0].end()) {
                plist_t root = nullptr;
                plist_from_memory(it->second.bytes.data(), uint32_t(it->second.bytes.size()), &root);
                collectStrings(root, seen.archive);
                if (root) plist_free(root);
            }
        }
        if (seen.valid && seen.archive.count("appName") == 0) {
            seen.valid = false;
            seen.why = "no archived request";
        }
        seen_.push_back(seen);
    }
    // A refused request is answered like a good one; the verdict is kept in seen_ for the test to
    // read.
    if (reply_ == Reply::None) return true;
    std::string text = replyText(appKey);
    // "!" is in neither alphabet, so this text already fails in Base64 decoding.
    std::string encrypted = reply_ == Reply::Garbage ? "!!not*base64!!" : encrypt(text, replyKey());
    if (generation_ == Generation::V1) {
        auto items = peer_.readPasteboard(pasteboardName()).value_or(std::vector<PeerItem>{});
        if (items.empty()) items.push_back({});
        // Keeps the version line as the first item and drops the request, so the reply takes its
        // place as the second. The write has to precede openURL because this address carries no
        // data itself.
        items.resize(1);
        items.push_back({{"public.utf8-plain-text", PeerValue::text(encrypted)}});
        peer_.writePasteboard(pasteboardName(), items);
        peer_.openURL(appScheme_ + "://tencentweibo");
    } else {
        std::string type = encrypt("TMSSOAuthResponse\nTMSSOAuthResponse_paste", replyKey());
        peer_.openURL(appScheme_ + "://tencentweibo?type=" + type + "&data=" + encrypted);
    }
    return true;
}

}  // namespace fakes
