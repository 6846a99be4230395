/*
 * Checks the second JSON parser from its error texts and positions to the values, collections and
 * cached objects it produces. Tests that need no lasting state go through `decode`, which makes a
 * new decoder for each call, or through `first`, which takes the first element of the decoded
 * array. The cache and reuse tests hold on to one decoder, because its atom cache lives from one
 * decode to the next until it is cleared, while position, line, error and mutability start over.
 * Many expectations are whole messages, so a change of wording in the decoder or its collections
 * fails here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "json/JsonScan.h"
#include "json/zkjson/JSONDecoder.h"
#include "json/zkjson/ZKArray.h"
#include "json/zkjson/ZKDictionary.h"
#include "json/zkjson/ZKJsonDeserializing.h"
#include "platform/ns/Foundation.h"

using namespace ns;

namespace {

// On failure `value` is null and `err` holds the domain, code, offset and line; `error` is its
// text, or empty when there was no error.
struct Decoded {
    Id value;
    std::string error;
    Ref<Error> err;
};

// With no options the parser is strict. The decoder is destroyed on return, so the values handed
// back have to stand without it.
Decoded decode(std::string_view text, unsigned options = 0, bool mutableResult = false) {
    JSONDecoder d(options);
    Ref<Error> err;
    Id v = mutableResult ? d.mutableObjectWithUTF8String(text.data(), text.size(), &err)
                         : d.objectWithUTF8String(text.data(), text.size(), &err);
    return {v, err ? err->localizedDescription() : "", err};
}

Id first(std::string_view text, unsigned options = 0) {
    auto r = decode(text, options);
    auto* a = as<Array>(r.value);
    // Null stands for a failed decode, a top level that is not an array, and an empty array alike,
    // so callers check the result before using it.
    return a && a->count() ? a->objectAtIndex(0) : nullptr;
}

}  // namespace

TEST(JSONDecoder, ReportsErrorsWithTheirExactTexts) {
    // Several texts follow from how tokens are split. In `[01]` the 0 is a complete number, so the
    // 1 is a second value without a comma; `[.5]` fails earlier, since no token starts with a dot.
    // `[true` has its whole literal but touches the end of the buffer, and is refused as a token.
    // The last input gives its length, 6, because it contains a NUL.
    struct Case {
        std::string json;
        const char* error;
    } cases[] = {
        {"", "Reached the end of the buffer."},
        {"  \n ", "Reached the end of the buffer."},
        {"\"s\"", "Expected either '[' or '{'."},
        {"5", "Expected either '[' or '{'."},
        {"[1] x", "A valid JSON object was parsed but there were additional non-white-space characters remaining."},
        {"[1,]", "Unexpected ']'."},
        {"{\"a\":1,}", "Unexpected '}'."},
        {"[1 2]", "Unexpected value."},
        {"[,1]", "Unexpected ','."},
        {"[1,,2]", "Unexpected ','."},
        {"[1:2]", "Expected a comma or a ']', not ':'"},
        {"[:]", "Expected a value or a ']', not ':'"},
        {"{\"a\" 1}", "Expected ':'."},
        {"{1:2}", "Expected a \"STRING\" or a '}', not '1'"},
        {"{\"a\":1 \"b\":2}", "Unexpected string."},
        {"{\"a\":}", "Expected a value or a '}', not '}'"},
        {"[01]", "Unexpected value."},
        {"[-]", "Invalid number."},
        {"[1.]", "Invalid number."},
        {"[1e+]", "Invalid number."},
        {"[.5]",
         "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', 'NUMBER'."},
        {"[tru]",
         "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', 'NUMBER'."},
        {"[true",
         "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', 'NUMBER'."},
        {"[1,", "Reached the end of the buffer."},
        {"{\"a\":[", "Reached the end of the buffer."},
        {"[\"abc", "Invalid string."},
        {"[\"a\tb\"]", "Invalid character < 0x20 found in string: 0x09."},
        {"[\"\\x\"]", "Invalid escape sequence found in \"\" string."},
        {"[\"\\u12G4\"]",
         "Unexpected character found in \\u Unicode escape sequence.  Found 'G', expected [0-9a-fA-F]."},
        {"[\"\\uD83D x\"]",
         "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode escape sequence."},
        {"[\"\\uD83D\\u0041\"]", "Illegal \\u Unicode escape sequence."},
        {"[\"\\uDE00\"]", "Illegal \\u Unicode escape sequence."},
        {"[\"\xC0\x80\"]", "Illegal UTF8 sequence found in \"\" string."},
        {"[\"\xED\xA0\x80\"]", "Illegal UTF8 sequence found in \"\" string."},
        {"[\"\xEF\xBF\xBE\"]", "Illegal UTF8 sequence found in \"\" string."},
        {"[\"\xE4\xB8", "End of buffer reached while parsing UTF8 in \"\" string."},
        {"[-9223372036854775809]",
         "The value '-9223372036854775809' exceeded the minimum value that could be represented: "
         "-9223372036854775808."},
        {"[18446744073709551616]",
         "The value '18446744073709551616' exceeded the maximum value that could be represented: "
         "18446744073709551615."},
        {"[1e400]", "The value '1e400' could not be represented as a 'double' due to overflow."},
        {"[1e-400]", "The value '1e-400' could not be represented as a 'double' due to underflow."},
        {std::string("[\"a\0\"]", 6), "Invalid character < 0x20 found in string: 0x00."},
    };
    for (auto& c : cases) {
        auto r = decode(c.json);
        EXPECT_FALSE(r.value) << c.json;
        EXPECT_EQ(r.error, c.error) << c.json;
        // The error object has to exist before its domain and code are read, so this check ends
        // the test while the others let it go on.
        ASSERT_TRUE(r.err) << c.json;
        EXPECT_EQ(r.err->domain(), "ZKErrorDomain");
        EXPECT_EQ(r.err->code(), -1);
    }
}

TEST(JSONDecoder, ErrorsCarryIndexAndLine) {
    // The stray ']' is at offset 8 and the error names 9, just past it. The line is 3 because
    // "\r\n" counts as one break after the earlier "\n".
    auto r = decode("[1,\n2,\r\n]");
    ASSERT_TRUE(r.err);
    // The keys are spelled out here, not taken from the constants, so a change to their text is
    // noticed as well.
    EXPECT_EQ(description((*r.err->userInfo())["ZKLineNumberKey"]), "3");
    EXPECT_EQ(description((*r.err->userInfo())["ZKAtIndexKey"]), "9");
}

TEST(JSONDecoder, ClassifiesNumbers) {
    // An integer is 'q' while it fits in a signed 64-bit value and 'Q' from there up to
    // 18446744073709551615. A fraction, an exponent or a negative zero makes it 'd'.
    struct Case {
        const char* json;
        char type;
        const char* text;
    } cases[] = {
        {"[0]", 'q', "0"},
        {"[-1]", 'q', "-1"},
        {"[-0]", 'd', "-0"},
        {"[9223372036854775807]", 'q', "9223372036854775807"},
        {"[9223372036854775808]", 'Q', "9223372036854775808"},
        {"[18446744073709551615]", 'Q', "18446744073709551615"},
        {"[-9223372036854775808]", 'q', "-9223372036854775808"},
        {"[1.5]", 'd', "1.5"},
        {"[2E3]", 'd', "2000"},
        {"[1e-300]", 'd', "1e-300"},
    };
    for (auto& c : cases) {
        Id v = first(c.json);
        ASSERT_TRUE(as<Number>(v)) << c.json;
        EXPECT_EQ(as<Number>(v)->objCType(), c.type) << c.json;
        EXPECT_EQ(description(v), c.text) << c.json;
    }
    // Only a double can carry the sign of -0, and since -0.0 equals 0.0, the sign bit has to be
    // tested by itself.
    EXPECT_TRUE(std::signbit(as<Number>(first("[-0]"))->doubleValue()));
    auto r = decode("[0123]");
    EXPECT_FALSE(r.value);
}

// Numbers read from their gathered digits must equal the full text conversion, at the edges of
// that shortcut and past them.
TEST(JSONDecoder, DoublesEqualTheFullConversion) {
    // The values sit on both sides of what a double holds exactly: 9007199254740992 is 2^53 and
    // the next integer has no double of its own; 1e22 is exact and 1e23 is not. Others have more
    // digits than a 64-bit integer can gather, or lie at the largest, smallest normal and smallest
    // subnormal values.
    const char* texts[] = {"0.1",
                           "-0.0",
                           "0.000001234",
                           "73.123456",
                           "9007199254740992.0",
                           "9007199254740993.0",
                           "1234567890123456789.5",
                           "12345678901234567890.5",
                           "1e22",
                           "1e23",
                           "1e-22",
                           "1e-23",
                           "4.35e-20",
                           "123.456e-10",
                           "0.30000000000000004",
                           "1.7976931348623157e308",
                           "5e-324",
                           "2.2250738585072014e-308",
                           "100000000000000000000000.5"};
    for (const char* text : texts) {
        Id v = first("[" + std::string(text) + "]");
        ASSERT_TRUE(as<Number>(v)) << text;
        double expected = std::strtod(text, nullptr);
        // Equality is exact, because a result one rounding step away is what a faulty shortcut
        // would give. The next line tells -0.0 from 0.0, which this one cannot.
        EXPECT_EQ(as<Number>(v)->doubleValue(), expected) << text;
        EXPECT_EQ(std::signbit(as<Number>(v)->doubleValue()), std::signbit(expected)) << text;
    }
}

TEST(JSONDecoder, StringsEscapesAndUnicode) {
    struct Case {
        const char* json;
        unsigned options;
        std::string text;
    } cases[] = {
        {R"(["a\"b\\c\/d\b\f\n\r\t"])", 0, "a\"b\\c/d\b\f\n\r\t"},
        {R"(["\ud83d\ude00"])", 0, "\xF0\x9F\x98\x80"},
        {R"(["x\u0000y"])", 0, std::string("x\0y", 3)},
        {"[\"\xE4\xB8\xAD\xE6\x96\x87\"]", 0, "\xE4\xB8\xAD\xE6\x96\x87"},
        {R"(["\ud83d"])", 4, "\xEF\xBF\xBD"},
        {R"(["\ud83dx"])", 4, "\xEF\xBF\xBDx"},
        {R"(["\ude00"])", 4, "\xEF\xBF\xBD"},
        {R"(["\ud83d\u0041"])", 4,
         "\xEF\xBF\xBD"
         "A"},
        {"[\"a\xC0\x80z\"]", 4, "a\xEF\xBF\xBD\xEF\xBF\xBDz"},
        {"[\"\xED\xA0\x80\"]", 4, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"[\"a\xE4\xB8z\"]", 4, "a\xEF\xBF\xBDz"},  // a sequence cut short: one replacement
        {"[\"\"]", 0, ""},
    };
    for (auto& c : cases) {
        Id v = first(c.json, c.options);
        ASSERT_TRUE(asString(v)) << c.json;
        EXPECT_EQ(*asString(v), c.text) << c.json;
    }
}

TEST(JSONDecoder, OptionsForCommentsLineBreaksAndTrailingText) {
    // Each option is paired with a strict decode that fails, which shows that the option is what
    // lets the text through.
    EXPECT_FALSE(decode("[1 /* c */]").value);
    EXPECT_TRUE(decode("/* head\n */ [1, // one\n 2] // tail", ZKParseOptionComments).value);
    EXPECT_FALSE(decode("[1\xE2\x80\xA8]").value);
    // E2 80 A8 is U+2028 and C2 85 is U+0085; with this option both count as white space between
    // tokens.
    auto r = decode("[1\xE2\x80\xA8,\xC2\x85 2]", ZKParseOptionUnicodeNewlines);
    EXPECT_TRUE(r.value) << r.error;
    EXPECT_TRUE(decode("[1] trailing", ZKParseOptionPermitTextAfterValidJSON).value);
    EXPECT_TRUE(decode("[1] \r\n\t ").value);
    // 16 is outside the accepted options, and the constructor already raises, before any text is
    // parsed.
    EXPECT_THROW(JSONDecoder(16), Exception);
    // Looks only at the name and reason; that something is thrown is established by the line
    // above.
    try {
        JSONDecoder bad(16);
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), kInvalidArgumentException);
        EXPECT_EQ(e.reason(), "Invalid parse options.");
    }
}

TEST(JSONDecoder, UnicodeLineBreaksCountLinesAndEndLineComments) {
    struct Case {
        const char* json;
        unsigned options;
        long line;  // of the error; 0: decodes
    } cases[] = {
        {"[1,\xE2\x80\xA8\xE2\x80\xA9\xC2\x85 x]", ZKParseOptionUnicodeNewlines, 4},
        {"[1,\r\n\r\r\n x]", 0, 4},  // a carriage return and line feed is one break
        {"[1, // c\xE2\x80\xA8 2]", ZKParseOptionComments | ZKParseOptionUnicodeNewlines, 0},
        {"[1, // c\xE2\x80\xA8 2]", ZKParseOptionComments, 1},  // the comment runs to the end
        {"[1, /* a\n b\xE2\x80\xA8 */ x]", ZKParseOptionComments | ZKParseOptionUnicodeNewlines, 3},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto r = decode(c.json, c.options);
        if (!c.line) {
            EXPECT_TRUE(r.value) << r.error;
            continue;
        }
        // The error is read next, so a decode that unexpectedly succeeds must stop the test here.
        ASSERT_FALSE(r.value);
        auto line = asRef<Number>((*r.err->userInfo())[kZKLineNumberKey]);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->longLongValue(), c.line);
    }
}

TEST(JSONDecoder, MisuseRaises) {
    JSONDecoder d;
    // A null buffer raises even with length 0; it is not treated as empty text.
    EXPECT_THROW(d.objectWithUTF8String(nullptr, 0), Exception);
    EXPECT_THROW(d.objectWithData(nullptr), Exception);
    // Unlike the decoder's own method, the free function answers null data with a null result and
    // does not raise.
    EXPECT_FALSE(objectFromJSONData(nullptr));
}

TEST(JSONDecoder, NestingIsCappedInsteadOfOverflowingTheStack) {
    // The brackets are never closed, so the depth message also shows that parsing stopped at the
    // cap: had it read on, the error would be the end of the buffer.
    std::string deep(100000, '[');
    auto r = decode(deep);
    EXPECT_FALSE(r.value);
    EXPECT_EQ(r.error, "Arrays and objects nest deeper than 512 levels.");
    // The cap is exact: 512 levels decode and 513 do not, even with every bracket closed.
    std::string ok = std::string(512, '[') + std::string(512, ']');
    EXPECT_TRUE(decode(ok).value);
    std::string over = std::string(513, '[') + std::string(513, ']');
    EXPECT_FALSE(decode(over).value);
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    EXPECT_EQ(decode(objects).error, "Arrays and objects nest deeper than 512 levels.");
}

TEST(JSONDecoder, ImmutableResultsRaiseWhenChanged) {
    auto r = decode(R"({"list":[1,2],"k":"v"})");
    // Plain pointers are enough here because `r` keeps the whole tree alive for the rest of the
    // test.
    auto* d = as<ZKDictionary>(r.value);
    ASSERT_TRUE(d);
    auto list = d->objectForStringKey("list");
    auto* a = as<ZKArray>(list);
    ASSERT_TRUE(a);
    try {
        a->addObject(num(3));
        // Reached only if the change was accepted; without it a missing exception would pass
        // silently.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), kInternalInconsistencyException);
        // Adding is reported under the insert method's name, so the text does not match the call
        // made above.
        EXPECT_EQ(e.reason(), "*** -[ZKArray insertObject:atIndex:]: mutating method sent to immutable object");
    }
    try {
        d->setObject(num(1), str("x"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.reason(), "*** -[ZKDictionary setObject:forKey:]: mutating method sent to immutable object");
    }
    EXPECT_THROW(d->removeObjectForKey(str("k")), Exception);
    EXPECT_THROW(a->removeObjectAtIndex(0), Exception);
    // An immutable copy is the object itself; a mutable copy is a stock collection.
    EXPECT_EQ(a->copy().get(), a);
    EXPECT_FALSE(as<ZKArray>(a->mutableCopy()));
    EXPECT_EQ(d->copy().get(), d);
}

TEST(JSONDecoder, MutableResultsAcceptChanges) {
    auto r = decode(R"({"list":[1,2],"k":"v"})", 0, true);
    auto d = asRef<ZKDictionary>(r.value);
    // Mutability has to reach the nested list too, not just the top-level dictionary.
    ASSERT_TRUE(d && d->isMutable());
    auto a = asRef<ZKArray>(d->objectForStringKey("list"));
    ASSERT_TRUE(a && a->isMutable());
    // Starting from two elements, this makes 40 and forces the array to grow well past its decoded
    // size. Inserting 0 in front gives 41, index 1 becomes "one", and removing index 2 drops the
    // old 2. The list is then 0, "one", 3 and so on up to 40, with 40 elements.
    for (int i = 3; i <= 40; ++i) a->addObject(num(i));
    a->insertObject(num(0), 0);
    a->replaceObjectAtIndex(1, str("one"));
    a->removeObjectAtIndex(2);
    EXPECT_EQ(a->count(), 40u);
    EXPECT_EQ(*asString(a->objectAtIndex(1)), "one");
    EXPECT_EQ(description(a->objectAtIndex(2)), "3");
    try {
        a->insertObject(num(1), 42);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), kRangeException);
        // Inserting at the end is allowed, so the bound named is the count plus one, 41 for 40
        // elements. Reading below uses the count itself, so index 40 is already out of range.
        EXPECT_EQ(e.reason(), "*** -[ZKArray insertObject:atIndex:]: index (42) beyond bounds (41)");
    }
    try {
        a->objectAtIndex(40);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.reason(), "*** -[ZKArray objectAtIndex:]: index (40) beyond bounds (40)");
    }
    try {
        a->addObject(nullptr);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.reason(), "*** -[ZKArray insertObject:atIndex:]: attempt to insert nil");
    }
    d->setObject(num(5), str("new"));
    d->removeObjectForKey(str("k"));
    // "list" and "new" remain: one key was added and one was removed.
    EXPECT_EQ(d->count(), 2u);
    EXPECT_EQ(description(d->objectForStringKey("new")), "5");
    EXPECT_FALSE(d->objectForStringKey("k"));
    try {
        d->setObject(nullptr, str("x"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.reason(), "*** -[ZKDictionary setObject:forKey:]: attempt to insert nil value (key: x)");
    }
    EXPECT_THROW(d->setObject(num(1), Id()), Exception);
    EXPECT_THROW(d->removeObjectForKey(Id()), Exception);
    // Copies of mutable results are stock collections with the same content.
    Id c = d->copy();
    EXPECT_FALSE(as<ZKDictionary>(c));
    EXPECT_TRUE(isEqual(c, d));
    EXPECT_FALSE(as<ZKArray>(a->copy()));
    // Enumeration notices changes.
    EXPECT_THROW(
        {
            for (const Id& o : *a) {
                (void)o;
                // The change happens in mid-loop, and the enumeration must raise when it goes on.
                // Otherwise the loop would walk storage that the insertion may have moved, or keep
                // chasing its own additions.
                a->addObject(num(1));
            }
        },
        Exception);
}

TEST(ZKDictionary, CapacitiesAndReachabilityAfterRemoval) {
    // The capacity moves up in steps: counts 1 to 3 give 3, 4 to 6 give 7, and 7 gives 13. Three
    // entries therefore fill their table completely.
    struct Case {
        std::size_t count, capacity;
    } cases[] = {{0, 0}, {1, 3}, {2, 3}, {3, 3}, {4, 7}, {5, 7}, {6, 7}, {7, 13}, {10, 13}, {100, 191}, {1000, 1723}};
    for (auto& c : cases) EXPECT_EQ(ZKDictionaryCapacityForCount(c.count), c.capacity) << c.count;

    // Decoded dictionaries must be sized by the same rule, on both sides of the step from 3 to 4
    // entries.
    EXPECT_EQ(asRef<ZKDictionary>(decode(R"({"a":1,"b":2,"c":3})").value)->capacity(), 3u);
    EXPECT_EQ(asRef<ZKDictionary>(decode(R"({"a":1,"b":2,"c":3,"d":4})").value)->capacity(), 7u);

    std::string json = "{";
    for (int i = 0; i < 200; ++i)
        json += (i ? "," : "") + std::string("\"key") + std::to_string(i) + "\":" + std::to_string(i);
    json += "}";
    auto d = asRef<ZKDictionary>(decode(json, 0, true).value);
    ASSERT_TRUE(d);
    // Removes 67 of the 200 keys, from key0 to key198, and leaves 133. Taking out an entry must
    // not cut off others that were placed after it because of a collision, so each survivor is
    // looked up again below.
    for (int i = 0; i < 200; i += 3) d->removeObjectForKey(str("key" + std::to_string(i)));
    for (int i = 0; i < 200; ++i) {
        Id v = d->objectForKey(str("key" + std::to_string(i)));
        if (i % 3 == 0) {
            EXPECT_FALSE(v) << i;
        } else
            EXPECT_EQ(description(v), std::to_string(i)) << i;
    }
    std::size_t seen = 0;
    for (const Id& k : *d) {
        (void)k;
        ++seen;
    }
    // Enumeration has to skip the emptied slots and still meet each of the 133 entries once.
    EXPECT_EQ(seen, d->count());
    auto e = d->keyEnumerator();
    e->nextObject();
    // allObjects gives what the enumerator has not yet handed out, so after one step it is 132
    // keys and not 133.
    EXPECT_EQ(e->allObjects()->count(), d->count() - 1);
}

TEST(ZKDictionary, RepeatedKeyKeepsTheLastValue) {
    auto d = asRef<Dictionary>(decode(R"({"a":1,"b":2,"a":3})").value);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->count(), 2u);
    EXPECT_EQ(description(d->objectForStringKey("a")), "3");
    // Lookup by plain text and lookup by string object must both find the later value.
    EXPECT_TRUE(isEqual(d->objectForKey(str("a")), num(3)));
}

TEST(JSONDecoder, AtomCacheSharesRepeatedStringsAndNumbers) {
    std::string json = "[";
    for (int i = 0; i < 1000; ++i) json += std::string(i ? "," : "") + R"({"title":"same","n":12345})";
    json += "]";
    JSONDecoder d;
    Id v = d.objectWithUTF8String(json.data(), json.size());
    auto* a = as<Array>(v);
    ASSERT_TRUE(a && a->count() == 1000);
    // Counting distinct addresses shows sharing, which comparing values would not. `v` keeps every
    // object alive, so an address cannot be reused and counted wrongly.
    std::set<const Object*> keys, titles, numbers;
    for (const Id& rec : *a) {
        auto* r = as<Dictionary>(rec);
        r->enumerateKeysAndObjects([&](const Id& k, const Id&, bool&) { keys.insert(k.get()); });
        titles.insert(r->objectForStringKey("title").get());
        numbers.insert(r->objectForStringKey("n").get());
    }
    // A thousand records use just two key objects, "title" and "n", and one object for each
    // repeated value.
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(titles.size(), 1u);
    EXPECT_EQ(numbers.size(), 1u);
    // The cache outlives the decode and serves the next one until cleared.
    Id cached = d.cachedObjectForString("title");
    ASSERT_TRUE(cached);
    // The text is 11 bytes long. Its key must be the very object cached by the previous decode,
    // not an equal new one.
    Id again = d.objectWithUTF8String(R"({"title":1})", 11);
    as<Dictionary>(again)->enumerateKeysAndObjects([&](const Id& k, const Id&, bool&) { EXPECT_EQ(k, cached); });
    d.clearCache();
    EXPECT_FALSE(d.cachedObjectForString("title"));
}

TEST(JSONDecoder, CategoriesDecodeDataAndText) {
    Ref<Error> err;
    EXPECT_TRUE(as<ZKDictionary>(objectFromJSONData(Data::withString("{\"a\":[]}"), 0, &err)));
    // Success must leave the error empty, and the failing call further down relies on that: the
    // same variable then shows that the error was set by that call.
    EXPECT_FALSE(err);
    auto m = mutableObjectFromJSONString("[1]");
    ASSERT_TRUE(as<ZKArray>(m));
    EXPECT_TRUE(as<ZKArray>(m)->isMutable());
    EXPECT_FALSE(objectFromJSONString("[", 0, &err));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->localizedDescription(), "Reached the end of the buffer.");
}

TEST(JSONDecoder, TheSameTextHashesAlikeHoweverItIsWritten) {
    // Escaped and plain spellings of one text, long and short runs, ASCII and CJK: each pair must
    // meet in the atom cache as one object.
    const char* pairs[][2] = {
        {R"("abcdefghijklmnopqrstuvwxyz0123456789")", R"("abcdefghijklmnopqrstuvwxyz012345678\u0039")"},
        {"\"\xE4\xB8\xAD\xE6\x96\x87\xE6\xA0\x87\xE9\xA2\x98 title\"", R"("\u4e2d\u6587\u6807\u9898 title")"},
        {R"("a/b")", R"("a\/b")"},
    };
    for (auto& p : pairs) {
        std::string json = std::string("[") + p[0] + "," + p[1] + "]";
        // A new decoder for each pair makes sure that any sharing comes from the two spellings in
        // this text. In the first pair the plain text is one run of 36 bytes, while the other is a
        // run of 35 followed by an escape for '9', so a hash built in pieces must equal one taken
        // in a single pass.
        JSONDecoder d;
        Id v = d.objectWithUTF8String(json.data(), json.size());
        auto* a = as<Array>(v);
        ASSERT_TRUE(a) << json;
        EXPECT_EQ(a->objectAtIndex(0), a->objectAtIndex(1)) << json;
    }
}

TEST(JSONDecoder, AtomHashTakesSeveralBytesPerStepWithTheByteByByteValues) {
    // The reference is one byte at a time, h * 33 + c, wrapping at 32 bits. From a start of 0,
    // "ab" gives 97 * 33 + 98 = 3299.
    auto serial = [](std::string_view s, uint32_t h) {
        for (unsigned char c : s) h = h * 33u + c;
        return h;
    };
    // The empty text must return the start value unchanged, and the run of FF bytes would expose
    // bytes treated as signed or carries lost between them.
    std::vector<std::string> texts = {"", "\xE4\xB8\xAD\xE6\x96\x87 caf\xC3\xA9", "\xF0\x9F\x98\x80",
                                      std::string(40, '\xFF'), "-12.5e+3"};
    // Every length up to 17 and around each eight- and sixteen-byte step up to 65, and a long one,
    // in mixed bytes.
    std::vector<std::size_t> lengths;
    for (std::size_t n = 1; n <= 65; ++n) lengths.push_back(n);
    lengths.push_back(1001);
    for (std::size_t n : lengths) {
        std::string s;
        // Adding i * 7 keeps the eight-byte pattern from repeating: byte 0 is 0x61 and byte 8 is
        // 0x99. Blocks taken in the wrong order would therefore change the hash.
        for (std::size_t i = 0; i < n; ++i) s += static_cast<char>("a\xE9Z~\x80\xFF 0"[i % 8] + i * 7);
        texts.push_back(s);
    }
    for (const std::string& s : texts)
        for (uint32_t start : {1402737925u, 1402737925u + 7u + 4294967295u, 0u}) {
            auto* p = reinterpret_cast<const uint8_t*>(s.data());
            EXPECT_EQ(jsonscan::hash33(p, s.size(), start), serial(s, start)) << s.size() << " bytes";
        }
}

// One decoder serves decode after decode: each starts from a clean parse state (position, line, error,
// mutable flag), while its atom cache carries over.
TEST(JSONDecoder, EachDecodeOnOneDecoderStartsAfresh) {
    JSONDecoder d;
    struct Step {
        const char* json;
        bool mutableResult;
        bool ok;
        const char* error;
        long line;
    } steps[] = {
        {"[1,\n\n2", false, false, "Reached the end of the buffer.", 3},
        {"[\"k\"]", true, true, "", 0},
        {"[\"k\"]", false, true, "", 0},
        {"\n[1 2]", false, false, "Unexpected value.", 2},
        {"{\"k\":[\"k\"]}", false, true, "", 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.json);
        Ref<Error> err;
        Id v = s.mutableResult ? d.mutableObjectWithUTF8String(s.json, std::strlen(s.json), &err)
                               : d.objectWithUTF8String(s.json, std::strlen(s.json), &err);
        EXPECT_EQ(v != nullptr, s.ok);
        EXPECT_EQ(err ? err->localizedDescription() : "", s.error);
        // The line is only compared when there is an error, so the 0 in the successful steps is a
        // filler.
        if (err) EXPECT_EQ(intValue(err->userInfo()->objectForStringKey(kZKLineNumberKey)), s.line);
        // The top level is an array in some steps and a dictionary in another, so whichever cast
        // succeeds does the check.
        if (auto* a = as<ZKArray>(v)) EXPECT_EQ(a->isMutable(), s.mutableResult);
        if (auto* o = as<ZKDictionary>(v)) EXPECT_EQ(o->isMutable(), s.mutableResult);
    }
    // The key text made by the first decodes is still the cached one.
    EXPECT_TRUE(d.cachedObjectForString("k"));
    // Clearing drops the cached text but must leave the decoder usable, which the last decode
    // confirms.
    d.clearCache();
    EXPECT_FALSE(d.cachedObjectForString("k"));
    EXPECT_TRUE(d.objectWithUTF8String("[\"k\"]", 5));
}
