/*
 * Signs a text with HMAC-SHA1 and writes the digest as Base64 through the line-breaking encoder.
 * The signer sizes its buffer with the same length function that the encoder checks before it
 * writes.
 */
#include "social/tencent/ZHMAC_SHA1SignatureProvider.h"

#include "platform/ns/Base64.h"
#include "platform/sec/Hmac.h"

namespace {
constexpr std::size_t kLine = 72;
}  // namespace

std::size_t TCBase64LineBrokenLength(std::size_t srcLen) {
    // 54 bytes make 72 characters and a length of 74, as the full last line is broken too; 55
    // bytes make 76 characters, so 4 + 74 = 78.
    std::size_t chars = (srcLen + 2) / 3 * 4;
    return chars % kLine + chars / kLine * (kLine + 2);
}

bool TCBase64EncodeWithLineBreaks(const uint8_t* src, std::size_t srcLen, char* dest, std::size_t* destLen) {
    if (!destLen || (srcLen > 0 && (!src || !dest))) return false;
    std::size_t need = TCBase64LineBrokenLength(srcLen);
    if (*destLen < need) return false;
    // The platform's text (standard alphabet, padded), broken after every full line, the last one too.
    const std::string text = ns::base64Encode(src, srcLen);
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        dest[out++] = text[i];
        if ((i + 1) % kLine == 0) {
            dest[out++] = '\r';
            dest[out++] = '\n';
        }
    }
    *destLen = out;
    return true;
}

std::string ZHMAC_SHA1SignatureProvider::signClearText(std::string_view text, std::string_view secret) {
    auto mac = sec::hmacSha1(secret, text);
    // The digest has 20 bytes, hence 28 characters: too short for a line break.
    std::string out(TCBase64LineBrokenLength(mac.size()), '\0');
    std::size_t length = out.size();
    if (!TCBase64EncodeWithLineBreaks(mac.data(), mac.size(), out.data(), &length)) return {};
    out.resize(length);
    return out;
}
