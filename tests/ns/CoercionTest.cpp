/*
 * Checks the functions that turn text, numbers and other objects into ints, reals, booleans and
 * strings. The text tables run their rows through both the plain C string overload and an object
 * built with str, so the two routes must agree. Numbers convert by value, while nil, null,
 * collections and data fall back to zero, false or no string. The last test ties number equality
 * to hashing, which looking up a number in a dictionary depends on.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <unordered_set>

#include "platform/ns/Coercion.h"
#include "platform/ns/Foundation.h"

using namespace ns;

TEST(Coercion, IntegersFromText) {
    struct Row {
        const char* text;
        int i;
        long long ll;
    } rows[] = {
        {"42", 42, 42},
        {"1.9", 1, 1},
        {" -12ab", -12, -12},
        {"\t\n +7", 7, 7},
        {"\u00a0\u3000"
         "5",
         5, 5},
        {"junk", 0, 0},
        {"", 0, 0},
        {"-", 0, 0},
        {"+-3", 0, 0},
        {"- 3", 0, 0},
        {"0x1F", 0, 0},
        {"007", 7, 7},
        {"1e3", 1, 1},
        {"99999999999", INT_MAX, 99999999999LL},
        {"-99999999999", INT_MIN, -99999999999LL},
        {"2147483647", INT_MAX, 2147483647LL},
        {"-2147483648", INT_MIN, -2147483648LL},
        {"2147483648", INT_MAX, 2147483648LL},
        {"9223372036854775807", INT_MAX, LLONG_MAX},
        {"9223372036854775808", INT_MAX, LLONG_MAX},
        {"-9223372036854775808", INT_MIN, LLONG_MIN},
        {"-9223372036854775809", INT_MIN, LLONG_MIN},
        {"123456789012345678901234567890", INT_MAX, LLONG_MAX},
        {"\uff11", 0, 0},  // full-width digits are not digits here
    };
    // The int and the long long clamp separately from the same text: "99999999999" stops at
    // INT_MAX as an int but keeps its value as a long long, while the 30-digit row clamps both.
    for (const auto& r : rows) {
        EXPECT_EQ(intValue(r.text), r.i) << r.text;
        EXPECT_EQ(longLongValue(r.text), r.ll) << r.text;
        // The cast leaves the expected value whole where long has 64 bits; a 32-bit long would
        // narrow rows such as 99999999999.
        EXPECT_EQ(integerValue(r.text), static_cast<long>(r.ll)) << r.text;
        EXPECT_EQ(intValue(str(r.text)), r.i) << r.text;
        EXPECT_EQ(longLongValue(str(r.text)), r.ll) << r.text;
    }
}

TEST(Coercion, RealsFromText) {
    struct Row {
        const char* text;
        double d;
    } rows[] = {
        {"1.2.3", 1.2},     {"1e3x", 1000}, {"  .5", 0.5}, {"abc", 0},    {"-2.5e-2", -0.025}, {"+3.", 3},
        {".", 0},           {"-.", 0},      {"e5", 0},     {"1e", 1},     {"1e+", 1},          {"2E2", 200},
        {"0x10", 0},        {"inf", 0},     {"nan", 0},    {"-0", -0.0},  {"12abc", 12},       {"1,5", 1},
        {"\n 7.25 ", 7.25}, {"", 0},        {"0.1", 0.1},  {"1e-400", 0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(doubleValue(r.text), r.d) << r.text;
        EXPECT_EQ(doubleValue(str(r.text)), r.d) << r.text;
        EXPECT_EQ(floatValue(r.text), static_cast<float>(r.d)) << r.text;
    }
    // Overflow gives infinity here, unlike the integer conversions, which clamp.
    EXPECT_TRUE(std::isinf(doubleValue("1e999")));
    // The "-0" row cannot prove the sign, because -0.0 == 0.0 is true; signbit can.
    EXPECT_TRUE(std::signbit(doubleValue("-0")));
}

TEST(Coercion, BooleansFromText) {
    struct Row {
        const char* text;
        bool b;
    } rows[] = {
        {"yes", true}, {"YES", true}, {"true", true}, {"T", true},      {"y", true},      {"1", true},
        {"9", true},   {"010", true}, {"-1", true},   {" +5", true},    {"  tRUE", true}, {"no", false},
        {"NO", false}, {"0", false},  {"00", false},  {"false", false}, {"", false},      {"0.5", false},
        {"x", false},  {"-0", false}, {"+", false},   {"on", false},
    };
    // The rows fit a scan that skips blanks, a sign and zeros and then judges one character: "010"
    // reaches 1 and is true, "0.5" stops at the point and is false.
    for (const auto& r : rows) {
        EXPECT_EQ(boolValue(r.text), r.b) << r.text;
        EXPECT_EQ(boolValue(str(r.text)), r.b) << r.text;
    }
}

TEST(Coercion, NumbersCoerceByValue) {
    EXPECT_EQ(intValue(num(42)), 42);
    EXPECT_EQ(intValue(num(3.99)), 3);
    EXPECT_EQ(intValue(num(-3.99)), -3);
    EXPECT_EQ(longLongValue(num(5000000000LL)), 5000000000LL);
    EXPECT_EQ(integerValue(num(5000000000.0)), 5000000000L);
    EXPECT_EQ(doubleValue(num(7)), 7.0);
    EXPECT_EQ(floatValue(num(0.5)), 0.5f);
    EXPECT_TRUE(boolValue(num(true)));
    EXPECT_FALSE(boolValue(num(false)));
    // A number is compared with zero without truncation, so 0.25 is true although the text "0.5"
    // is false.
    EXPECT_TRUE(boolValue(num(0.25)));
    EXPECT_FALSE(boolValue(num(0.0)));
    EXPECT_EQ(stringValue(num(12)), "12");
    EXPECT_EQ(stringValue(num(2.5)), "2.5");
    EXPECT_EQ(stringValue(num(true)), "1");
    EXPECT_EQ(stringValue(str("text")), "text");
}

TEST(Coercion, RealNumbersSaturateAsInt) {
    // Reals beyond int's range clamp instead of wrapping around.
    EXPECT_EQ(intValue(num(1e10)), INT_MAX);
    EXPECT_EQ(intValue(num(-1e10)), INT_MIN);
    // Casting NaN to int is undefined in C++, so the conversion has to choose zero itself.
    EXPECT_EQ(intValue(num(std::nan(""))), 0);
    EXPECT_EQ(num(1e300)->intValue(), INT_MAX);
    // Integers keep C's narrowing.
    EXPECT_EQ(intValue(num(0x100000001LL)), 1);
}

TEST(Coercion, NilNullAndOtherObjectsGiveZero) {
    // The data object holds the digits 12 yet must give zero, since data is not read as text.
    const Id objects[] = {Id(), Null::null(), arr({num(1)}), Dictionary::dictionary(), Data::withString("12")};
    for (const Id& o : objects) {
        EXPECT_EQ(intValue(o), 0);
        EXPECT_EQ(integerValue(o), 0);
        EXPECT_EQ(longLongValue(o), 0);
        EXPECT_EQ(doubleValue(o), 0.0);
        EXPECT_EQ(floatValue(o), 0.0f);
        EXPECT_FALSE(boolValue(o));
        EXPECT_EQ(stringValue(o), std::nullopt);
    }
}

TEST(Number, EqualNumbersHashAlike) {
    // Equal numbers must share a hash, or a hashed lookup would miss them. The first real literal
    // rounds to 2^64, one above ULLONG_MAX, which is also what ULLONG_MAX becomes when converted
    // to double.
    std::pair<Id, Id> pairs[] = {
        {num(ULLONG_MAX), num(18446744073709551615.0)},
        {num(3), num(3.0)},
        {num(true), num(1)},
        {num(0.5f), num(0.5)},
        {num(-0.0), num(0)},
    };
    for (const auto& [a, b] : pairs) {
        ASSERT_TRUE(isEqual(a, b)) << a->description() << " " << b->description();
        EXPECT_EQ(a->hash(), b->hash()) << a->description() << " " << b->description();
    }
}
