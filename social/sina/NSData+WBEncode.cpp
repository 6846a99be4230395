/*
 * Hashes, signs and encodes raw bytes, leaving the algorithms to the sec functions and the Base64
 * encoder.
 */
#include <span>

#include "core/ZGBase64_ZEP.h"
#include "platform/sec/Digest.h"
#include "platform/sec/Hmac.h"
#include "social/sina/NSData+WBEncode.h"

namespace {

std::span<const uint8_t> bytesOf(const ns::Ref<ns::Data>& data) {
    // Null and empty data both become an empty span, so the digests still give a result for them.
    if (!data || data->length() == 0) return {};
    return {data->bytes(), data->length()};
}

}  // namespace

std::string MD5EncodedString(const ns::Ref<ns::Data>& data) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : sec::md5(bytesOf(data))) {
        // The high four bits come first, so the byte 0x3F is written as "3F".
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

ns::Ref<ns::Data> HMACSHA1EncodedDataWithKey(const ns::Ref<ns::Data>& data, const std::string& key) {
    const auto mac = sec::hmacSha1(sec::bytesOf(key), bytesOf(data));
    return ns::Data::withBytes(mac.data(), mac.size());
}

std::optional<std::string> base64EncodedString(const ns::Ref<ns::Data>& data) {
    return ZGBase64_ZEP::stringByEncodingData(data);
}
