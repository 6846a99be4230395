/*
 * Computes a one-shot HMAC through libcrypto's EVP_MAC interface, where a fetched algorithm makes
 * a context that is then initialised, fed and finalised.
 */
#include "platform/sec/Hmac.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>

#include "platform/ns/Exception.h"

namespace sec {

Bytes hmacSha1(std::span<const uint8_t> key, std::span<const uint8_t> data) {
    std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr), EVP_MAC_free);
    if (!mac) throw ns::Exception(ns::kInternalInconsistencyException, "libcrypto has no HMAC");
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(mac.get()), EVP_MAC_CTX_free);
    // libcrypto takes this parameter as a non-const char pointer, so the name sits in a writable
    // local array that must outlive params; length 0 makes it measure the string itself.
    char digestName[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                           OSSL_PARAM_construct_end()};
    // An empty key is legal for HMAC; hand libcrypto a valid pointer for it all the same.
    static const uint8_t kNoKey = 0;
    const uint8_t* keyBytes = key.empty() ? &kNoKey : key.data();
    Bytes out(EVP_MAX_MD_SIZE);
    size_t len = 0;
    // The chain stops at the first failure, so a null context is never used.
    if (!ctx || !EVP_MAC_init(ctx.get(), keyBytes, key.size(), params) ||
        !EVP_MAC_update(ctx.get(), data.data(), data.size()) || !EVP_MAC_final(ctx.get(), out.data(), &len, out.size()))
        throw ns::Exception(ns::kInternalInconsistencyException, "libcrypto HMAC failed");
    out.resize(len);
    return out;
}

}  // namespace sec
