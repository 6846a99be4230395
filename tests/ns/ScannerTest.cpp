/*
 * Checks a text scanner by running it over short strings and comparing its result, the value it
 * stores and the location where it stops. A scan passes over skippable characters first and then
 * takes what matches; when nothing matches, the output and the location stay as they were. The
 * scanner keeps its location, skip set and case setting between calls, so in the later tests the
 * order of the calls matters. Locations count UTF-16 units, although text goes in and comes out as
 * UTF-8.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "platform/ns/Exception.h"
#include "platform/ns/Scanner.h"

using namespace ns;

namespace {

TEST(Scanner, IntegersSaturateAndConsumeTheWholeRun) {
    struct Case {
        const char* text;
        bool ok;
        int value;
        std::size_t location;
    } cases[] = {
        {"42", true, 42, 2},
        {"  \n\t-17 rest", true, -17, 7},
        {"+8x", true, 8, 2},
        {"2147483647", true, INT_MAX, 10},
        {"2147483648", true, INT_MAX, 10},
        {"99999999999999999999999 9", true, INT_MAX, 23},
        {"-2147483648", true, INT_MIN, 11},
        {"-2147483649", true, INT_MIN, 11},
        {"- 5", false, 0, 0},
        {"+", false, 0, 0},
        {"   x1", false, 0, 0},
        {"", false, 0, 0},
        {"\xef\xbc\x91", false, 0, 0},  // a full-width digit is not a digit here
    };
    // Skipped characters count towards the location: four of them plus "-17" make 7. An
    // overflowing number is still consumed to its last digit, so the 23 nines stop at 23 and leave
    // " 9" as a number of its own.
    for (const auto& c : cases) {
        auto s = Scanner::scannerWithString(c.text);
        // No case expects -1, so this start value shows whether a failed scan wrote to its output.
        int v = -1;
        EXPECT_EQ(s->scanInt(&v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        } else
            EXPECT_EQ(v, -1) << c.text;
        EXPECT_EQ(s->scanLocation(), c.location) << c.text;
    }
    long long ll = 0;
    EXPECT_TRUE(Scanner::scannerWithString("-9223372036854775808")->scanLongLong(&ll));
    EXPECT_EQ(ll, LLONG_MIN);
    // This is ten times LLONG_MAX, so it has to clamp instead of wrapping or failing.
    EXPECT_TRUE(Scanner::scannerWithString("92233720368547758070")->scanLongLong(&ll));
    EXPECT_EQ(ll, LLONG_MAX);
    long l = 0;
    // The value is 2^32, so the test relies on a long wider than 32 bits.
    EXPECT_TRUE(Scanner::scannerWithString("4294967296")->scanInteger(&l));
    EXPECT_EQ(l, 4294967296L);
}

TEST(Scanner, HexWithAndWithoutPrefix) {
    struct Case {
        const char* text;
        bool ok;
        unsigned value;
        std::size_t location;
    } cases[] = {
        {"ff", true, 0xff, 2},
        {"0x1A2b;", true, 0x1a2b, 6},
        {" 0XdeadBEEF", true, 0xdeadbeef, 11},
        {"FFFFFFFF", true, UINT_MAX, 8},
        {"0x123456789abc", true, UINT_MAX, 14},
        {"0xg", true, 0, 1},  // "0" is the number; "x" stays
        {"0x", true, 0, 1},
        {"xff", false, 0, 0},
        {"-1", false, 0, 0},
        {"  ", false, 0, 0},
    };
    // The prefix counts only if a hex digit follows it; otherwise its zero is read alone. Overflow
    // clamps to UINT_MAX, yet all 14 characters of "0x123456789abc" are consumed.
    for (const auto& c : cases) {
        auto s = Scanner::scannerWithString(c.text);
        unsigned v = 7;
        EXPECT_EQ(s->scanHexInt(&v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 7u) << c.text;
        EXPECT_EQ(s->scanLocation(), c.location) << c.text;
    }
}

TEST(Scanner, Doubles) {
    struct Case {
        const char* text;
        bool ok;
        double value;
        std::size_t location;
    } cases[] = {
        {"3.25", true, 3.25, 4},  {"-.5", true, -0.5, 3},  {"+7.", true, 7.0, 3},        {"1e3x", true, 1000.0, 3},
        {"2e", true, 2.0, 1},     {"2E-2", true, 0.02, 4}, {"1e999", true, HUGE_VAL, 5}, {"-1e999", true, -HUGE_VAL, 6},
        {"1e-999", true, 0.0, 6}, {".", false, 0, 0},      {"-e5", false, 0, 0},         {"inf", false, 0, 0},
    };
    // An exponent mark without digits is left unread: "2e" gives 2 and stops at 1. Overflow and
    // underflow still succeed, with a signed infinity or zero.
    for (const auto& c : cases) {
        auto s = Scanner::scannerWithString(c.text);
        double v = 99;
        EXPECT_EQ(s->scanDouble(&v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 99) << c.text;
        EXPECT_EQ(s->scanLocation(), c.location) << c.text;
    }
    float f = 0;
    // 1e300 fits a double but not a float, so the overflow arises only in the narrower type.
    EXPECT_TRUE(Scanner::scannerWithString("1e300")->scanFloat(&f));
    EXPECT_EQ(f, HUGE_VALF);
    EXPECT_TRUE(Scanner::scannerWithString("0.1")->scanFloat(&f));
    EXPECT_EQ(f, 0.1f);
}

TEST(Scanner, StringsSkipBeforeNotAfter) {
    auto s = Scanner::scannerWithString("  key = value\u3000\n");
    std::optional<std::string> key, value;
    ASSERT_TRUE(s->scanUpToString("=", &key));
    EXPECT_EQ(key, "key ");  // the space before '=' is text, not skipped
    EXPECT_TRUE(s->scanString("=", nullptr));
    EXPECT_EQ(s->scanLocation(), 7u);
    EXPECT_FALSE(s->isAtEnd());
    ASSERT_TRUE(s->scanUpToCharactersFromSet(Scanner::isWhitespaceOrNewline, &value));
    EXPECT_EQ(value, "value");
    // Only skippable characters remain (an ideographic space and a newline).
    EXPECT_TRUE(s->isAtEnd());
    // Asking isAtEnd looked past the ideographic space at 13 and the newline at 14 without moving
    // the location.
    EXPECT_EQ(s->scanLocation(), 13u);
    // With no skip set those same two characters count as text again.
    s->setCharactersToBeSkipped(nullptr);
    EXPECT_FALSE(s->isAtEnd());
}

TEST(Scanner, FailuresLeaveTheLocationAlone) {
    auto s = Scanner::scannerWithString("   =abc");
    std::optional<std::string> into;
    EXPECT_FALSE(s->scanUpToString("=", &into));  // nothing before '=' once spaces are skipped
    EXPECT_FALSE(into);
    EXPECT_FALSE(s->scanString("abc", &into));
    EXPECT_FALSE(s->scanInt(nullptr));
    EXPECT_FALSE(s->scanCharactersFromSet(Scanner::charactersInString("xyz"), &into));
    EXPECT_FALSE(s->scanUpToCharactersFromSet(Scanner::charactersInString("="), &into));
    // Still 0 and not 3: the failed scans gave back the three spaces they had passed over.
    EXPECT_EQ(s->scanLocation(), 0u);
    EXPECT_FALSE(into);
    EXPECT_THROW(s->setScanLocation(8), Exception);
    // The text has 7 units, so 7 is the last valid location and means the end; 8 throws.
    s->setScanLocation(7);
    EXPECT_TRUE(s->isAtEnd());
    EXPECT_FALSE(s->scanUpToString("=", &into));
    // No delimiter: the rest of the text is scanned.
    s->setScanLocation(4);
    EXPECT_TRUE(s->scanUpToString(";", &into));
    EXPECT_EQ(into, "abc");
}

TEST(Scanner, CaseAndSkipSettings) {
    auto s = Scanner::scannerWithString("Content-TYPE:text");
    EXPECT_FALSE(s->caseSensitive());
    std::optional<std::string> into;
    ASSERT_TRUE(s->scanString("content-type", &into));
    EXPECT_EQ(into, "Content-TYPE");  // the text as written
    s->setScanLocation(0);
    ASSERT_TRUE(s->scanUpToString(":TEXT", &into));
    EXPECT_EQ(into, "Content-TYPE");
    s->setCaseSensitive(true);
    s->setScanLocation(0);
    EXPECT_FALSE(s->scanString("content", &into));
    EXPECT_TRUE(s->scanString("Content", &into));

    auto csv = Scanner::scannerWithString("1,,2;  3");
    csv->setCharactersToBeSkipped(",;");
    int a = 0, b = 0, c = 0;
    EXPECT_TRUE(csv->scanInt(&a));
    EXPECT_TRUE(csv->scanInt(&b));
    EXPECT_FALSE(csv->scanInt(&c));  // spaces are no longer skipped
    // The failed scan went back to 4, where the ';' stands, so the new set must hold ';' as well
    // as the space to reach the 3.
    csv->setCharactersToBeSkipped([](char32_t ch) { return ch == ' ' || ch == ';'; });
    EXPECT_TRUE(csv->scanInt(&c));
    EXPECT_EQ(a + b * 10 + c * 100, 321);
    EXPECT_TRUE(csv->isAtEnd());
}

TEST(Scanner, LocationsCountUTF16Units) {
    auto s = Scanner::scannerWithString("价格\U0001F600: 12元");
    std::optional<std::string> label;
    ASSERT_TRUE(s->scanUpToString(":", &label));
    EXPECT_EQ(label, "价格\U0001F600");
    EXPECT_EQ(s->scanLocation(), 4u);  // two CJK units and a surrogate pair
    EXPECT_TRUE(s->scanString(":"));
    int n = 0;
    EXPECT_TRUE(s->scanInt(&n));
    EXPECT_EQ(n, 12);
    std::optional<std::string> rest;
    EXPECT_TRUE(s->scanCharactersFromSet(Scanner::charactersInString("元角"), &rest));
    EXPECT_EQ(rest, "元");
    // Four units of label, the colon, the skipped space, two digits and one CJK unit make 9.
    EXPECT_EQ(s->scanLocation(), 9u);
    EXPECT_TRUE(s->isAtEnd());
}

}  // namespace
