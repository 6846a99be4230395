#include "social/tencent/ZHMAC_SHA1SignatureProvider.h"

#include "platform/sec/Hmac.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLine = 72;
}  // namespace

std::size_t TCBase64LineBrokenLength(std::size_t srcLen) {
    std::size_t chars = (srcLen + 2) / 3 * 4;
    return chars % kLine + chars / kLine * (kLine + 2);
}

bool TCBase64EncodeWithLineBreaks(const uint8_t* src, std::size_t srcLen, char* dest, std::size_t* destLen) {
    if (!destLen || (srcLen > 0 && (!src || !dest))) return false;
    std::size_t need = TCBase64LineBrokenLength(srcLen);
    if (*destLen < need) return false;
    std::size_t out = 0, column = 0;
    auto put = [&](char c) {
        dest[out++] = c;
        if (++column == kLine) {
            dest[out++] = '\r';
            dest[out++] = '\n';
            column = 0;
        }
    };
    for (std::size_t i = 0; i < srcLen; i += 3) {
        std::size_t n = srcLen - i < 3 ? srcLen - i : 3;
        uint32_t v = uint32_t(src[i]) << 16;
        if (n > 1) v |= uint32_t(src[i + 1]) << 8;
        if (n > 2) v |= src[i + 2];
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(n > 1 ? kAlphabet[(v >> 6) & 63] : '=');
        put(n > 2 ? kAlphabet[v & 63] : '=');
    }
    *destLen = out;
    return true;
}

std::string ZHMAC_SHA1SignatureProvider::signClearText(std::string_view text, std::string_view secret) {
    auto mac = sec::hmacSha1(secret, text);
    std::string out(TCBase64LineBrokenLength(mac.size()), '\0');
    std::size_t length = out.size();
    if (!TCBase64EncodeWithLineBreaks(mac.data(), mac.size(), out.data(), &length)) return {};
    out.resize(length);
    return out;
}
