/*
 * Pins the Base64 encoder and decoder by fixed vectors, by capacity and by round trip. The encoder
 * comes in two forms, one returning a string and one writing into the caller's buffer, and the
 * tests use the first to produce the text expected of the second. Decoding runs through a table
 * built beforehand from an alphabet, which has to be the one the text was encoded with. A buffer
 * call reports the bytes it wrote, and 0 when the result does not fit or is refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ns/Base64.h"

namespace {

TEST(Base64, EncodesWithTheCallersAlphabetAndPadding) {
    struct Case {
        std::string in;
        const char* alphabet;
        bool padded;
        std::string out;
    };
    // The 24 bits 11111011 11101111 11111111 regroup by six as 62, 62, 63, 63, so the text is
    // "++//" in the plain alphabet and "--__" in the web-safe one.
    const std::string plusSlash = "\xfb\xef\xff";  // every character from the alphabet's last two
    // The input of two zero bytes is built with an explicit length, since a bare literal would end
    // at its first zero and test the empty input again.
    const Case cases[] = {
        {"", ns::kBase64Alphabet, true, ""},
        {"f", ns::kBase64Alphabet, true, "Zg=="},
        {"fo", ns::kBase64Alphabet, true, "Zm8="},
        {"foo", ns::kBase64Alphabet, true, "Zm9v"},
        {"foob", ns::kBase64Alphabet, false, "Zm9vYg"},
        {"fooba", ns::kBase64Alphabet, false, "Zm9vYmE"},
        {"foobar", ns::kBase64Alphabet, false, "Zm9vYmFy"},
        {plusSlash, ns::kBase64Alphabet, true, "++//"},
        {plusSlash, ns::kBase64WebSafeAlphabet, true, "--__"},
        {"\xff", ns::kBase64WebSafeAlphabet, true, "_w=="},
        {"\xff", ns::kBase64WebSafeAlphabet, false, "_w"},
        {std::string("\0\0", 2), ns::kBase64Alphabet, true, "AAA="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(ns::base64Encode(c.in.data(), c.in.size(), c.alphabet, c.padded), c.out);
        // The predicted length must match the real text in both forms: 4 bytes give 6 characters
        // unpadded, where padding would round them up to 8.
        EXPECT_EQ(ns::base64EncodedLength(c.in.size(), c.padded), c.out.size());
    }
}

// Every capacity from none to one past the need: the cores write all or nothing, and nothing past it.
TEST(Base64, CoresWriteWithinTheirCapacity) {
    const uint8_t src[] = {'f', 'o', 'o', 'b', 'a'};
    const auto table = ns::base64DecodingTable(ns::kBase64Alphabet);
    for (bool padded : {true, false}) {
        const std::string text = ns::base64Encode(src, sizeof src, ns::kBase64Alphabet, padded);
        for (std::size_t cap = 0; cap <= text.size() + 1; ++cap) {
            SCOPED_TRACE(testing::Message() << "padded " << padded << ", capacity " << cap);
            // The four extra bytes keep out[cap] a valid element even at capacity 0, and the 0xEE
            // fill shows whether the core wrote past its limit.
            std::vector<uint8_t> out(cap + 4, 0xEE);
            std::size_t n = ns::base64Encode(src, sizeof src, out.data(), cap, ns::kBase64Alphabet, padded);
            // Five bytes need 8 characters padded and 7 without, so capacity 7 yields 0 in the
            // first round and the whole text in the second.
            EXPECT_EQ(n, cap >= text.size() ? text.size() : 0u);
            EXPECT_EQ(out[cap], 0xEE);
            if (n) {
                EXPECT_EQ(std::string(out.begin(), out.begin() + n), text);
            }
        }
    }
    const std::string text = "Zm9vYmE=";
    const auto* enc = reinterpret_cast<const uint8_t*>(text.data());
    for (std::size_t cap = 0; cap <= sizeof src + 1; ++cap) {
        SCOPED_TRACE(testing::Message() << "decoding, capacity " << cap);
        std::vector<uint8_t> out(cap + 4, 0xEE);
        std::size_t n = ns::base64Decode(enc, text.size(), out.data(), cap, table.data(), true);
        EXPECT_EQ(n, cap >= sizeof src ? sizeof src : 0u);
        EXPECT_EQ(out[cap], 0xEE);
    }
}

// "TWF" is "Ma" with spare bits set: refused while the buffer has room; a buffer that the bytes fill
// exactly takes it unless the caller asks for the check at any count.
TEST(Base64, ChecksSpareBitsBelowCapacityOrAlways) {
    const auto table = ns::base64DecodingTable(ns::kBase64Alphabet);
    // T, W, F are 19, 22, 5, or 010011 010110 000101: the first 16 bits are "Ma" and the last two,
    // 01, are spare. With those at zero the text would read "TWE=".
    const auto* text = reinterpret_cast<const uint8_t*>("TWF=");
    struct Case {
        std::size_t capacity;
        bool always;
        std::size_t written;
    };
    for (Case c : {Case{3, false, 0}, Case{2, false, 2}, Case{3, true, 0}, Case{2, true, 0}}) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", always " << c.always);
        uint8_t out[3] = {};
        EXPECT_EQ(ns::base64Decode(text, 4, out, c.capacity, table.data(), true, c.always), c.written);
    }
}

// Wrapped text (line breaks every 76 characters, as mail and property lists write it) decodes whole.
TEST(Base64, DecodesWrappedTextOfEveryByteValue) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    for (const char* alphabet : {ns::kBase64Alphabet, ns::kBase64WebSafeAlphabet}) {
        SCOPED_TRACE(alphabet);
        std::string text = ns::base64Encode(all.data(), all.size(), alphabet, true);
        // Each step is 76 characters plus the two just inserted. The 256 bytes encode to 344
        // characters, so breaks go in at 76, 154, 232 and 310.
        for (std::size_t at = 76; at < text.size(); at += 78) text.insert(at, "\r\n");
        const auto table = ns::base64DecodingTable(alphabet);
        // Sized for the bytes alone, so the line breaks in the text must not count against the
        // capacity.
        std::vector<uint8_t> out(all.size());
        ASSERT_EQ(ns::base64Decode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out.data(), out.size(),
                                   table.data(), true),
                  all.size());
        EXPECT_EQ(out, all);
    }
}

}  // namespace
