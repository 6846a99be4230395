/*
 * Turns byte data into hex text and runs it through AES under a key given as text. Each cipher
 * function has the same path: keyBuffer() makes a key of fixed size, the sec function does the
 * work, and wrap() turns its optional result into a reference or null.
 */
#include "core/DataHelpers.h"

#include <array>
#include <cstring>

#include "platform/sec/Cipher.h"

namespace {

// N is the key size in bytes. A 5-byte text with N = 16 leaves 11 zero bytes at the end.
template <std::size_t N>
std::array<uint8_t, N> keyBuffer(const std::string& key) {
    // Never more than the buffer holds, whatever the key text's length.
    std::array<uint8_t, N> buffer{};
    std::memcpy(buffer.data(), key.data(), std::min(key.size(), N));
    return buffer;
}

std::span<const uint8_t> bytes(const ns::Data& d) { return {d.bytes(), d.length()}; }

ns::Ref<ns::Data> wrap(std::optional<sec::Bytes> b) { return b ? ns::Data::make(std::move(*b)) : nullptr; }

}  // namespace

std::string hexadecimalString(const ns::Data& data) { return sec::toHex(bytes(data)); }

ns::Ref<ns::Data> AES256EncryptWithKey(const ns::Data& data, const std::string& key) {
    return wrap(sec::aes256CbcEncrypt(keyBuffer<32>(key), bytes(data)));
}
ns::Ref<ns::Data> AES256DecryptWithKey(const ns::Data& data, const std::string& key) {
    return wrap(sec::aes256CbcDecrypt(keyBuffer<32>(key), bytes(data)));
}
ns::Ref<ns::Data> AES128EncryptWithKey(const ns::Data& data, const std::string& key) {
    return wrap(sec::aes128EcbEncrypt(keyBuffer<16>(key), bytes(data)));
}
ns::Ref<ns::Data> AES128DecryptWithKey(const ns::Data& data, const std::string& key) {
    return wrap(sec::aes128EcbDecrypt(keyBuffer<16>(key), bytes(data)));
}
