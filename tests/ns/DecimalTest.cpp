/*
 * Checks a decimal value held as an integer mantissa, a power of ten and a sign. The tests build
 * values from those three parts or from text, then read them back as plain text, as machine
 * numbers, or through compare, isEqual and hash. Text that can't be represented gives the
 * not-a-number value instead of a null result, so methods can still be called on it. The tests
 * share no state, so their order doesn't matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ns/Foundation.h"

using namespace ns;

namespace {
std::string text(const Ref<Decimal>& d) { return d->description(); }
}  // namespace

TEST(Decimal, MantissaAndExponentAreKeptAsGiven) {
    // The parts are not reduced on creation: 150 with exponent -2 stays that way instead of
    // becoming 15 and -1. The trailing zero goes only when the text is made.
    auto d = Decimal::decimalNumberWithMantissa(150, -2, false);
    EXPECT_EQ(d->mantissa(), 150u);
    EXPECT_EQ(d->exponent(), -2);
    EXPECT_FALSE(d->isNegative());
    EXPECT_EQ(d->objCType(), 'd');
    EXPECT_EQ(text(d), "1.5");
    EXPECT_EQ(d->stringValue(), "1.5");
}

TEST(Decimal, TextHasNoExponentAndNoTrailingZeros) {
    struct Case {
        unsigned long long m;
        int e;
        bool neg;
        const char* text;
    } cases[] = {
        {1, 2, false, "100"}, {5, -1, true, "-0.5"},  {12345, -7, false, "0.0012345"},
        {0, 5, true, "0"},    {1000, -3, false, "1"}, {18446744073709551615ull, 0, false, "18446744073709551615"},
    };
    // 12345 with exponent -7 needs seven decimals but has five digits, so two zeros follow the
    // point. The zero row drops both its exponent and its minus sign.
    for (auto& c : cases) {
        if (!c.text) continue;
        EXPECT_EQ(text(Decimal::decimalNumberWithMantissa(c.m, c.e, c.neg)), c.text) << c.m << "e" << c.e;
    }
    // Both ends of the exponent range print in full, without scientific notation: here the 7 sits
    // in decimal place 128, after 127 zeros.
    EXPECT_EQ(text(Decimal::decimalNumberWithMantissa(7, -128, false)), "0." + std::string(127, '0') + "7");
    EXPECT_EQ(text(Decimal::decimalNumberWithMantissa(1, 127, false)), "1" + std::string(127, '0'));
}

TEST(Decimal, ReadsTextExactly) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"1.50", "1.5"},
        {"-0.5", "-0.5"},
        {"1E2", "100"},
        {"  12abc", "12"},
        {"+3", "3"},
        {"1234567890123456789012", "1234567890123456789012"},
        {"-9223372036854775809", "-9223372036854775809"},
        {"0.000000000000000000001", "0.000000000000000000001"},
        {"1.5e-3", "0.0015"},
        {"7.", "7"},
        {".25", "0.25"},
        {"2e", "2"},  // an exponent without digits is not part of the number
    };
    // Reading skips leading blanks and stops at the first character that can't continue the
    // number. The 22-digit row and -9223372036854775809, one below the signed 64-bit minimum,
    // would lose digits if parsing went through a 64-bit integer.
    for (auto& c : cases) EXPECT_EQ(text(Decimal::decimalNumberWithString(c.in)), c.out) << c.in;
}

TEST(Decimal, GarbageAndOutOfRangeAreNotANumber) {
    // 1e165 is just out of reach: with the exponent held at 127 the mantissa would have to be
    // 10^38, which has 39 digits. 1e-129 fails at the other end, as a mantissa of 1 has no zeros
    // to give up.
    for (const char* in : {"", "abc", "-", ".", "e5", "1e165", "1e-129", "1e70000", "-1e-70000"}) {
        auto d = Decimal::decimalNumberWithString(in);
        EXPECT_TRUE(d->isNaN()) << in;
        EXPECT_EQ(d, Decimal::notANumber()) << in;
    }
    EXPECT_EQ(text(Decimal::notANumber()), "NaN");
    EXPECT_TRUE(std::isnan(Decimal::notANumber()->doubleValue()));
    // Zeros move between mantissa and exponent before the range is judged.
    EXPECT_FALSE(Decimal::decimalNumberWithString("100e126")->isNaN());
    // The largest power of ten that fits: 37 zeros move into the mantissa, giving 10^37 with
    // exponent 127.
    EXPECT_EQ(text(Decimal::decimalNumberWithString("1e164")), "1" + std::string(164, '0'));
    EXPECT_EQ(text(Decimal::decimalNumberWithString("0e99999")), "0");
    // The exponent -130 is below the range, but the three zeros of 1000 can move over, which
    // leaves 1 with exponent -127.
    EXPECT_FALSE(Decimal::decimalNumberWithMantissa(1000, -130, false)->isNaN());
}

TEST(Decimal, MoreThan38DigitsRoundHalfAwayFromZero) {
    std::string d38(38, '9');
    EXPECT_EQ(text(Decimal::decimalNumberWithString(d38)), d38);
    // Rounding up 39 nines carries through all the digits, so the result is 10^39, one digit
    // longer than the input.
    EXPECT_EQ(text(Decimal::decimalNumberWithString(d38 + "9")), "1" + std::string(39, '0'));
    // The 39th digit is a 5 and is dropped: the 4 before it becomes 5 and a zero holds the place.
    // The minus sign shows that a half moves away from zero, not upwards.
    EXPECT_EQ(text(Decimal::decimalNumberWithString("-1" + std::string(36, '0') + "45")),
              "-1" + std::string(36, '0') + "50");
    EXPECT_EQ(text(Decimal::decimalNumberWithString("1" + std::string(36, '0') + "44")),
              "1" + std::string(36, '0') + "40");
    // Of the 40 decimals the first 38 are kept, so the exponent is -38 and not -40.
    auto d = Decimal::decimalNumberWithString("0." + std::string(40, '3'));
    EXPECT_EQ(d->mantissa(), Decimal::decimalNumberWithString(std::string(38, '3'))->mantissa());
    EXPECT_EQ(d->exponent(), -38);
}

TEST(Decimal, ConvertsToMachineNumbers) {
    EXPECT_DOUBLE_EQ(Decimal::decimalNumberWithString("0.1")->doubleValue(), 0.1);
    EXPECT_EQ(Decimal::decimalNumberWithString("-2.9")->longLongValue(), -2);
    // Values past the 64-bit range stop at the nearest limit instead of wrapping.
    EXPECT_EQ(Decimal::decimalNumberWithString("123456789012345678901")->longLongValue(), INT64_MAX);
    EXPECT_EQ(Decimal::decimalNumberWithString("-123456789012345678901")->longLongValue(), INT64_MIN);
    EXPECT_EQ(Decimal::decimalNumberWithString("18446744073709551615")->unsignedLongLongValue(), UINT64_MAX);
    EXPECT_EQ(Decimal::decimalNumberWithString("-9223372036854775808")->longLongValue(), INT64_MIN);
    EXPECT_TRUE(Decimal::decimalNumberWithString("0.5")->boolValue());
    EXPECT_EQ(Decimal::decimalNumberWithString("1e-100")->longLongValue(), 0);
}

TEST(Decimal, ComparesWithEveryNumberAndHashesAlike) {
    auto d = [](const char* t) { return Decimal::decimalNumberWithString(t); };
    EXPECT_TRUE(isEqual(d("1.50"), d("1.5")));
    // Equal values must hash alike, or a lookup by hash would miss a key stored under another
    // spelling or number type.
    EXPECT_EQ(d("1.50")->hash(), d("1.5")->hash());
    EXPECT_TRUE(isEqual(d("5"), num(5)));
    EXPECT_TRUE(isEqual(num(5), d("5.0")));
    EXPECT_EQ(d("5.0")->hash(), num(5)->hash());
    EXPECT_TRUE(isEqual(d("0.5"), num(0.5)));
    EXPECT_EQ(d("0.5")->hash(), num(0.5)->hash());
    EXPECT_TRUE(isEqual(d("-0"), num(0)));
    EXPECT_EQ(d("9223372036854775807")->hash(), num(9223372036854775807LL)->hash());
    EXPECT_EQ(d("-2.5")->intValue(), -2);
    EXPECT_EQ(d("1e30")->intValue(), INT32_MAX);
    // Exact where doubles are not: these two differ only past the 17th digit.
    EXPECT_FALSE(isEqual(d("1234567890123456789012"), d("1234567890123456789013")));
    EXPECT_EQ(d("1234567890123456789012")->compare(*d("1234567890123456789013")), -1);
    // 2^64 against 2^64 - 1: as doubles both would be 2^64 and compare equal, so the comparison
    // has to stay exact. The next check swaps the sides, since the call then starts from the other
    // number type.
    EXPECT_EQ(d("18446744073709551616")->compare(*num(18446744073709551615ull)), 1);
    EXPECT_EQ(num(18446744073709551615ull)->compare(*d("18446744073709551616")), -1);
    EXPECT_EQ(d("-1")->compare(*num(-2LL)), 1);
    EXPECT_EQ(d("-3")->compare(*d("2")), -1);
    EXPECT_EQ(d("0.001")->compare(*d("0.0001")), 1);
    // Not-a-number has a fixed place in the order, below even -1e100, and equals itself, unlike a
    // NaN double.
    EXPECT_EQ(Decimal::notANumber()->compare(*d("-1e100")), -1);
    EXPECT_TRUE(isEqual(Decimal::notANumber(), Decimal::decimalNumberWithString("x")));
}
