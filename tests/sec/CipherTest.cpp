/*
 * Checks AES-128 in ECB mode and AES-256 in CBC mode with a zero IV against published vectors,
 * then by round trips and damaged input. Each test builds its bytes with small helpers, encrypts,
 * and compares either whole results or 16-byte slices. Padding is part of every ciphertext, so
 * expected sizes run one block past the vectors, and the size is asserted before a vector's
 * ciphertext is sliced. Decryption yields an optional: the plaintext, or nullopt when the length
 * or padding is wrong.
 */
#include <gtest/gtest.h>

#include "platform/sec/Cipher.h"

using namespace sec;

namespace {

// Reads two digits per byte, so "0fa0" gives 0x0f, 0xa0. The bound i + 1 drops an odd last digit
// instead of reading past the end, and std::stoi throws if a pair does not start with a hex digit.
Bytes hex(std::string_view h) {
    Bytes b;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back(static_cast<uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    return b;
}

Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The caller must ensure from + n <= b.size(); nothing is checked here, and going past the end is
// undefined behaviour.
Bytes slice(const Bytes& b, size_t from, size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

// SP 800-38A appendix F: the four plaintext blocks shared by every mode's example.
const Bytes kP =
    hex("6bc1bee22e409f96e93d7e117393172a"
        "ae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52ef"
        "f69f2445df4f9b17ad2b417be66c3710");

}  // namespace

TEST(Cipher, Aes128EcbKnownAnswers) {
    // FIPS-197 appendix C.1.
    const Bytes fipsKey = hex("000102030405060708090a0b0c0d0e0f");
    Bytes c = aes128EcbEncrypt(fipsKey, hex("00112233445566778899aabbccddeeff"));
    ASSERT_EQ(c.size(), 32u);  // one whole block of padding follows a whole block of data
    EXPECT_EQ(slice(c, 0, 16), hex("69c4e0d86a7b0430d8cdb78070b4c55a"));

    // SP 800-38A F.1.1.
    const Bytes key = hex("2b7e151628aed2a6abf7158809cf4f3c");
    c = aes128EcbEncrypt(key, kP);
    // 64 bytes of text plus a full padding block make 80. The assertion is fatal because the
    // slices below read up to byte 80.
    ASSERT_EQ(c.size(), 80u);
    EXPECT_EQ(slice(c, 0, 64), hex("3ad77bb40d7a3660a89ecaf32466ef97"
                                   "f5d3d58503b9699de785895a96fdbaaf"
                                   "43b1cd7f598ece23881b00e3ed030688"
                                   "7b0c785e27e8ad3f8223207104725dd4"));
    // The padding block is the cipher of sixteen 0x10 bytes.
    EXPECT_EQ(slice(c, 64, 16), slice(aes128EcbEncrypt(key, Bytes{}), 0, 16));
    EXPECT_EQ(aes128EcbDecrypt(key, c), kP);
}

TEST(Cipher, Aes256CbcKnownAnswers) {
    // SP 800-38A F.2.5 uses IV 000102..0f; with our zero IV the same chain results when the first
    // plaintext block is xored with that IV beforehand.
    const Bytes key = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    Bytes p = kP;
    // Only the first block changes, since CBC mixes the IV into that block alone. Byte 1, for
    // example, goes from 0xc1 to 0xc0.
    for (uint8_t i = 0; i < 16; ++i) p[i] ^= i;
    const Bytes c = aes256CbcEncrypt(key, p);
    ASSERT_EQ(c.size(), 80u);
    EXPECT_EQ(slice(c, 0, 64), hex("f58c4c04d6e5f1ba779eabfb5f7bfbd6"
                                   "9cfc4e967edb808d679f777bc6702c7d"
                                   "39f23369a9d9bacfa530e26304231461"
                                   "b2eb05e2c39be9fcda6c19078c6a9d1b"));
    // The result is the xored text p, not kP, because decryption uses the zero IV as well.
    EXPECT_EQ(aes256CbcDecrypt(key, c), p);

    // FIPS-197 appendix C.3: with a zero IV the first CBC block is the plain block cipher.
    const Bytes fipsKey = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    EXPECT_EQ(slice(aes256CbcEncrypt(fipsKey, hex("00112233445566778899aabbccddeeff")), 0, 16),
              hex("8ea2b7ca516745bfeafc49904b496089"));
}

TEST(Cipher, PaddingEdgesRoundTrip) {
    const Bytes key = hex("2b7e151628aed2a6abf7158809cf4f3c");
    // These lengths sit on and beside the block boundaries, where the amount of padding jumps
    // between one byte and a whole block.
    for (size_t n : {0, 1, 15, 16, 17, 31, 32, 33}) {
        SCOPED_TRACE(n);
        Bytes p(n, 0x5a);
        // Padding adds 1 to 16 bytes: 15 becomes 16, 16 becomes 32, and 33 becomes 48.
        const size_t padded = (n / 16 + 1) * 16;
        const Bytes e = aes128EcbEncrypt(key, p);
        EXPECT_EQ(e.size(), padded);
        EXPECT_EQ(aes128EcbDecrypt(key, e), p);
        const Bytes c = aes256CbcEncrypt(key, p);
        EXPECT_EQ(c.size(), padded);
        EXPECT_EQ(aes256CbcDecrypt(key, c), p);
    }
}

TEST(Cipher, KeyIsZeroPaddedOrTruncatedToTheKeySize) {
    const Bytes p = hex("00112233445566778899aabbccddeeff");
    const Bytes shortKey{'k', 'e', 'y'};
    Bytes padded16(16, 0), padded32(32, 0);
    std::copy(shortKey.begin(), shortKey.end(), padded16.begin());
    std::copy(shortKey.begin(), shortKey.end(), padded32.begin());
    EXPECT_EQ(aes128EcbEncrypt(shortKey, p), aes128EcbEncrypt(padded16, p));
    EXPECT_EQ(aes256CbcEncrypt(shortKey, p), aes256CbcEncrypt(padded32, p));
    EXPECT_EQ(aes128EcbEncrypt(Bytes{}, p), aes128EcbEncrypt(Bytes(16, 0), p));

    // Forty bytes exceed both key sizes. The values wrap past 255 from i = 37 (259 becomes 3) but
    // stay distinct, so taking the wrong part of the key would change the result.
    Bytes longKey(40);
    for (size_t i = 0; i < longKey.size(); ++i) longKey[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(aes128EcbEncrypt(longKey, p), aes128EcbEncrypt(slice(longKey, 0, 16), p));
    EXPECT_EQ(aes256CbcEncrypt(longKey, p), aes256CbcEncrypt(slice(longKey, 0, 32), p));
    // Decryption has to cut the key in the same way, or text written under the short form could
    // not be read with the long one.
    EXPECT_EQ(aes128EcbDecrypt(longKey, aes128EcbEncrypt(slice(longKey, 0, 16), p)), p);
}

TEST(Cipher, BadCiphertextIsAnErrorNotGarbage) {
    const Bytes key = hex("2b7e151628aed2a6abf7158809cf4f3c");
    // 68 bytes, so the last block holds four bytes of text and twelve padding bytes of 0x0c, and
    // both ciphertexts are 80 bytes long.
    const Bytes p = cat(kP, Bytes{'t', 'a', 'i', 'l'});
    const Bytes ecb = aes128EcbEncrypt(key, p);
    const Bytes cbc = aes256CbcEncrypt(key, p);

    // Even empty text encrypts to one block, so an empty ciphertext is an error and not an empty
    // plaintext.
    EXPECT_EQ(aes128EcbDecrypt(key, Bytes{}), std::nullopt);
    EXPECT_EQ(aes256CbcDecrypt(key, Bytes{}), std::nullopt);
    EXPECT_EQ(aes128EcbDecrypt(key, slice(ecb, 0, ecb.size() - 1)), std::nullopt);  // not whole blocks
    EXPECT_EQ(aes256CbcDecrypt(key, slice(cbc, 0, 17)), std::nullopt);

    Bytes corrupt = ecb;
    // In ECB one flipped bit scrambles the whole decrypted block, here the one holding the
    // padding.
    corrupt.back() ^= 0x01;
    EXPECT_EQ(aes128EcbDecrypt(key, corrupt), std::nullopt);
    corrupt = cbc;
    // Index 63 is the last byte of the fourth block. CBC xors it into the final padding byte,
    // turning 0x0c into 0x8c, which is no possible padding length.
    corrupt[corrupt.size() - 17] ^= 0x80;  // the previous block steers the last block's padding in CBC
    EXPECT_EQ(aes256CbcDecrypt(key, corrupt), std::nullopt);

    // A wrong key shows up through malformed padding. Another key or text could by chance decrypt
    // to valid padding, so recheck these expectations when changing either. For CBC this 16-byte
    // key is first zero-padded to 32.
    const Bytes wrongKey = hex("000102030405060708090a0b0c0d0e0f");
    EXPECT_EQ(aes128EcbDecrypt(wrongKey, ecb), std::nullopt);
    EXPECT_EQ(aes256CbcDecrypt(wrongKey, cbc), std::nullopt);
}
