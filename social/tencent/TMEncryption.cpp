/*
 * Encrypts text into web-safe Base64 and reverses it, and computes upper-case MD5 digests.
 * Encryption runs the cipher and then the encoding; decryption runs the same steps backwards, with
 * keyBytes giving both directions the same 16 bytes for a key text. A step that fails yields null,
 * which the next step passes on until the caller gets nullopt.
 */
#include "social/tencent/TMEncryption.h"

#include <array>
#include <cctype>
#include <cstring>

#include "platform/ns/Unicode.h"
#include "platform/sec/Cipher.h"
#include "social/tencent/ZGBase64.h"

namespace {
/// The key text copied into a zeroed 33-byte buffer; the cipher takes its first 16 bytes.
std::array<uint8_t, 16> keyBytes(const std::string& key) {
    // The zeroed buffer pads short keys: a 5-byte key is followed by eleven zero bytes. Of a
    // 20-byte key the last four have no effect.
    std::array<uint8_t, 33> buffer{};
    std::memcpy(buffer.data(), key.data(), std::min<std::size_t>(key.size(), 32));
    std::array<uint8_t, 16> k{};
    std::memcpy(k.data(), buffer.data(), 16);
    return k;
}
}  // namespace

ns::Ref<ns::Data> TMEncryption::AES256EncryptWithKey(const std::string& key, const ns::Ref<ns::Data>& data) {
    if (!data) return nullptr;
    auto k = keyBytes(key);
    return ns::Data::make(sec::aes128EcbEncrypt(k, data->vector()));
}

ns::Ref<ns::Data> TMEncryption::AES256DecryptWithKey(const std::string& key, const ns::Ref<ns::Data>& data) {
    // Null is what a failed Base64 decoding hands over, so stringDecryption needs no check of its
    // own between the two steps.
    if (!data) return nullptr;
    auto k = keyBytes(key);
    auto plain = sec::aes128EcbDecrypt(k, data->vector());
    if (!plain) return nullptr;
    return ns::Data::make(std::move(*plain));
}

std::optional<std::string> TMEncryption::stringEncryption(const std::string& text, const std::string& key) {
    auto cipher = AES256EncryptWithKey(key, ns::Data::withString(text));
    return ZGBase64::stringByWebSafeEncodingData(cipher, false);
}

std::optional<std::string> TMEncryption::stringDecryption(const std::string& text, const std::string& key) {
    auto plain = AES256DecryptWithKey(key, ZGBase64::webSafeDecodeString(text));
    // Bytes that are no UTF-8 give no text, as a failed decryption: they are no reply.
    if (!plain || !ns::utf8IsValid(plain->view())) return std::nullopt;
    return plain->toString();
}

std::string TMEncryption::NSData_MD5(const ns::Ref<ns::Data>& data) {
    // Null data is hashed as empty input, so the result is still 32 characters long.
    auto digest = sec::md5(data ? std::span<const uint8_t>(data->vector()) : std::span<const uint8_t>());
    std::string hex = sec::toHex(digest);
    for (auto& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}
