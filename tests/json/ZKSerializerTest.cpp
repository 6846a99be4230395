/*
 * Checks the JSON encoder by comparing exact output bytes and error messages for values, strings,
 * containers and replacement callbacks. Most tests put a value into an array and pass it to a
 * small helper, which joins the optional text and the error description into one result, so that
 * success and failure are read the same way. The remaining tests call the string, data, delegate
 * and serializer entry points directly, because they depend on an argument the helper does not
 * offer. Where decoding matters, the output is read back and compared with the source object. No
 * state is carried from one test to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "json/zkjson/JSONDecoder.h"
#include "json/zkjson/ZKJsonSerializing.h"
#include "json/zkjson/ZKSerializer.h"
#include "platform/ns/Foundation.h"

using namespace ns;

namespace {

// Outcome of one call. On success text holds the JSON; on failure it is disengaged, which is
// different from an engaged empty string, so tests assert on it before dereferencing it.
struct Encoded {
    std::optional<std::string> text;
    // Stays empty when the call left its error unset, so an empty value here means no error was
    // reported.
    std::string error;
};

Encoded encode(const Id& v, unsigned options = 0, const ZKSerializer::Block& block = {}) {
    Ref<Error> err;
    // An empty block goes down the branch with a literal nullptr, so rows without a callback run
    // the encoder with no replacement step at all.
    auto t = block ? JSONStringWithBlock(v, options, block, &err) : JSONStringWithBlock(v, options, nullptr, &err);
    return {t, err ? err->localizedDescription() : ""};
}

}  // namespace

TEST(ZKSerializer, WritesValues) {
    // The largest unsigned 64-bit value keeps its twenty digits, while a decimal of 23 digits is
    // cut to 17 significant ones and gets an exponent. In the string row the slash stays bare, the
    // control byte 1 takes the six-character escape because JSON has no short one for it, and the
    // two bytes of U+00E9 pass through unescaped.
    struct Case {
        Id value;
        const char* text;
    } cases[] = {
        {num(true), "true"},
        {num(false), "false"},
        {Number::numberWithChar(7), "7"},
        {num(-42LL), "-42"},
        {num(18446744073709551615ull), "18446744073709551615"},
        {num(0.1), "0.10000000000000001"},
        {Decimal::decimalNumberWithString("1.5"), "1.5"},
        {Decimal::decimalNumberWithString("12345678901234567890123"), "1.2345678901234568e+22"},
        {Null::null(), "null"},
        {str("a/b\"c\\\x01\t\xC3\xA9"), "\"a/b\\\"c\\\\\\u0001\\t\xC3\xA9\""},
    };
    for (auto& c : cases) {
        // The array is needed because a bare number or string is refused as a root here; the
        // brackets are added back to the expected text below.
        auto r = encode(arr({c.value}));
        ASSERT_TRUE(r.text) << c.text << ": " << r.error;
        EXPECT_EQ(*r.text, std::string("[") + c.text + "]");
    }
}

TEST(ZKSerializer, EscapeOptions) {
    auto r = encode(arr({str("\xC3\xA9/\xF0\x9F\x98\x80")}),
                    ZKSerializeOptionEscapeUnicode | ZKSerializeOptionEscapeForwardSlashes);
    // U+1F600 lies above U+FFFF, so it needs a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose
    // upper ten bits give d83d and lower ten bits de00.
    EXPECT_EQ(*r.text, R"(["\u00e9\/\ud83d\ude00"])");
}

// A string that is not UTF-8 (a cut sequence, a surrogate's bytes, a stray byte) is no text: it fails with
// the conversion message in every mode, in both result forms, instead of putting bytes into the output
// that no decoder reads.
TEST(ZKSerializer, AStringThatIsNotUtf8FailsInsteadOfWritingItsBytes) {
    const char* message = "An error occurred converting the contents of a NSString to UTF8.";
    // Two literals are split because a hex escape swallows every hex digit after it: without the
    // break, the a or b that follows would become part of the escape. The last row is the overlong
    // two-byte form of U+0000, which UTF-8 forbids.
    for (const char* text : {"\xE4\xB8",
                             "\xE4\xB8"
                             "a",
                             "\xED\xA0\x80",
                             "a\xFF"
                             "b",
                             "\xC0\x80"}) {
        for (unsigned options : {0u, unsigned(ZKSerializeOptionEscapeUnicode)}) {
            SCOPED_TRACE(std::string(text) + " options " + std::to_string(options));
            // A good string comes first, so the failure happens after an element that can be
            // written; the result must still be no text rather than the part before it.
            auto bad = encode(arr({str("ok"), str(text)}), options);
            EXPECT_FALSE(bad.text);
            EXPECT_EQ(bad.error, message);
            Ref<Error> err;
            // The same bytes as a dictionary value, asked for as data, must fail in the same way.
            EXPECT_FALSE(JSONData(Dictionary::withStringPairs({{"k", str(text)}}), options, &err));
            ASSERT_TRUE(err);
            EXPECT_EQ(err->localizedDescription(), message);
        }
    }
}

TEST(ZKSerializer, Failures) {
    // Each value is a container, so the root check passes and the error comes from an element or a
    // key. The second dictionary shows that one string key does not excuse a number key beside it.
    struct Case {
        Id value;
        const char* error;
    } cases[] = {
        {arr({num(HUGE_VAL)}), "Floating point values must be finite.  JSON does not support NaN or Infinity."},
        {arr({Decimal::notANumber()}), "Floating point values must be finite.  JSON does not support NaN or Infinity."},
        {Dictionary::withPairs({{num(1), str("v")}}), "Key must be a string object."},
        {Dictionary::withPairs({{str("a"), num(1)}, {num(2), num(2)}}), "Key must be a string object."},
        {arr({Data::withString("x")}), "Unable to serialize object class Data."},
    };
    for (auto& c : cases) {
        auto r = encode(c.value);
        EXPECT_FALSE(r.text) << c.error;
        EXPECT_EQ(r.error, c.error);
    }
    // Mixed keys also fail cleanly when sorting for indentation.
    EXPECT_EQ(encode(Dictionary::withPairs({{str("a"), num(1)}, {num(2), num(2)}}), ZKSerializeOptionPretty).error,
              "Key must be a string object.");
    // The class name is read from a live number instead of being spelled out, so the check does
    // not depend on which concrete class num returns.
    EXPECT_EQ(encode(num(1)).error,
              "Unable to serialize object class " + num(1)->className() + ", expected a NSArray or NSDictionary.");
    Ref<Error> err;
    // The third argument selects the result form; 3 matches none that the serializer knows, which
    // is reported through the error and not thrown.
    auto s = ZKSerializer::serializeObject(arr({}), 0, 3, {}, nullptr, {}, &err);
    EXPECT_FALSE(s);
    EXPECT_EQ(err->localizedDescription(), "Unknown encode as type.");
    EXPECT_EQ(err->domain(), "ZKErrorDomain");
    EXPECT_EQ(err->code(), -1);
    // A delegate without a function to call on it is treated as misuse by the caller: it throws,
    // even though no error pointer was given.
    EXPECT_THROW(ZKSerializer::serializeObject(arr({}), 0, 10, {}, str("delegate"), {}, nullptr), Exception);
}

TEST(ZKSerializer, StringForms) {
    EXPECT_EQ(*JSONString(str("say \"hi\"")), R"("say \"hi\"")");
    // With the last argument false the surrounding quotes are left out, but the inner ones are
    // still escaped, so the result can be placed inside a literal.
    EXPECT_EQ(*JSONString(str("say \"hi\""), 0, false), R"(say \"hi\")");
    EXPECT_EQ(JSONData(str("x"), 0, true)->toString(), "\"x\"");
    Ref<Error> err;
    // Asking for the string form narrows the accepted root to a string, so even an empty array,
    // fine elsewhere, is refused.
    auto r = ZKSerializer::serializeObject(arr({}), 0, ZKEncodeOptionAsString | ZKEncodeOptionStringObj, {}, nullptr,
                                           {}, &err);
    EXPECT_FALSE(r);
    EXPECT_EQ(err->localizedDescription(), "Unable to serialize object class StockArray, expected a NSString.");
}

TEST(ZKSerializer, SameObjectTwiceIsWrittenTwice) {
    // The array repeats the same pointers, not equal copies, and alternates two objects so that
    // text kept for one would show up if it were written for the other.
    auto s = str("repeated \xE4\xB8\xAD");
    auto n = num(3.25);
    EXPECT_EQ(*JSONString(arr({s, n, s, n, s})),
              "[\"repeated \xE4\xB8\xAD\",3.25,\"repeated \xE4\xB8\xAD\",3.25,\"repeated \xE4\xB8\xAD\"]");
}

TEST(ZKSerializer, PrettyOutputSortsKeys) {
    // Key b goes in before a: plain output keeps b first, and the pretty option moves a to the
    // front.
    auto d = Dictionary::withStringPairs({{"b", arr({num(1), num(2)})}, {"a", str("x")}});
    EXPECT_EQ(*JSONString(d), R"({"b":[1,2],"a":"x"})");
    EXPECT_EQ(*JSONString(d, ZKSerializeOptionPretty), "{\n  \"a\": \"x\",\n  \"b\": [\n    1,\n    2\n  ]\n}");
}

TEST(ZKSerializer, ReplacementsThroughBlockAndDelegate) {
    auto date = Date::dateWithTimeIntervalSince1970(0);
    auto r = encode(arr({date, date}), 0, [](const Id&) -> Id { return str("a date"); });
    EXPECT_EQ(*r.text, R"(["a date","a date"])");
    // A replacement must itself be a class the encoder can write. The message names both the
    // returned class and the original, so the faulty callback can be found.
    auto bad = encode(arr({date}), 0, [](const Id&) -> Id { return Data::withString("x"); });
    EXPECT_EQ(bad.error,
              "Unable to serialize object class Data that was returned by the unsupported class formatter.  Original "
              "object class was " +
                  date->className() + ".");
    // A null answer counts as no replacement, and the error is then the ordinary one for the
    // original class.
    EXPECT_EQ(encode(arr({date}), 0, [](const Id&) -> Id { return nullptr; }).error,
              "Unable to serialize object class " + date->className() + ".");
    auto delegate = str("prefix-");
    auto t = JSONStringWithDelegate(arr({date}), 0, delegate,
                                    [](Object& d, const Id&) -> Id { return str(d.description() + "x"); });
    EXPECT_EQ(*t, R"(["prefix-x"])");
}

TEST(ZKSerializer, FreshReplacementsNeverReuseAnotherObjectsText) {
    // Each call answers a new object that only the encoder holds; were it freed, the next one could
    // take its address and be written with the earlier text.
    std::vector<Id> items;
    for (int i = 0; i < 200; ++i) items.push_back(Date::dateWithTimeIntervalSince1970(i));
    int counter = 0;
    // The counter numbers the answers in call order, so text v0 to v199 in sequence proves one
    // call per element, made in array order.
    auto r = encode(Array::withVector(items), 0, [&](const Id&) -> Id { return str("v" + std::to_string(counter++)); });
    ASSERT_TRUE(r.text);
    std::string expected = "[";
    for (int i = 0; i < 200; ++i) expected += std::string(i ? "," : "") + "\"v" + std::to_string(i) + "\"";
    EXPECT_EQ(*r.text, expected + "]");
}

TEST(ZKSerializer, NestingIsCapped) {
    Ref<Array> a = Array::array();
    // The array starts at depth 1 and 511 wraps bring it to 512, the deepest level accepted; the
    // single wrap after this makes 513.
    for (int i = 1; i < 512; ++i) a = arr({a});
    EXPECT_TRUE(JSONString(a));
    a = arr({a});
    Ref<Error> err;
    EXPECT_FALSE(JSONString(a, 0, &err));
    EXPECT_EQ(err->localizedDescription(),
              "Unable to serialize object: arrays and dictionaries nest deeper than 512 levels.");
    auto loop = MutableArray::array();
    // An array that contains itself has no end, so the depth cap is what stops the recursion.
    loop->addObject(loop);
    EXPECT_FALSE(JSONString(Ref<Array>(loop)));
    // Breaks the reference cycle; otherwise the array would keep itself alive after the test.
    loop->removeAllObjects();
}

TEST(ZKSerializer, NoncharactersAreEscapedSoTheOutputDecodesAgain) {
    // Found by fuzzing: a \uffff escape decodes, but its raw bytes are refused by the decoder, so
    // writing them unchanged produced text the same codec could not read back.
    struct Case {
        const char* json;
        // Noncharacters come back as escapes, including the pair for U+1FFFE, while an ordinary
        // character such as U+4E2D is written as its raw UTF-8 bytes.
        const char* written;
    } cases[] = {
        {R"(["x\uffff"])", R"(["x\uffff"])"},
        {R"(["\ufdd0"])", R"(["\ufdd0"])"},
        {R"(["\ud83f\udffe"])", R"(["\ud83f\udffe"])"},
        {R"(["\u4e2d"])", "[\"\xE4\xB8\xAD\"]"},
    };
    for (auto& c : cases) {
        Id v = JSONDecoder().objectWithUTF8String(c.json, std::strlen(c.json));
        ASSERT_TRUE(v) << c.json;
        auto out = JSONString(asRef<Array>(v));
        ASSERT_TRUE(out) << c.json;
        EXPECT_EQ(*out, c.written);
        EXPECT_TRUE(isEqual(JSONDecoder().objectWithUTF8String(out->data(), out->size()), v)) << c.json;
        auto escaped = JSONString(asRef<Array>(v), ZKSerializeOptionEscapeUnicode);
        ASSERT_TRUE(escaped) << c.json;
    }
}

// Plain runs are copied at once; every byte that ends a run must still get its own treatment, in
// each escaping mode.
TEST(ZKSerializer, PlainRunsAndTheBytesThatEndThem) {
    // The rows sit on boundaries: U+D7FF is the last code point before the surrogates, U+0800 the
    // first that takes three bytes, and U+FFFD is still written raw although its neighbour U+FFFE
    // must be escaped. Byte 0x7F is not a control character to JSON and stays as it is.
    struct Case {
        const char* text;
        unsigned options;
        const char* written;
    } cases[] = {
        {"\xE4\xB8\xAD\xE6\x96\x87 ab", 0, "[\"\xE4\xB8\xAD\xE6\x96\x87 ab\"]"},
        {"a/b\"c\\d\te\x01", 0, R"(["a/b\"c\\d\te\u0001"])"},
        {"a/b", ZKSerializeOptionEscapeForwardSlashes, R"(["a\/b"])"},
        {"\xE4\xB8\xAD"
         "x\xE1\x80\x80",
         ZKSerializeOptionEscapeUnicode, R"(["\u4e2dx\u1000"])"},
        {"\xED\x9F\xBF\xE0\xA0\x80\xEF\xBF\xBD", 0, "[\"\xED\x9F\xBF\xE0\xA0\x80\xEF\xBF\xBD\"]"},
        {"x\xEF\xBF\xBE", 0, R"(["x\ufffe"])"},
        {"\x7F~", 0, "[\"\x7F~\"]"},
    };
    for (auto& c : cases) {
        auto r = encode(arr({str(c.text)}), c.options);
        ASSERT_TRUE(r.text) << c.text << " " << r.error;
        EXPECT_EQ(*r.text, c.written) << c.text;
    }
}

// Reals are written as "%.17g" writes them, at the edges of its fixed and exponent forms too.
TEST(ZKSerializer, RealsReadAsSeventeenSignificantDigits) {
    // With 17 digits the fixed form holds for exponents from -4 to 16, so 1e16 and 1e-4 print
    // without an exponent while 1e17 and 1e-5 need one. The list also has negative zero, whose
    // sign must survive, and the smallest and largest finite magnitudes.
    const double values[] = {0.1,
                             -0.0,
                             1.5,
                             123.456,
                             73.123456,
                             1e16,
                             1e17,
                             1.5e17,
                             1e-4,
                             1e-5,
                             1e21,
                             1e300,
                             5e-324,
                             -2.5e-7,
                             1.0 / 3,
                             1.7976931348623157e308,
                             1e100,
                             9.5e-5,
                             0.00012,
                             1e15,
                             123456789012345678.0};
    for (double v : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "[%.17g]", v);
        auto r = encode(arr({num(v)}));
        ASSERT_TRUE(r.text) << expected;
        EXPECT_EQ(*r.text, expected);
    }
}
