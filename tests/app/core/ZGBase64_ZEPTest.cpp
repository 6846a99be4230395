#include "app/core/ZGBase64_ZEP.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

ns::Ref<ns::Data> data(const std::string& s) { return ns::Data::withString(s); }
std::string text(const ns::Ref<ns::Data>& d) {
    return d ? std::string(reinterpret_cast<const char*>(d->bytes()), d->length()) : "<nil>";
}

TEST(ZGBase64_ZEP, EncodesTheRfcVectors) {
    struct Case {
        const char* in;
        const char* padded;
    };
    const Case cases[] = {{"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ZGBase64_ZEP::stringByEncodingData(data(c.in)), c.padded);
        std::string unpadded(c.padded);
        unpadded.erase(unpadded.find_last_not_of('=') + 1);
        EXPECT_EQ(ZGBase64_ZEP::stringByWebSafeEncodingData(data(c.in), false), unpadded);
        EXPECT_EQ(ZGBase64_ZEP::stringByWebSafeEncodingData(data(c.in), true), c.padded);
        EXPECT_EQ(text(ZGBase64_ZEP::decodeString(std::string(c.padded))), c.in);
        EXPECT_EQ(text(ZGBase64_ZEP::webSafeDecodeString(unpadded)), c.in);
    }
}

TEST(ZGBase64_ZEP, EmptyInputIsNil) {
    EXPECT_FALSE(ZGBase64_ZEP::encodeData(data("")));
    EXPECT_FALSE(ZGBase64_ZEP::stringByEncodingData(data("")));
    EXPECT_FALSE(ZGBase64_ZEP::decodeString(std::string("")));
    EXPECT_FALSE(ZGBase64_ZEP::decodeString(std::nullopt));
}

TEST(ZGBase64_ZEP, AlphabetsDiffer) {
    const unsigned char bytes[] = {0xfb, 0xff};
    EXPECT_EQ(ZGBase64_ZEP::stringByEncodingBytes(bytes, 2), "+/8=");
    EXPECT_EQ(ZGBase64_ZEP::stringByWebSafeEncodingBytes(bytes, 2, false), "-_8");
}

TEST(ZGBase64_ZEP, Decoding) {
    struct Case {
        const char* in;
        bool webSafe;
        const char* out;
    };  // out nullptr: nil
    const Case cases[] = {
        {"Zm9v\nYm Fy", false, "foobar"},  // white space inside is skipped
        {"Zm9vYg==\n ", false, "foob"},    // white space after the padding
        {"Zm9vYg= =", false, "foob"},      // white space between the two "="
        {"Zm9vYg", false, nullptr},        // padding required by the standard decoder
        {"Zm9vYg", true, "foob"},          // optional for the web-safe one
        {"Zm9vY", true, nullptr},          // one character alone in the last quantum
        {"Zm9vYg=", false, nullptr},       // a second "=" is needed
        {"Zm9vYg=x", false, nullptr},      // and nothing else may stand there
        {"Zm9v=", false, nullptr},         // "=" first in a quantum
        {"Zm9vY===", false, nullptr},      // "=" second in a quantum
        {"Zm9vYmE=x", false, nullptr},     // only white space after the padding
        {"Zm-v", false, nullptr},          // web-safe character in standard text
        {"Zm+v", true, nullptr},           // standard character in web-safe text
        {"Zh==", false, nullptr},          // spare bits set
        {"Zm9=", false, nullptr},          // spare bits set
        {"Zg==", false, "f"},
        {"====", false, nullptr},
        {"Zm9v\x80", false, nullptr},  // not ASCII
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto d = c.webSafe ? ZGBase64_ZEP::webSafeDecodeString(std::string(c.in))
                           : ZGBase64_ZEP::decodeString(std::string(c.in));
        if (c.out) {
            EXPECT_EQ(text(d), c.out);
        } else {
            EXPECT_FALSE(d) << text(d);
        }
    }
}

TEST(ZGBase64_ZEP, AZeroByteEndsTheSource) {
    const char src[] = "Zm9v\0garbage!";
    EXPECT_EQ(text(ZGBase64_ZEP::decodeBytes(src, sizeof src - 1)), "foo");
}

TEST(ZGBase64_ZEP, DecoderSkipsItsWhiteSpaceBytesAndStopsAtAZeroByte) {
    // Data, not text: the bytes 160 and 255 are white space to the decoder.
    struct Case {
        std::string in;
        const char* out;
    };  // out nullptr: nil
    const Case cases[] = {
        {"\tZm\x0B"
         "9v\x0C"
         "Ym\rFy \xA0\xFF",
         "foobar"},
        {"Zm9vYg=\xA0=\xFF", "foob"},                 // between and after the two "="
        {std::string("Zm9vYg=\0=", 9), nullptr},      // a zero byte where the second "=" belongs
        {std::string("Zm9vYg==\0junk", 13), "foob"},  // a zero byte after the padding ends the source
        {"Zm9v\x7F", nullptr},                        // DEL is not white space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto d = ZGBase64_ZEP::decodeData(data(c.in));
        if (c.out) {
            EXPECT_EQ(text(d), c.out);
        } else {
            EXPECT_FALSE(d) << text(d);
        }
    }
}

TEST(ZGBase64_ZEP, CoresNeverWritePastTheirCapacity) {
    const uint8_t src[] = "foobar";
    std::vector<uint8_t> out(12, 0xEE);
    EXPECT_EQ(ZGBase64_ZEP::baseEncode(src, 6, out.data(), 7, ZGBase64_ZEP::kStandardAlphabet, true), 0u);
    EXPECT_EQ(out[7], 0xEE);
    EXPECT_EQ(ZGBase64_ZEP::baseEncode(src, 6, out.data(), 8, ZGBase64_ZEP::kStandardAlphabet, true), 8u);

    const uint8_t enc[] = "Zm9vYmFy";
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(ZGBase64_ZEP::baseDecode(enc, 8, out.data(), 4, ZGBase64_ZEP::standardDecodingTable(), true), 0u);
    EXPECT_EQ(out[4], 0xEE);
    EXPECT_EQ(ZGBase64_ZEP::baseDecode(enc, 8, out.data(), 6, ZGBase64_ZEP::standardDecodingTable(), true), 6u);
}

TEST(ZGBase64_ZEP, RoundTripsEveryByteValue) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    for (std::size_t n : {1u, 2u, 3u, 254u, 256u}) {
        auto d = ns::Data::withBytes(all.data(), n);
        auto std = ZGBase64_ZEP::decodeData(ZGBase64_ZEP::encodeData(d));
        auto web = ZGBase64_ZEP::webSafeDecodeData(ZGBase64_ZEP::webSafeEncodeData(d, false));
        ASSERT_TRUE(std && web);
        EXPECT_TRUE(std->isEqual(*d));
        EXPECT_TRUE(web->isEqual(*d));
    }
}

}  // namespace
