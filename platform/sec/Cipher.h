// AES with PKCS#7 padding in the two forms the app's stored and transmitted secrets use: AES-128 in ECB
// mode and AES-256 in CBC mode with an all-zero IV. Stateless: any thread may call.
//
// Keys are taken as the callers pass them to the platform's one-shot cipher call: a key shorter than the
// algorithm's key size (16 or 32 bytes) is padded with zero bytes, a longer one is cut to the key size.
// Decryption checks the padding, so corrupt ciphertext or a wrong key gives nullopt rather than bytes;
// without a MAC a wrong key still decrypts "successfully" to garbage about once in 256 tries, as
// with any padding check.
#pragma once

#include <optional>

#include "platform/sec/Digest.h"

namespace sec {

Bytes aes128EcbEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> plaintext);
/// nullopt for an empty or ragged ciphertext (not whole 16-byte blocks) and for bad padding.
std::optional<Bytes> aes128EcbDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> ciphertext);

Bytes aes256CbcEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> plaintext);
/// nullopt for an empty or ragged ciphertext (not whole 16-byte blocks) and for bad padding.
std::optional<Bytes> aes256CbcDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> ciphertext);

}  // namespace sec
