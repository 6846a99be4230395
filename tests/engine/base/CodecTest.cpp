/*
 * Checks the MD5 and Base64 encoders against known answers, and that null input leaves the output
 * buffer as it was. MD5 is also fed in pieces through its Init, Update and Final calls, which must
 * agree with a single Update.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/base/Base64.h"
#include "engine/base/MD5.h"

using namespace zazengine;

TEST(MD5Test, KnownAnswers) {
    struct Case {
        std::string input;
        // Null where just the digest's length is checked. MD5 adds one marker byte and eight
        // length bytes, so 55 bytes fill a 64-byte block exactly and 56 spill into a second.
        const char* digest;
    } cases[] = {
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(55, 'x'), nullptr},  // padding fits in the block
        {std::string(56, 'x'), nullptr},  // padding needs a second block
    };
    for (const Case& c : cases) {
        char out[33];
        MD5::HexDigest(out, reinterpret_cast<const unsigned char*>(c.input.data()), c.input.size());
        ASSERT_EQ(std::strlen(out), 32u);
        if (c.digest) {
            EXPECT_STREQ(out, c.digest) << c.input;
        }
    }
    // Streaming in odd pieces gives the one-shot answer.
    std::string text(1000, 'k');
    MD5_CTX ctx;
    MD5::MD5Init(&ctx);
    // 37 does not divide 64, so pieces straddle block borders. 1000 is 27 times 37 plus 1, so the
    // last piece is a single byte and min keeps it inside the text.
    for (size_t i = 0; i < text.size(); i += 37)
        MD5::MD5Update(&ctx, reinterpret_cast<const unsigned char*>(text.data()) + i,
                       std::min<size_t>(37, text.size() - i));
    unsigned char streamed[16], once[16];
    MD5::MD5Final(streamed, &ctx);
    // Final ends the computation, so the context is initialised again before it is reused.
    MD5::MD5Init(&ctx);
    MD5::MD5Update(&ctx, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    MD5::MD5Final(once, &ctx);
    EXPECT_EQ(std::memcmp(streamed, once, 16), 0);
}

TEST(MD5Test, NothingForMissingInput) {
    char out[33] = "untouched";
    // A length of 0 counts as missing input: nothing is written, not even the digest of an empty
    // message.
    MD5::HexDigest(out, reinterpret_cast<const unsigned char*>("abc"), 0);
    EXPECT_STREQ(out, "untouched");
    MD5::HexDigest(out, nullptr, 3);
    EXPECT_STREQ(out, "untouched");
}

TEST(Base64Test, KnownAnswers) {
    // The input is a C string, so "ab\0cd" encodes as "ab". The 0xFF and 0xFE bytes would go wrong
    // if plain char were sign-extended in the shifts.
    struct Case {
        const char* input;
        const char* encoded;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {"\xff\xfe", "//4="},
                 {"ab\0cd", "YWI="}};
    for (const Case& c : cases) {
        char out[32];
        // The filler makes a missing terminator show up as extra Z characters in the comparison.
        std::memset(out, 'Z', sizeof out);
        Base64Encode(out, c.input);
        EXPECT_STREQ(out, c.encoded);
    }
    char out[4] = "xyz";
    Base64Encode(out, nullptr);
    EXPECT_STREQ(out, "xyz");
}
