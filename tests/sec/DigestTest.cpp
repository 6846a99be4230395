/*
 * Checks MD5, SHA-1, SHA-256 and HMAC-SHA1 against published values, comparing them as lower-case
 * hex made by toHex. The known-answer tests walk tables of cases, with a trace that names the
 * failing row. Separate tests pin the raw digest sizes, the handling of zero bytes and the hex
 * format that the tables rely on.
 */
#include <gtest/gtest.h>

#include "platform/sec/Digest.h"
#include "platform/sec/Hmac.h"

using namespace sec;

namespace {

// A null digest pointer means that this algorithm is skipped for the row. The input is a
// std::string so that a row can be built at run time, such as the million-letter one.
struct DigestCase {
    std::string input;
    const char* md5;
    const char* sha1;
    const char* sha256;
};

}  // namespace

// RFC 1321 appendix A.5 for MD5; FIPS 180 examples for the SHA family (nullptr: no published value used).
TEST(Digest, KnownAnswers) {
    // The lengths matter as well as the text. The 56-byte message leaves no room in its 64-byte
    // block for the end marker and the 8-byte length, so SHA padding spills into a second block. A
    // million letters fill exactly 15625 blocks, leaving the padding a block of its own.
    const DigestCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"a", "0cc175b9c0f1b6a831c399e269772661", nullptr, nullptr},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", nullptr, nullptr},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b", nullptr, nullptr},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f", nullptr,
         nullptr},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a", nullptr, nullptr},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", nullptr,
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), nullptr, "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // Cut to 40 characters so that a failure in the last row does not print a million letters.
        SCOPED_TRACE(c.input.substr(0, 40));
        // The test for null must come first, since comparing a std::string with a null char
        // pointer is undefined.
        if (c.md5) {
            EXPECT_EQ(toHex(md5(c.input)), c.md5);
        }
        if (c.sha1) {
            EXPECT_EQ(toHex(sha1(c.input)), c.sha1);
        }
        if (c.sha256) {
            EXPECT_EQ(toHex(sha256(c.input)), c.sha256);
        }
    }
}

TEST(Digest, RawBytesHaveTheDigestSizeAndHashEveryByte) {
    EXPECT_EQ(md5("").size(), 16u);
    EXPECT_EQ(sha1("").size(), 20u);
    EXPECT_EQ(sha256("").size(), 32u);
    // A zero byte inside the input is data, not an end.
    const std::string withZero("a\0b", 3);
    // The explicit length 3 keeps what follows the zero. Built from the bare literal, the string
    // would be just "a" and the two digests would be equal.
    EXPECT_NE(md5(withZero), md5("a"));
    // Byte vectors and text go through different argument types but must hash alike.
    const Bytes raw{'a', 'b', 'c'};
    EXPECT_EQ(md5(raw), md5("abc"));
}

TEST(Digest, HexIsLowerCaseTwoDigitsPerByte) {
    // 0x00 and 0x0f show that leading zeros are kept; 0xa0 and 0xff show lower-case letters and
    // bytes above 0x7f.
    const Bytes b{0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(toHex(b), "000fa0ff");
    EXPECT_EQ(toHex(Bytes{}), "");
}

// RFC 2202 section 3.
TEST(Hmac, Sha1KnownAnswers) {
    struct Case {
        std::string key, data;
        const char* mac;
    };
    // Holds the bytes 0x01 to 0x19 in order, as the RFC's fourth case requires.
    std::string key25;
    for (int i = 1; i <= 25; ++i) key25.push_back(static_cast<char>(i));
    // Keys shorter than the 64-byte block are filled up with zeros, while the 80-byte keys are
    // hashed to 20 bytes first. The last row also has 73 bytes of data, more than one block.
    const Case cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key25, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(toHex(hmacSha1(c.key, c.data)), c.mac);
    }
}

TEST(Hmac, EmptyKeyAndEmptyData) {
    // HMAC with an empty key pads it to a block of zeros; value from the RFC 2104 construction.
    EXPECT_EQ(toHex(hmacSha1("", "")), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}
