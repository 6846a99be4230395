/*
 * Pins down the text the writer gives for each kind of value, the values it refuses and the
 * messages it refuses them with. Most tests build a value in memory, pass it through a helper that
 * sets up a new writer, and compare the whole output or the whole error. The last test drives the
 * stream writer directly, with an accumulator as its delegate, to check the order in which its
 * calls are allowed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "json/zjson/ZJsonParser.h"
#include "json/zjson/ZJsonProxy.h"
#include "json/zjson/ZJsonStreamWriter.h"
#include "json/zjson/ZJsonStreamWriterAccumulator.h"
#include "json/zjson/ZJsonWriter.h"
#include "json/zjson/ZJsonWriting.h"
#include "platform/ns/Foundation.h"
#include "platform/ns/Log.h"

using namespace ns;

namespace {

struct Written {
    std::optional<std::string> text;
    std::string error;
};

Written write(const Id& v, bool sortKeys = false, bool human = false, unsigned maxDepth = 32) {
    ZJsonWriter w;
    w.setSortKeys(sortKeys);
    w.setHumanReadable(human);
    w.setMaxDepth(maxDepth);
    auto t = w.stringWithObject(v);
    return {t, w.error()};
}

// The loop starts at 1 because the empty array is already one level: nested(1) is [] and nested(3)
// is [[[]]].
Ref<Array> nested(int depth) {
    Ref<Array> a = Array::array();
    for (int i = 1; i < depth; ++i) a = arr({a});
    return a;
}

class Proxy : public Object, public ZJsonProxy {
  public:
    explicit Proxy(Id v) : v_(std::move(v)) {}
    Id proxyForJson() const override { return v_ ? v_ : std::const_pointer_cast<Object>(shared_from_this()); }

  private:
    Id v_;
};

}  // namespace

TEST(ZJsonWriter, WritesNumbersByTheirType) {
    struct Case {
        Id value;
        const char* text;
    } cases[] = {
        {num(true), "true"},
        {num(false), "false"},
        {Number::numberWithChar(1), "1"},
        {num(4294967295u), "4294967295"},
        {num(18446744073709551615ull), "18446744073709551615"},
        {num(-7LL), "-7"},
        {num(0.1), "0.10000000000000001"},
        {num(2.5f), "2.5"},
        {Decimal::decimalNumberWithString("-12345678901234567890.125"), "-12345678901234567890.125"},
        {Decimal::decimalNumberWithMantissa(150, -2, false), "1.5"},
        {Null::null(), "null"},
    };
    for (auto& c : cases) {
        // Wrapped in an array because the writer refuses a bare scalar as the whole document.
        // numberWithChar(1) must come out as 1, not true, and 0.1 is written with 17 significant
        // digits, enough to read back the same double.
        auto r = write(arr({c.value}));
        ASSERT_TRUE(r.text) << c.text << ": " << r.error;
        EXPECT_EQ(*r.text, std::string("[") + c.text + "]");
    }
}

TEST(ZJsonWriter, RefusesWhatJsonCannotHold) {
    struct Case {
        Id value;
        const char* error;
    } cases[] = {
        {str("top"), "Not valid type for JSON"},
        {num(1), "Not valid type for JSON"},
        {arr({num(HUGE_VAL)}), "+Infinity is not a valid number in JSON"},
        {arr({num(-HUGE_VAL)}), "-Infinity is not a valid number in JSON"},
        {arr({Decimal::notANumber()}), "NaN is not a valid number in JSON"},
        {arr({num(std::nan(""))}), "NaN is not a valid number in JSON"},
        {arr({Data::withString("x")}), "JSON serialisation not supported for Data"},
        {Dictionary::withPairs({{num(1), str("v")}}), "JSON object key must be string: 1"},
    };
    for (auto& c : cases) {
        auto r = write(c.value);
        EXPECT_FALSE(r.text) << c.error;
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(ZJsonWriter, MixedKeyTypesFailWithTheKeyMessageEvenWhenSorting) {
    // The number key sits between two strings, so sorting meets keys of different types. It must
    // still end in the key message naming 2, not in a failed comparison.
    auto d = Dictionary::withPairs({{str("a"), num(1)}, {num(2), num(2)}, {str("b"), num(3)}});
    auto r = write(d, true);
    EXPECT_FALSE(r.text);
    EXPECT_EQ(r.error, "JSON object key must be string: 2");
}

TEST(ZJsonWriter, EscapesStrings) {
    auto r = write(arr({str("tab\tq\"b\\s/\xC3\xA9\x01\x0B\x1F\b\f\n\r")}));
    ASSERT_TRUE(r.text);
    EXPECT_EQ(*r.text, "[\"tab\\tq\\\"b\\\\s/\xC3\xA9\\u0001\\u000b\\u001f\\b\\f\\n\\r\"]");
    auto s = str("same");
    EXPECT_EQ(*write(arr({s, s, str("same")})).text, R"(["same","same","same"])");
}

// A string that is not UTF-8 (a cut sequence, a surrogate's bytes, a stray byte) fails the write with the
// codec's text for broken UTF-8, as a key or as a value, instead of giving text that is no UTF-8.
TEST(ZJsonWriter, AStringThatIsNotUtf8FailsTheWrite) {
    // The last literal is split because a hex escape takes as many hex digits as follow, and b is
    // one: unsplit, it would read as \xFFb.
    for (const char* text : {"\xE4\xB8", "\xED\xA0\x80",
                             "a\xFF"
                             "b"}) {
        SCOPED_TRACE(text);
        // In the array the good string comes first, so part of the output may exist when the bad
        // one fails; the caller must still get no text.
        for (const Id& value : {Id(arr({str("ok"), str(text)})), Id(Dictionary::withStringPairs({{text, num(1)}}))}) {
            auto r = write(value);
            EXPECT_FALSE(r.text);
            EXPECT_EQ(r.error, "Broken Unicode encoding");
            EXPECT_FALSE(ZJsonWriter().dataWithObject(value));
        }
    }
    // Text that is UTF-8 still goes through, escaped as before.
    EXPECT_EQ(write(arr({str("\xE4\xB8\xAD\t")})).text, "[\"\xE4\xB8\xAD\\t\"]");
}

TEST(ZJsonWriter, DepthLimitAndItsCeiling) {
    EXPECT_TRUE(write(nested(32)).text);
    auto r = write(nested(33));
    EXPECT_FALSE(r.text);
    EXPECT_EQ(r.error, "Nested too deep");
    // With 0 the limit of 32 is gone and 400 levels pass, yet the self-containing array below
    // still fails, so a ceiling remains.
    EXPECT_TRUE(write(nested(400), false, false, 0).text);
    // An array that contains itself stops at the ceiling instead of exhausting the stack.
    auto loop = MutableArray::array();
    loop->addObject(num(1));
    loop->addObject(loop);
    EXPECT_EQ(write(loop, false, false, 0).error, "Nested too deep");
    loop->removeAllObjects();  // break the cycle
}

TEST(ZJsonWriter, SortsKeys) {
    auto d = Dictionary::withStringPairs({{"b", num(1)}, {"a", num(2)}, {"C", num(3)}, {"\xE4\xB8\xAD", num(4)}});
    // Unsorted keys keep their insertion order. Sorted ones follow character codes, not the
    // alphabet: C is 0x43 and comes before a at 0x61, and the Chinese key comes last.
    EXPECT_EQ(*write(d).text, "{\"b\":1,\"a\":2,\"C\":3,\"\xE4\xB8\xAD\":4}");
    EXPECT_EQ(*write(d, true).text, "{\"C\":3,\"a\":2,\"b\":1,\"\xE4\xB8\xAD\":4}");
    ZJsonWriter w;
    w.setSortKeys(true);
    // By length only: equal lengths keep their first order.
    w.setSortKeysComparator([](const Id& a, const Id& b) {
        // Sizes are compared, not subtracted, since they are unsigned. x > y gives 0 or 1, so the
        // result is -1, 0 or 1; b and a both have length 1, compare as 0 and stay in that order.
        auto x = asString(a)->size(), y = asString(b)->size();
        return x < y ? -1 : x > y;
    });
    auto e = Dictionary::withStringPairs({{"ccc", num(1)}, {"b", num(2)}, {"a", num(3)}, {"dd", num(4)}});
    EXPECT_EQ(*w.stringWithObject(e), R"({"b":2,"a":3,"dd":4,"ccc":1})");
}

TEST(ZJsonWriter, HumanReadableLayout) {
    auto d = Dictionary::withStringPairs({{"a", arr({num(1), num(2)})}});
    EXPECT_EQ(*write(d, false, true).text, "{\n  \"a\": [\n    1,\n    2\n  ]\n}");
    // An empty container still breaks the line before its closing bracket, here at the top and
    // below inside an array.
    EXPECT_EQ(*write(Dictionary::dictionary(), false, true).text, "{\n}");
    EXPECT_EQ(*write(arr({Array::array(), Dictionary::dictionary()}), false, true).text, "[\n  [\n  ],\n  {\n  }\n]");
}

TEST(ZJsonWriter, ProxiesStandInForTheirObjects) {
    auto p = std::make_shared<Proxy>(Dictionary::withStringPairs({{"k", str("v")}}));
    EXPECT_EQ(*write(p).text, R"({"k":"v"})");
    EXPECT_EQ(*write(arr({std::make_shared<Proxy>(str("s"))})).text, R"(["s"])");
    // A proxy that answers itself is refused, not followed for ever.
    EXPECT_FALSE(write(std::make_shared<Proxy>(nullptr)).text);
    EXPECT_FALSE(write(arr({std::make_shared<Proxy>(nullptr)})).text);
}

TEST(ZJsonWriter, ErrorObjectsAndRepresentation) {
    ZJsonWriter w;
    Ref<Error> err;
    EXPECT_FALSE(w.stringWithObject(num(1), &err));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->localizedDescription(), "Not valid type for JSON");
    captureLogForTesting();
    EXPECT_EQ(*JSONRepresentation(arr({str("x")})), R"(["x"])");
    EXPECT_FALSE(JSONRepresentation(str("x")));
    EXPECT_EQ(captureLogForTesting(),
              std::vector<std::string>{"-JSONRepresentation failed. Error is: Not valid type for JSON"});
    // The earlier failure on w does not stick: the same writer now succeeds.
    auto data = w.dataWithObject(arr({}));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->toString(), "[]");
}

TEST(ZJsonStreamWriter, RefusesWritesTheStateDoesNotAllow) {
    struct Case {
        const char* name;
        std::function<bool(ZJsonStreamWriter&)> lastWrite;  // after an open object or a closed array
        // True leaves an object open, waiting for a key; false closes the outermost array, after
        // which nothing more may be written.
        bool objectOpen;
        const char* error;
    } cases[] = {
        {"a number where a key belongs", [](ZJsonStreamWriter& w) { return w.writeNumber(*num(1)); }, true,
         "JSON object key must be string"},
        {"an array where a key belongs", [](ZJsonStreamWriter& w) { return w.writeArrayOpen(); }, true,
         "JSON object key must be string"},
        {"closing an array where a key belongs", [](ZJsonStreamWriter& w) { return w.writeArrayClose(); }, true,
         "JSON object key must be string"},
        {"a value after the outermost container", [](ZJsonStreamWriter& w) { return w.writeNull(); }, false,
         "Stream is closed"},
        {"a string after the outermost container", [](ZJsonStreamWriter& w) { return w.writeString(*str("s")); }, false,
         "Stream is closed"},
        {"a second document", [](ZJsonStreamWriter& w) { return w.writeArrayOpen(); }, false, "Stream is closed"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZJsonStreamWriterAccumulator out;
        ZJsonStreamWriter w;
        w.setDelegate(&out);
        if (c.objectOpen) {
            ASSERT_TRUE(w.writeObjectOpen());
        } else {
            ASSERT_TRUE(w.writeArrayOpen());
            ASSERT_TRUE(w.writeArrayClose());
        }
        std::string before = out.data();
        EXPECT_FALSE(c.lastWrite(w));
        EXPECT_EQ(w.error(), c.error);
        EXPECT_EQ(out.data(), before) << "nothing written";
    }
    // A string is what a key place takes.
    ZJsonStreamWriterAccumulator out;
    ZJsonStreamWriter w;
    w.setDelegate(&out);
    // The && chain fixes the order of the calls and stops at the first refusal: k takes the key
    // place, so true is then allowed as its value.
    EXPECT_TRUE(w.writeObjectOpen() && w.writeString(*str("k")) && w.writeBool(true) && w.writeObjectClose());
    EXPECT_EQ(out.data(), R"({"k":true})");
}
