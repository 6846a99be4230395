// Numbers keep their type, strings hash with the fixed function caches depend on, data and dates
// describe themselves as the platform does.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ns/Foundation.h"

using namespace ns;

// The type is the Objective-C encoding letter, so a boolean reports 'c' just as a char does.
// Doubles print in plain digits up to 1e16 and down to 0.0001; the rows at 1e17 and 0.00001 switch
// to an exponent.
TEST(Number, KeepsItsTypeAndDescribesItself) {
    struct Case {
        Ref<Number> n;
        char type;
        const char* text;
    } cases[] = {
        {Number::numberWithInt(-5), 'i', "-5"},
        {Number::numberWithShort(7), 's', "7"},
        {Number::numberWithLong(123), 'l', "123"},
        {Number::numberWithLongLong(std::numeric_limits<long long>::min()), 'q', "-9223372036854775808"},
        {Number::numberWithUnsignedLongLong(std::numeric_limits<unsigned long long>::max()), 'Q',
         "18446744073709551615"},
        {Number::numberWithUnsignedInt(4000000000u), 'I', "4000000000"},
        {Number::numberWithChar('A'), 'c', "65"},
        {Number::numberWithDouble(0.1), 'd', "0.1"},
        {Number::numberWithDouble(3.0), 'd', "3"},
        {Number::numberWithDouble(1e16), 'd', "10000000000000000"},
        {Number::numberWithDouble(1e17), 'd', "1e+17"},
        {Number::numberWithDouble(0.0001), 'd', "0.0001"},
        {Number::numberWithDouble(0.00001), 'd', "1e-05"},
        {Number::numberWithDouble(-2.5e-300), 'd', "-2.5e-300"},
        {Number::numberWithDouble(123456.789), 'd', "123456.789"},
        {Number::numberWithDouble(1.0 / 3), 'd', "0.3333333333333333"},
        {Number::numberWithFloat(0.1f), 'f', "0.1"},
        {Number::numberWithBool(true), 'c', "1"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.n->objCType(), c.type) << c.text;
        EXPECT_EQ(c.n->description(), c.text);
        // Only doubles are parsed back: the float 0.1f prints as "0.1", which read as a double is
        // not the widened float.
        if (c.type == 'd') {
            EXPECT_EQ(std::stod(c.n->description()), c.n->doubleValue()) << "round trip " << c.text;
        }
    }
}

TEST(Number, BooleansAreSingletonsComparedByIdentity) {
    // Comparing two references compares the objects' identity, not their values.
    EXPECT_EQ(num(true), Number::numberWithBool(true));
    EXPECT_EQ(num(false), Number::numberWithBool(false));
    EXPECT_TRUE(num(true)->isBoolean());
    EXPECT_FALSE(num(1)->isBoolean());
    EXPECT_NE(num(1), num(true));
    EXPECT_TRUE(num(1)->isEqual(*num(true)));  // by value they are equal, as on the platform
}

// Small integers are shared objects; sharing must never mix up their types or the boolean flag.
TEST(Number, SharedSmallIntegersKeepTheirTypes) {
    // The value 1 occurs as a char and as an int here, and as a boolean below, so sharing by value
    // alone would return an object of the wrong type.
    struct Case {
        Ref<Number> n;
        char type;
        long long value;
    } cases[] = {
        {Number::numberWithChar(1), 'c', 1},
        {Number::numberWithInt(1), 'i', 1},
        {Number::numberWithLongLong(-16), 'q', -16},
        {Number::numberWithLongLong(255), 'q', 255},
        {Number::numberWithUnsignedLongLong(7), 'Q', 7},
        {Number::numberWithUnsignedLongLong(256), 'Q', 256},
        {Number::numberWithLongLong(-17), 'q', -17},
        {Number::numberWithUnsignedChar(0), 'C', 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.n->objCType(), c.type) << c.value;
        EXPECT_EQ(c.n->longLongValue(), c.value) << c.value;
        EXPECT_FALSE(c.n->isBoolean()) << c.value;
    }
    EXPECT_TRUE(num(true)->isBoolean());
    // A char 1 and true have the same type letter; the boolean flag alone tells them apart.
    EXPECT_FALSE(Number::numberWithChar(1)->isBoolean());
    EXPECT_EQ(Number::numberWithUnsignedLongLong(7)->description(), "7");
    EXPECT_EQ(Number::numberWithLongLong(-1)->description(), "-1");
}

TEST(Number, ComparesAcrossTypes) {
    // The expected result is the sign: -1 for less, 0 for equal, 1 for greater. ~0ULL and -1 have
    // the same bits, so a plain cast to signed would call them equal. 9007199254740993 is 2^53 +
    // 1, which rounds to 2^53 as a double, so integers must not be compared through doubles. NaN
    // sorts below zero.
    struct Case {
        Ref<Number> a, b;
        int expected;
    } cases[] = {
        {num(1), num(1.0), 0},
        {num(2), num(1.5), 1},
        {Number::numberWithUnsignedLongLong(~0ULL), num(-1LL), 1},
        {num(-1LL), Number::numberWithUnsignedLongLong(1), -1},
        {num(9007199254740993LL), num(9007199254740992LL), 1},  // exact beyond double precision
        {num(std::nan("")), num(0.0), -1},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.a->compare(*c.b), c.expected) << c.a->description() << " vs " << c.b->description();
    // Numbers that compare equal must hash alike, or a hashed lookup with 2.0 would miss the key
    // 2.
    EXPECT_EQ(num(2)->hash(), num(2.0)->hash());
}

// Each UTF-16 unit is fed in as two bytes, low byte first. For "a" the byte 0x61 gives 3826002220,
// the hash over plain bytes, and the high byte 0 then turns it into 723832900. Changing the unit
// width or the byte order would change these values and orphan entries stored under the old ones.
TEST(String, HashIsFnv1aOverUtf16Units) {
    struct Case {
        const char* text;
        uint32_t hash;
    } cases[] = {
        {"", 2166136261u},
        {"a", 723832900u},
        {"abc", 2921240957u},
        {"tenantid", 1782684380u},
        {"中文", 1229769358u},
        {"http://127.0.0.1/a.png", 51267141u},
        {"\xF0\x9F\x98\x80", 3007978922u},  // a surrogate pair hashes as two units
    };
    for (auto& c : cases) {
        EXPECT_EQ(String::hashOf(c.text), c.hash) << c.text;
        EXPECT_EQ(str(c.text)->hash(), c.hash) << c.text;
    }
}

TEST(String, MeasuresAndValidates) {
    // Length counts UTF-16 units, not bytes or characters: the emoji takes two, so "a" with an
    // emoji is 3.
    EXPECT_EQ(str("中文abc")->length(), 5u);
    EXPECT_EQ(str("a\xF0\x9F\x98\x80")->length(), 3u);
    struct Case {
        // A std::string rather than a C string, so that the row with an embedded zero byte keeps
        // all three of its bytes.
        std::string bytes;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"中文", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC3", false},              // truncated
        {"\xC0\xAF", false},          // overlong
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xFF", false},
        {std::string("a\0b", 3), true},
    };
    for (auto& c : cases) EXPECT_EQ(String::withUTF8(c.bytes) != nullptr, c.valid) << c.bytes;
    auto m = MutableString::make("ab");
    // Asks for the hash before the text changes, so that a stale cached value would be caught
    // after the append.
    EXPECT_EQ(m->hash(), String::hashOf("ab"));
    m->appendString("中");
    EXPECT_EQ(m->hash(), String::hashOf("ab中"));  // a cached hash follows the text
    EXPECT_EQ(m->length(), 3u);
    // Copying a mutable string gives an immutable one, so the cast finds nothing.
    EXPECT_EQ(as<MutableString>(m->copy()), nullptr);
}

TEST(Unicode, RoundTripsUtf16IncludingLoneSurrogates) {
    std::u16string u = u"中\xD83D\xDE00x";
    EXPECT_EQ(fromUTF16(u), "中\xF0\x9F\x98\x80x");
    EXPECT_EQ(toUTF16(fromUTF16(u)), u);
    // A high surrogate followed by a letter instead of its low half. It has no valid UTF-8 form,
    // yet it must survive the trip there and back as one unit.
    std::u16string lone = {0xD800, 'a'};
    EXPECT_EQ(toUTF16(fromUTF16(lone)), lone);
    EXPECT_EQ(utf16Length(fromUTF16(lone)), 2u);
}

TEST(Data, DescribesInGroupsOfFourBytes) {
    EXPECT_EQ(Data::withString("")->description(), "<>");
    EXPECT_EQ(Data::withString("\x01\xAB")->description(), "<01ab>");
    // Nine bytes make two full groups and a remainder of one.
    EXPECT_EQ(Data::withString("abcdefghi")->description(), "<61626364 65666768 69>");
    auto m = MutableData::make();
    m->appendString("ab");
    EXPECT_TRUE(m->isEqual(*Data::withString("ab")));
    // Growing the data fills the new bytes with zeros.
    m->setLength(4);
    EXPECT_EQ(m->description(), "<61620000>");
}

TEST(Date, KnowsTheReferenceDatesAndDescribesInUtc) {
    EXPECT_EQ(Date::dateWithTimeIntervalSince1970(0)->description(), "1970-01-01 00:00:00 +0000");
    // The reference date is 2001-01-01 UTC: 11323 days of 86400 seconds after 1970.
    EXPECT_EQ(Date::dateWithTimeIntervalSinceReferenceDate(0)->timeIntervalSince1970(), 978307200.0);
    EXPECT_EQ(Date::distantFuture()->description(), "4001-01-01 00:00:00 +0000");
    EXPECT_GT(Date::distantFuture()->timeIntervalSinceNow(), 1e10);
    // The clock moves on between the two calls, hence the tolerance of one second.
    EXPECT_NEAR(Date::dateWithTimeIntervalSinceNow(60)->timeIntervalSinceNow(), 60, 1);
}

TEST(Error, FallsBackToAGenericDescription) {
    auto e = Error::make("ZRHTTPRequestErrorDomain", 4);
    // With no description in the user info, the text is built from the domain and the code.
    EXPECT_EQ(e->localizedDescription(),
              "The operation couldn\u2019t be completed. (ZRHTTPRequestErrorDomain error 4.)");
    auto inner = Error::withDescription("inner", 1, "disk full");
    auto outer = Error::make(
        "outer", 2,
        Dictionary::withStringPairs({{kLocalizedDescriptionKey, str("failed")}, {kUnderlyingErrorKey, inner}}));
    EXPECT_EQ(outer->localizedDescription(), "failed");
    // The underlying error comes back as the same object, not as an equal copy.
    EXPECT_EQ(outer->underlyingError(), inner);
}
