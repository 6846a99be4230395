/*
 * Encrypts and decrypts whole buffers with AES through libcrypto. The public functions choose only
 * the cipher and direction; run() fits the key, feeds the input and lets libcrypto add or strip
 * the PKCS#7 padding. Failures inside libcrypto throw, while ciphertext of a wrong length or with
 * bad padding yields nullopt.
 */
#include "platform/sec/Cipher.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>

#include "platform/ns/Exception.h"

namespace sec {

namespace {

constexpr size_t kBlock = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Zero-padded or truncated to exactly the key size.
std::array<uint8_t, 32> fitKey(std::span<const uint8_t> key, size_t keySize) {
    std::array<uint8_t, 32> k{};
    // For a 16-byte key size, a 5-byte key is followed by 11 zeros and a 20-byte key loses its
    // last 4 bytes.
    std::copy_n(key.begin(), std::min(key.size(), keySize), k.begin());
    return k;
}

std::optional<Bytes> run(const EVP_CIPHER* cipher, bool encrypt, std::span<const uint8_t> key,
                         std::span<const uint8_t> in) {
    // Padded ciphertext is at least one block long and a multiple of 16 bytes.
    if (!encrypt && (in.empty() || in.size() % kBlock != 0)) return std::nullopt;
    auto k = fitKey(key, static_cast<size_t>(EVP_CIPHER_get_key_length(cipher)));
    static const std::array<uint8_t, kBlock> kZeroIV{};
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || !EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k.data(), kZeroIV.data(), encrypt ? 1 : 0))
        throw ns::Exception(ns::kInternalInconsistencyException, "libcrypto cipher set-up failed");
    // Padding adds 1 to 16 bytes, so one spare block suffices: 20 bytes encrypt to 32, and 16 also
    // to 32.
    Bytes out(in.size() + kBlock);
    size_t done = 0;
    // libcrypto counts in int: feed very large inputs in slices.
    constexpr size_t kSlice = size_t{1} << 30;
    // Empty plaintext skips this loop, and the final call then writes one block of padding.
    for (size_t at = 0; at < in.size(); at += kSlice) {
        int n = 0;
        size_t len = std::min(kSlice, in.size() - at);
        if (!EVP_CipherUpdate(ctx.get(), out.data() + done, &n, in.data() + at, static_cast<int>(len)))
            throw ns::Exception(ns::kInternalInconsistencyException, "libcrypto cipher failed");
        done += static_cast<size_t>(n);
    }
    int tail = 0;
    if (!EVP_CipherFinal_ex(ctx.get(), out.data() + done, &tail)) {
        // Only decryption can fail here: the last block's padding is not PKCS#7.
        if (!encrypt) return std::nullopt;
        throw ns::Exception(ns::kInternalInconsistencyException, "libcrypto cipher failed");
    }
    out.resize(done + static_cast<size_t>(tail));
    return out;
}

}  // namespace

Bytes aes128EcbEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> plaintext) {
    // Dereferencing is sound because run() returns nullopt only when decrypting.
    return *run(EVP_aes_128_ecb(), true, key, plaintext);
}

std::optional<Bytes> aes128EcbDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> ciphertext) {
    return run(EVP_aes_128_ecb(), false, key, ciphertext);
}

Bytes aes256CbcEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> plaintext) {
    return *run(EVP_aes_256_cbc(), true, key, plaintext);
}

std::optional<Bytes> aes256CbcDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> ciphertext) {
    return run(EVP_aes_256_cbc(), false, key, ciphertext);
}

}  // namespace sec
