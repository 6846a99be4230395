#include <gtest/gtest.h>

#include <random>

#include "platform/ns/StringUtils.h"
#include "platform/ns/Unicode.h"

using namespace ns;

namespace {

// Counts as decodeUTF8 reads the text; well-formed when no byte had to be replaced.
std::size_t referenceLength(std::string_view s, bool& wellFormed) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    std::size_t n = 0;
    wellFormed = true;
    while (p < end) {
        const unsigned char* start = p;
        char32_t c = decodeUTF8(p, end);
        if (c == 0xFFFD && p - start == 1) wellFormed = false;
        n += c >= 0x10000 ? 2 : 1;
    }
    return n;
}

}  // namespace

// The fast length (16 bytes at a time) must agree with a character-by-character decode on every mix of
// good and broken sequences, wherever they fall against the 16-byte blocks.
TEST(Unicode, FastLengthAgreesWithDecoding) {
    const std::vector<std::string> good = {"a",
                                           "0123456789abcdef",
                                           "\xC3\xA9",
                                           "中",
                                           "\xF0\x9F\x98\x80",
                                           "\xF4\x8F\xBF\xBF",
                                           "\xED\xA0\xBD" /* surrogate form */,
                                           "\xEF\xBF\xBD"};
    const std::vector<std::string> broken = {"\x80",
                                             "\xBF",
                                             "\xC0\x80",
                                             "\xC1\xBF",
                                             "\xC3",
                                             "\xE4\xB8",
                                             "\xE0\x80\x80",
                                             "\xE0\x9F\xBF",
                                             "\xF0\x8F\xBF\xBF",
                                             "\xF4\x90\x80\x80",
                                             "\xF5\x80\x80\x80",
                                             "\xFF",
                                             "\xF0\x9F\x98",
                                             "\xC3\xA9\xA9"};
    std::mt19937 rng(20261212);
    for (int round = 0; round < 4000; ++round) {
        std::string s;
        const int pieces = static_cast<int>(rng() % 60);
        const bool spoil = round % 2;
        for (int k = 0; k < pieces; ++k) s += good[rng() % good.size()];
        if (spoil) s.insert(rng() % (s.size() + 1), broken[rng() % broken.size()]);
        bool wellFormed = false;
        const std::size_t expected = referenceLength(s, wellFormed);
        std::size_t fast = 12345;
        EXPECT_EQ(utf16LengthIfWellFormed(s, fast), wellFormed) << round;
        if (wellFormed) {
            EXPECT_EQ(fast, expected) << round;
        } else {
            EXPECT_EQ(fast, 12345u) << round;
        }
        ASSERT_EQ(utf16Length(s), expected) << round;
        // Indexing walks the same units: every unit index of the text is reachable, one past is not.
        if (round % 10 == 0) {
            EXPECT_EQ(substringFromIndex(s, expected), "");
            EXPECT_THROW(substringFromIndex(s, expected + 1), std::exception);
            EXPECT_EQ(toUTF16(substringToIndex(s, expected / 2)) + toUTF16(substringFromIndex(s, expected / 2)),
                      toUTF16(s))
                << round;
        }
    }
}

// Strict validity and lenient decoding read sequences alike; they differ only on surrogate forms, which
// decoding keeps and validity refuses.
TEST(Unicode, ValidityAndDecodingReadTheSameSequences) {
    struct Case {
        const char* text;
        bool valid;
        std::u32string decoded;
    };
    const Case cases[] = {
        {"", true, U""},
        {"a\xC3\xA9", true, U"a\u00E9"},
        {"\xE4\xB8\xAD", true, U"\u4E2D"},
        {"\xF0\x9F\x98\x80", true, U"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", true, U"\U0010FFFF"},
        {"\xED\xA0\xBD", false, U"\xD83D"},                        // surrogate form
        {"\xC0\x80", false, U"\uFFFD\uFFFD"},                      // overlong
        {"\xE0\x9F\xBF", false, U"\uFFFD\uFFFD\uFFFD"},            // overlong
        {"\xF4\x90\x80\x80", false, U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xE4\xB8", false, U"\uFFFD\uFFFD"},                      // cut by the end
        {"\xC3"
         "a",
         false, U"\uFFFDa"},  // broken by a lead
        {"\xFF"
         "b",
         false, U"\uFFFDb"},  // no lead at all
    };
    for (const Case& c : cases) {
        const std::string_view text(c.text);
        EXPECT_EQ(utf8IsValid(text), c.valid) << text;
        std::u32string decoded;
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size();
        while (p < end) decoded += decodeUTF8(p, end);
        EXPECT_EQ(decoded, c.decoded) << text;
    }
}
