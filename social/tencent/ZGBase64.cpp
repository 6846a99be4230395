#include "social/tencent/ZGBase64.h"

#include <array>
#include <vector>

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kWebSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr int8_t kInvalid = -1;
constexpr int8_t kSkip = -2;
constexpr int8_t kPad = -3;

std::array<int8_t, 256> tableFor(const char* alphabet) {
    std::array<int8_t, 256> t{};
    t.fill(kInvalid);
    for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
    for (uint8_t c : {'\t', '\n', '\v', '\f', '\r', ' '}) t[c] = kSkip;
    t[0xA0] = kSkip;
    t[0xFF] = kSkip;
    t['='] = kPad;
    return t;
}

const std::array<int8_t, 256>& table(ZGBase64::Charset charset) {
    static const auto standard = tableFor(kStandard);
    static const auto webSafe = tableFor(kWebSafe);
    return charset == ZGBase64::Charset::Standard ? standard : webSafe;
}

const char* alphabet(ZGBase64::Charset charset) {
    return charset == ZGBase64::Charset::Standard ? kStandard : kWebSafe;
}

std::optional<std::string> asString(const ns::Ref<ns::Data>& data) {
    if (!data) return std::nullopt;
    return data->toString();
}

const void* bytesOf(const ns::Ref<ns::Data>& d) { return d ? d->bytes() : nullptr; }
std::size_t lengthOf(const ns::Ref<ns::Data>& d) { return d ? d->length() : 0; }

}  // namespace

std::size_t ZGBase64::encodedLength(std::size_t length, bool padded) {
    std::size_t unpadded = (length * 8 + 5) / 6;
    return padded ? (unpadded + 3) / 4 * 4 : unpadded;
}

std::size_t ZGBase64::baseEncode(const uint8_t* src, std::size_t srcLen, char* dest, std::size_t destLen,
                                 Charset charset, bool padded) {
    if (!src || srcLen == 0 || !dest) return 0;
    std::size_t need = encodedLength(srcLen, padded);
    if (need < srcLen || destLen < need) return 0;  // the first guards against overflow
    const char* abc = alphabet(charset);
    std::size_t out = 0, i = 0;
    for (; i + 3 <= srcLen; i += 3) {
        uint32_t v = (uint32_t(src[i]) << 16) | (uint32_t(src[i + 1]) << 8) | src[i + 2];
        dest[out++] = abc[(v >> 18) & 63];
        dest[out++] = abc[(v >> 12) & 63];
        dest[out++] = abc[(v >> 6) & 63];
        dest[out++] = abc[v & 63];
    }
    std::size_t rest = srcLen - i;
    if (rest > 0) {
        uint32_t v = uint32_t(src[i]) << 16;
        if (rest == 2) v |= uint32_t(src[i + 1]) << 8;
        dest[out++] = abc[(v >> 18) & 63];
        dest[out++] = abc[(v >> 12) & 63];
        if (rest == 2) dest[out++] = abc[(v >> 6) & 63];
        if (padded) {
            dest[out++] = '=';
            if (rest == 1) dest[out++] = '=';
        }
    }
    return out;
}

std::size_t ZGBase64::baseDecode(const char* src, std::size_t srcLen, uint8_t* dest, std::size_t destLen,
                                 Charset charset, bool requirePadding) {
    if (!src || !dest) return 0;
    const auto& t = table(charset);
    std::size_t out = 0, pos = 0, chars = 0;
    uint32_t acc = 0;
    int bits = 0;
    bool padded = false;
    for (; pos < srcLen; ++pos) {
        uint8_t c = static_cast<uint8_t>(src[pos]);
        if (c == 0) break;
        int8_t v = t[c];
        if (v == kSkip) continue;
        if (v == kInvalid) return 0;
        if (v == kPad) {
            padded = true;
            ++pos;
            break;
        }
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        ++chars;
        if (bits >= 8) {
            bits -= 8;
            if (out >= destLen) return 0;
            dest[out++] = static_cast<uint8_t>(acc >> bits);
            acc &= (1u << bits) - 1;
        }
    }
    std::size_t inGroup = chars % 4;
    if (padded) {
        // "=" may only close a group holding two or three characters; two characters need a second "=".
        if (inGroup < 2) return 0;
        if (inGroup == 2) {
            bool second = false;
            for (; pos < srcLen; ++pos) {
                uint8_t c = static_cast<uint8_t>(src[pos]);
                if (c == 0) break;
                if (t[c] == kSkip) continue;
                if (c != '=') return 0;
                second = true;
                ++pos;
                break;
            }
            if (!second) return 0;
        }
        for (; pos < srcLen; ++pos) {
            uint8_t c = static_cast<uint8_t>(src[pos]);
            if (c == 0) break;
            if (t[c] != kSkip) return 0;
        }
    } else {
        if (inGroup == 1) return 0;
        if (requirePadding && inGroup != 0) return 0;
    }
    if (acc != 0) return 0;  // unused low bits of the last character
    return out;
}

ns::Ref<ns::Data> ZGBase64::baseEncode(const void* bytes, std::size_t length, Charset charset, bool padded) {
    if (!bytes || length == 0) return nullptr;
    std::string out(encodedLength(length, padded), '\0');
    std::size_t n = baseEncode(static_cast<const uint8_t*>(bytes), length, out.data(), out.size(), charset, padded);
    if (n == 0) return nullptr;
    return ns::Data::withBytes(out.data(), n);
}

ns::Ref<ns::Data> ZGBase64::baseDecode(const void* bytes, std::size_t length, Charset charset, bool requirePadding) {
    if (!bytes || length == 0) return nullptr;
    std::vector<uint8_t> out(length / 4 * 3 + 3);
    std::size_t n =
        baseDecode(static_cast<const char*>(bytes), length, out.data(), out.size(), charset, requirePadding);
    if (n == 0) return nullptr;
    out.resize(n);
    return ns::Data::make(std::move(out));
}

ns::Ref<ns::Data> ZGBase64::encodeData(const ns::Ref<ns::Data>& data) {
    return baseEncode(bytesOf(data), lengthOf(data), Charset::Standard, true);
}
ns::Ref<ns::Data> ZGBase64::encodeBytes(const void* bytes, std::size_t length) {
    return baseEncode(bytes, length, Charset::Standard, true);
}
std::optional<std::string> ZGBase64::stringByEncodingData(const ns::Ref<ns::Data>& data) {
    return asString(encodeData(data));
}
std::optional<std::string> ZGBase64::stringByEncodingBytes(const void* bytes, std::size_t length) {
    return asString(encodeBytes(bytes, length));
}
ns::Ref<ns::Data> ZGBase64::decodeData(const ns::Ref<ns::Data>& data) {
    return baseDecode(bytesOf(data), lengthOf(data), Charset::Standard, true);
}
ns::Ref<ns::Data> ZGBase64::decodeBytes(const void* bytes, std::size_t length) {
    return baseDecode(bytes, length, Charset::Standard, true);
}
ns::Ref<ns::Data> ZGBase64::decodeString(std::string_view text) {
    return baseDecode(text.data(), text.size(), Charset::Standard, true);
}
ns::Ref<ns::Data> ZGBase64::webSafeEncodeData(const ns::Ref<ns::Data>& data, bool padded) {
    return baseEncode(bytesOf(data), lengthOf(data), Charset::WebSafe, padded);
}
ns::Ref<ns::Data> ZGBase64::webSafeEncodeBytes(const void* bytes, std::size_t length, bool padded) {
    return baseEncode(bytes, length, Charset::WebSafe, padded);
}
std::optional<std::string> ZGBase64::stringByWebSafeEncodingData(const ns::Ref<ns::Data>& data, bool padded) {
    return asString(webSafeEncodeData(data, padded));
}
std::optional<std::string> ZGBase64::stringByWebSafeEncodingBytes(const void* bytes, std::size_t length, bool padded) {
    return asString(webSafeEncodeBytes(bytes, length, padded));
}
ns::Ref<ns::Data> ZGBase64::webSafeDecodeData(const ns::Ref<ns::Data>& data) {
    return baseDecode(bytesOf(data), lengthOf(data), Charset::WebSafe, false);
}
ns::Ref<ns::Data> ZGBase64::webSafeDecodeBytes(const void* bytes, std::size_t length) {
    return baseDecode(bytes, length, Charset::WebSafe, false);
}
ns::Ref<ns::Data> ZGBase64::webSafeDecodeString(std::string_view text) {
    return baseDecode(text.data(), text.size(), Charset::WebSafe, false);
}
