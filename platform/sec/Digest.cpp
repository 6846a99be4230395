#include "platform/sec/Digest.h"

#include <openssl/evp.h>

#include "platform/ns/Exception.h"

namespace sec {

namespace {

Bytes digest(const EVP_MD* md, std::span<const uint8_t> data) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    // Fails only when libcrypto itself is broken (no memory, algorithm missing): not a value callers can act on.
    if (!EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr))
        throw ns::Exception(ns::kInternalInconsistencyException, "libcrypto digest failed");
    out.resize(len);
    return out;
}

}  // namespace

Bytes md5(std::span<const uint8_t> data) { return digest(EVP_md5(), data); }
Bytes sha1(std::span<const uint8_t> data) { return digest(EVP_sha1(), data); }
Bytes sha256(std::span<const uint8_t> data) { return digest(EVP_sha256(), data); }

std::string toHex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        s.push_back(kDigits[b >> 4]);
        s.push_back(kDigits[b & 15]);
    }
    return s;
}

}  // namespace sec
