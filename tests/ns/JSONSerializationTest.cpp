/*
 * Checks that the JSON reader and writer agree with each other and with strict JSON syntax. Text
 * goes in through read and objects come out; objects go in through write and text comes out, and
 * several tests join the two to show that a value survives the round trip. Bad text must give a
 * null result plus an Error, while an object that cannot be JSON raises an Exception on writing.
 * Nesting depth is the exception to that split: the writer reports it through the Error. The tests
 * share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "platform/ns/Foundation.h"
#include "platform/ns/JSONSerialization.h"

using namespace ns;

namespace {

// The defaults let a test pass text alone: strict top-level rules, immutable results and no error
// reporting.
Id read(std::string_view text, unsigned options = 0, Ref<Error>* error = nullptr) {
    return JSONSerialization::JSONObjectWithData(text, options, error);
}

// Gives the writer its own Error so that a failed write shows its reason in the test log. It then
// returns an empty string, which lets the caller's comparison fail normally instead of
// dereferencing null data.
std::string write(const Id& o, unsigned options = 0) {
    Ref<Error> error;
    auto data = JSONSerialization::dataWithJSONObject(o, options, &error);
    EXPECT_TRUE(data) << (error ? error->description() : "");
    return data ? data->toString() : "";
}

// Joins the keys in iteration order with a comma after each one, so {"z":1,"a":2} gives "z,a,".
// The argument must be a dictionary with string keys, because neither cast is checked before it is
// dereferenced.
std::string keysOf(const Id& o) {
    std::string keys;
    for (const Id& k : *as<Dictionary>(o)) keys += *asString(k) + ",";
    return keys;
}

}  // namespace

TEST(JSONSerialization, ReadsEachTypeAsItsObject) {
    // The raw string keeps the backslashes, so the JSON reader decodes the escapes, not the C++
    // compiler. The surrogate pair must be combined: (0xD83D - 0xD800) * 0x400 + (0xDE00 - 0xDC00)
    // + 0x10000 = 0x1F600.
    Id v = read(R"({"s":"caf\u00e9 \ud83d\ude00","i":-42,"big":9223372036854775807,"u":18446744073709551615,
                   "r":2.5,"e":1e3,"t":true,"f":false,"n":null,"a":[1,"x",[]],"o":{}})");
    auto* d = as<Dictionary>(v);
    ASSERT_TRUE(d);
    EXPECT_EQ(*asString((*d)["s"]), "caf\u00e9 \U0001F600");

    // The spelling of a number decides its type. Integers that fit a signed 64-bit value are
    // LongLong, larger ones up to 18446744073709551615 are ULongLong, and a fraction or exponent
    // gives Double even when the value is whole, as with 1e3.
    struct Row {
        const char* key;
        Number::Type type;
        double value;
    } numbers[] = {
        {"i", Number::Type::LongLong, -42},
        {"big", Number::Type::LongLong, 9223372036854775807.0},
        {"u", Number::Type::ULongLong, 18446744073709551615.0},
        {"r", Number::Type::Double, 2.5},
        {"e", Number::Type::Double, 1000},
    };
    for (const auto& r : numbers) {
        auto* n = as<Number>((*d)[r.key]);
        ASSERT_TRUE(n) << r.key;
        EXPECT_EQ(n->type(), r.type) << r.key;
        EXPECT_EQ(n->doubleValue(), r.value) << r.key;
    }
    // The double comparison in the loop cannot tell 9223372036854775807 from 9223372036854775808,
    // since both round to the same double. The exact limits are therefore checked again as
    // integers.
    EXPECT_EQ(as<Number>((*d)["big"])->longLongValue(), LLONG_MAX);
    EXPECT_EQ(as<Number>((*d)["u"])->unsignedLongLongValue(), ULLONG_MAX);
    EXPECT_EQ((*d)["t"], Number::numberWithBool(true));
    EXPECT_EQ((*d)["f"], Number::numberWithBool(false));
    EXPECT_EQ((*d)["n"], Null::null());
    auto* a = as<Array>((*d)["a"]);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->count(), 3u);
    EXPECT_TRUE(isEqual(a->objectAtIndex(0), num(1LL)));
    // The cast comes first so that a value of the wrong type fails the expectation instead of
    // calling empty on a null pointer.
    EXPECT_TRUE(as<Array>(a->objectAtIndex(2)) && as<Array>(a->objectAtIndex(2))->empty());
    EXPECT_TRUE(as<Dictionary>((*d)["o"]) && as<Dictionary>((*d)["o"])->empty());
}

TEST(JSONSerialization, KeepsKeyOrderAndLastValueOfARepeatedKey) {
    // The repeated "a" keeps the place of its first appearance but takes the value of its last.
    // The order is therefore z,a,m and not z,m,a, while the value is 3.
    Id v = read(R"({"z":1,"a":2,"m":{"y":1,"b":2},"a":3})");
    EXPECT_EQ(keysOf(v), "z,a,m,");
    EXPECT_EQ(intValue((*as<Dictionary>(v))["a"]), 3);
    EXPECT_EQ(keysOf((*as<Dictionary>(v))["m"]), "y,b,");
}

TEST(JSONSerialization, OptionsChooseMutabilityAndFragments) {
    const char* text = R"({"a":["s",{"k":"v"}]})";
    Id plain = read(text);
    auto* pa = as<Array>((*as<Dictionary>(plain))["a"]);
    EXPECT_FALSE(as<MutableDictionary>(plain));
    EXPECT_FALSE(as<MutableArray>((*as<Dictionary>(plain))["a"]));
    EXPECT_FALSE(as<MutableString>(pa->objectAtIndex(0)));

    // Mutable containers apply at every level of this text: the outer dictionary, the array in it
    // and the dictionary inside that array. The string stays immutable, because leaves have an
    // option of their own.
    Id containers = read(text, JSONSerialization::ReadingMutableContainers);
    auto* ca = as<MutableArray>((*as<Dictionary>(containers))["a"]);
    ASSERT_TRUE(as<MutableDictionary>(containers));
    ASSERT_TRUE(ca);
    EXPECT_TRUE(as<MutableDictionary>(ca->objectAtIndex(1)));
    EXPECT_FALSE(as<MutableString>(ca->objectAtIndex(0)));
    ca->addObject(str("added"));  // really mutable
    EXPECT_EQ(ca->count(), 3u);

    // The reverse case: strings become mutable while the dictionary around them does not, so
    // neither option implies the other.
    Id leaves = read(text, JSONSerialization::ReadingMutableLeaves);
    EXPECT_FALSE(as<MutableDictionary>(leaves));
    EXPECT_TRUE(as<MutableString>(as<Array>((*as<Dictionary>(leaves))["a"])->objectAtIndex(0)));

    // The fragment flag doubles as the expected result. A strict read must fail and set the error
    // exactly when the top-level value is not a container. The row " [1] " shows that white space
    // around an array does not make it a fragment.
    struct Row {
        const char* text;
        bool fragment;
    } rows[] = {{"\"s\"", true}, {"12", true}, {"-1.5", true}, {"true", true}, {"null", true}, {" [1] ", false}};
    for (const auto& r : rows) {
        Ref<Error> error;
        Id strict = read(r.text, 0, &error);
        EXPECT_EQ(strict == nullptr, r.fragment) << r.text;
        EXPECT_EQ(error != nullptr, r.fragment) << r.text;
        EXPECT_TRUE(read(r.text, JSONSerialization::ReadingAllowFragments)) << r.text;
    }
    // A JSON null reads as the Null object, so a successful read of it can be told apart from the
    // nullptr that means failure.
    EXPECT_EQ(read("null", JSONSerialization::ReadingAllowFragments), Null::null());
}

TEST(JSONSerialization, MalformedInputGivesTheFormatError) {
    // The entry with an explicit length of 7 needs it: built from a plain C string, the view would
    // end at the NUL after "[1,". The entry 1e400 is well formed but exceeds the range of a
    // double, which counts as an error here and not as infinity.
    const std::string_view bad[] = {
        "",
        "   ",
        "{",
        "[1,]",
        "{\"a\":1,}",
        "{'a':1}",
        "{a:1}",
        "[1] x",
        "[1][2]",
        "[tru]",
        "[01]",
        "[1.]",
        "[.5]",
        "[+1]",
        "[NaN]",
        "[Infinity]",
        "[1e400]",
        "[\"\\x\"]",
        "[\"\\ud800\"]",
        "[\"tab\there\"]",
        "[\"unterminated]",
        std::string_view("[\"\xff\"]"),
        std::string_view("[\"\xc3\"]"),
        std::string_view("[\"\xed\xa0\x80\"]"),  // a surrogate in UTF-8 form
        std::string_view("[\"\xc0\xaf\"]"),      // overlong
        std::string_view("[1,\0 2]", 7),
        "/* comment */ [1]",
    };
    for (std::string_view text : bad) {
        Ref<Error> error;
        // Fragments are allowed here so that each rejection comes from the syntax itself and not
        // from the rule about top-level types.
        EXPECT_EQ(read(text, JSONSerialization::ReadingAllowFragments, &error), nullptr) << text;
        ASSERT_TRUE(error) << text;
        EXPECT_EQ(error->domain(), "NSCocoaErrorDomain");
        EXPECT_EQ(error->code(), 3840);
        EXPECT_EQ(error->localizedDescription(),
                  "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
        // The debug text has to be valid UTF-8 even for inputs such as a lone 0xff byte, so raw
        // input bytes must not leak into it unescaped.
        auto* debug = asString(error->userInfo()->objectForStringKey(kDebugDescriptionErrorKey));
        ASSERT_TRUE(debug);
        EXPECT_TRUE(utf8IsValid(*debug)) << *debug;
    }
    // A good read clears an earlier error; no error pointer is fine too.
    Ref<Error> error = Error::make("x", 1);
    EXPECT_TRUE(read("[]", 0, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(read("[", 0, nullptr), nullptr);
    EXPECT_TRUE(read("\xef\xbb\xbf[1]"));  // a byte-order mark is allowed
    // A null Data object is a caller's mistake and raises, unlike bad text, which returns null
    // with an Error.
    EXPECT_THROW(JSONSerialization::JSONObjectWithData(Ref<Data>(), 0, nullptr), Exception);
    EXPECT_TRUE(JSONSerialization::JSONObjectWithData(Data::withString("[1]")));
}

TEST(JSONSerialization, AnyByteAfterTheValueIsAnErrorAtItsOffset) {
    using namespace std::string_view_literals;
    // The sv literals keep embedded and trailing NUL bytes in the length. Offsets count from zero
    // and point at the offending byte after white space has been skipped: in "s" followed by a
    // space, a newline and a NUL, the quotes and letter take bytes 0 to 2, the white space 3 and
    // 4, and the NUL is byte 5.
    struct Row {
        std::string_view text;
        unsigned options;
        const char* at;  // where the debug description points
    } rows[] = {
        {"[1]\0x"sv, 0, "around byte 3."},
        {"{\"a\":1}\0,\"b\":2}"sv, 0, "around byte 7."},
        {"{\"a\":1}\0,\"b\":2}"sv, JSONSerialization::ReadingAllowFragments, "around byte 7."},
        {"[1] \0"sv, 0, "around byte 4."},
        {"12\0"sv, JSONSerialization::ReadingAllowFragments, "around byte 2."},
        {"\"s\" \n\0 "sv, JSONSerialization::ReadingAllowFragments, "around byte 5."},
        {"[1] x"sv, 0, "around byte 4."},
        {"[1] ]"sv, 0, "around byte 4."},
        {"[\"a\0\"]"sv, 0, "around byte 3."},  // inside a string, as before
    };
    for (const auto& r : rows) {
        Ref<Error> error;
        EXPECT_EQ(read(r.text, r.options, &error), nullptr) << r.text;
        ASSERT_TRUE(error) << r.text;
        EXPECT_EQ(error->code(), 3840);
        auto* debug = asString(error->userInfo()->objectForStringKey(kDebugDescriptionErrorKey));
        ASSERT_TRUE(debug);
        // Matching the whole phrase up to its final period keeps an offset such as 14 from passing
        // for 4.
        EXPECT_TRUE(debug->ends_with(r.at)) << *debug;
    }
    EXPECT_TRUE(read("[1] \n\t\r "));  // white space after the value is fine
}

TEST(JSONSerialization, NestingIsLimited) {
    auto nested = [](std::size_t depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    // 512 levels is the deepest nesting accepted, and the count includes the outermost array.
    Id deepest = read(nested(512, '[', ']'));
    ASSERT_TRUE(deepest);
    // What reads also writes: the writer allows the same depth.
    EXPECT_TRUE(JSONSerialization::isValidJSONObject(deepest));
    EXPECT_EQ(write(deepest), nested(512, '[', ']'));
    std::string deepObject;
    // Builds 512 objects inside one another around the number 1. The number adds no level, so this
    // sits exactly at the limit and shows that objects are counted like arrays.
    for (int i = 0; i < 512; ++i) deepObject += "{\"k\":";
    deepObject += "1" + std::string(512, '}');
    EXPECT_TRUE(read(deepObject));

    // 513 is the first depth over the limit. 100000 shows that a far deeper text ends in the same
    // error and does not exhaust the call stack.
    for (std::size_t depth : {513u, 100000u}) {
        Ref<Error> error;
        EXPECT_EQ(read(nested(depth, '[', ']'), 0, &error), nullptr);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), 3840);
    }
    EXPECT_EQ(read(std::string(1000000, '[')), nullptr);
}

TEST(JSONSerialization, WritesCompactAndPretty) {
    auto d = MutableDictionary::dictionary();
    // The space after \x01 matters to the compiler: without it the hex escape would also take in
    // the letters c, a and f, which are hex digits.
    d->setObject(str("a/b \"q\" \\ \n\t\x01 caf\u00e9"), "s");
    d->setObject(num(42), "i");
    d->setObject(num(2.5), "r");
    d->setObject(num(true), "t");
    d->setObject(num(false), "f");
    d->setObject(Null::null(), "n");
    d->setObject(arr({num(1), arr({})}), "a");
    d->setObject(Dictionary::dictionary(), "o");
    EXPECT_EQ(write(d), R"({"s":"a\/b \"q\" \\ \n\t\u0001 café","i":42,"r":2.5,"t":true,"f":false,"n":null,)"
                        R"("a":[1,[]],"o":{}})");
    EXPECT_EQ(
        write(arr({num(1), Dictionary::withStringPairs({{"k", str("v")}})}), JSONSerialization::WritingPrettyPrinted),
        "[\n  1,\n  {\n    \"k\" : \"v\"\n  }\n]");
    // What is written reads back equal.
    EXPECT_TRUE(isEqual(read(write(d)), d));
}

TEST(JSONSerialization, ValidityAndWriteMisuse) {
    auto selfHolding = MutableArray::array();
    selfHolding->addObject(selfHolding);
    // An invalid row must fail twice: isValidJSONObject returns false and writing raises. The NaN
    // and infinity rows are numbers by type but have no JSON form.
    struct Row {
        Id object;
        bool valid;
    } rows[] = {
        {arr({str("x"), num(1), Null::null()}), true},
        {Dictionary::dictionary(), true},
        {str("top-level string"), false},
        {num(1), false},
        {Id(), false},
        {arr({Data::withString("x")}), false},
        {arr({num(std::nan(""))}), false},
        {arr({num(HUGE_VAL)}), false},
        {Dictionary::withPairs({{num(1), str("v")}}), false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(JSONSerialization::isValidJSONObject(r.object), r.valid) << description(r.object);
        if (!r.valid) {
            EXPECT_THROW(JSONSerialization::dataWithJSONObject(r.object), Exception) << description(r.object);
        }
    }
    // A container holding itself is too deep rather than a stack overflow.
    EXPECT_FALSE(JSONSerialization::isValidJSONObject(selfHolding));
    Ref<Error> error;
    // Excess depth is reported through the error pointer with a null result, unlike the invalid
    // rows above, which raise.
    EXPECT_EQ(JSONSerialization::dataWithJSONObject(selfHolding, 0, &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "NSCocoaErrorDomain");
    selfHolding->removeAllObjects();  // break the cycle
}
