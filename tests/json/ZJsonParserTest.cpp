/*
 * Pins down how text becomes values, both through the parser that takes a whole document and
 * through the stream parser fed in pieces. In the stream tests the parser reports to an adapter,
 * which hands finished values to its own delegate, either an accumulator holding the result or a
 * local collector. Most whole-document tests go through two helpers that use a new parser per
 * call, so settings and errors do not carry over. Error texts are compared in full, so rewording
 * one breaks these tests.
 */
#include <gtest/gtest.h>

#include "json/zjson/ZJsonParser.h"
#include "json/zjson/ZJsonParsing.h"
#include "json/zjson/ZJsonStreamParser.h"
#include "json/zjson/ZJsonStreamParserAccumulator.h"
#include "json/zjson/ZJsonStreamParserAdapter.h"
#include "platform/ns/Foundation.h"
#include "platform/ns/Log.h"

using namespace ns;

namespace {

struct Parsed {
    Id value;
    std::string error;
};

Parsed parse(std::string_view text, unsigned maxDepth = 32) {
    ZJsonParser p;
    p.setMaxDepth(maxDepth);
    Id v = p.objectWithString(text);
    return {v, p.error()};
}

// The first element of a one-element array.
Id first(std::string_view text) {
    // Null covers a failed parse, an outermost object and an empty array alike; parse() is the one
    // to use when the reason matters.
    auto r = parse(text);
    auto* a = as<Array>(r.value);
    return a && a->count() ? a->objectAtIndex(0) : nullptr;
}

}  // namespace

TEST(ZJsonParser, BuildsMutableCollectionsOfTheRightKinds) {
    auto r = parse(R"({"a":[1,-2,"x",true,false,null,{}],"b":[],"a":"last"})");
    ASSERT_TRUE(r.value) << r.error;
    auto* d = as<MutableDictionary>(r.value);
    ASSERT_TRUE(d);
    // Three members but two distinct keys: the second "a" replaces the first instead of adding an
    // entry.
    EXPECT_EQ(d->count(), 2u);
    EXPECT_EQ(*asString((*d)["a"]), "last");  // a repeated key keeps the value that comes last
    auto empty = asRef<MutableArray>((*d)["b"]);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->count(), 0u);

    auto a = asRef<MutableArray>(first(R"([[1,-2,"x",true,false,null,{}]])"));
    ASSERT_TRUE(a);
    // Sign picks the integer type: 1 is stored unsigned as 'Q' and -2 signed as 'q'.
    EXPECT_EQ(as<Number>(a->objectAtIndex(0))->objCType(), 'Q');
    EXPECT_EQ(as<Number>(a->objectAtIndex(1))->objCType(), 'q');
    // Comparing two Ids compares pointers, so these lines demand the shared true, false and null
    // objects, not merely equal ones.
    EXPECT_EQ(a->objectAtIndex(3), Number::numberWithBool(true));
    EXPECT_EQ(a->objectAtIndex(4), Number::numberWithBool(false));
    EXPECT_EQ(a->objectAtIndex(5), Null::null());
    EXPECT_TRUE(as<MutableDictionary>(a->objectAtIndex(6)));
}

TEST(ZJsonParser, ClassifiesNumbers) {
    // Plain integers of up to 18 digits become 64-bit numbers; 19 digits, a fraction or an
    // exponent give an exact decimal, even when the value is whole, as with 1E2. Minus zero keeps
    // the signed type but prints as 0.
    struct Case {
        const char* json;
        char type;         // 'q', 'Q' or 'D' for an exact decimal
        const char* text;  // the value's own text
    } cases[] = {
        {"[5]", 'Q', "5"},
        {"[-5]", 'q', "-5"},
        {"[0]", 'Q', "0"},
        {"[-0]", 'q', "0"},
        {"[1.50]", 'D', "1.5"},
        {"[1E2]", 'D', "100"},
        {"[-0.5]", 'D', "-0.5"},
        {"[123456789012345678]", 'Q', "123456789012345678"},
        {"[-123456789012345678]", 'q', "-123456789012345678"},
        {"[1234567890123456789]", 'D', "1234567890123456789"},
        {"[-98765432109876543210]", 'D', "-98765432109876543210"},
        {"[0.000000000000000000001]", 'D', "0.000000000000000000001"},
        {"[2.5e-3]", 'D', "0.0025"},
        {"[1e+3]", 'D', "1000"},
    };
    for (auto& c : cases) {
        Id v = first(c.json);
        ASSERT_TRUE(v) << c.json;
        if (c.type == 'D') {
            ASSERT_TRUE(as<Decimal>(v)) << c.json;
        } else {
            ASSERT_FALSE(as<Decimal>(v)) << c.json;
            EXPECT_EQ(as<Number>(v)->objCType(), c.type) << c.json;
        }
        EXPECT_EQ(description(v), c.text) << c.json;
    }
    // The digits are kept as written: 1.50 is 150 with exponent -2, not 15 with -1, though its
    // description drops the zero. Likewise 1E2 stays 1 with exponent 2 and is not expanded to 100.
    auto d = asRef<Decimal>(first("[1.50]"));
    EXPECT_EQ(d->mantissa(), 150u);
    EXPECT_EQ(d->exponent(), -2);
    auto e = asRef<Decimal>(first("[1E2]"));
    EXPECT_EQ(e->mantissa(), 1u);
    EXPECT_EQ(e->exponent(), 2);
}

TEST(ZJsonParser, ReportsErrorsWithTheirExactTexts) {
    // Position is judged before a token is complete: [1 2 fails at once because no number may
    // follow a value, while [1,2 is merely unfinished, since more digits could come. The three
    // rows for broken encoding are a lead byte without its follower, an encoded surrogate and an
    // overlong zero. A bad character outside a string is quoted by its first byte only, as with
    // \xE4.
    struct Case {
        // A std::string and not a C string, because one row has a zero byte inside its seven bytes
        // and would otherwise be cut there.
        std::string json;
        const char* error;
    } cases[] = {
        {"", "Unexpected end of input"},
        {"   ", "Unexpected end of input"},
        {"[1,", "Unexpected end of input"},
        {"[nul", "Unexpected end of input"},
        {"[\"abc", "Unexpected end of input"},
        {"5", "Token 'number' not expected before outer-most array or object"},
        {"\"s\"", "Token 'string' not expected before outer-most array or object"},
        {"[1,]", "Token 'end of array' not expected as array value"},
        {"{\"a\":1,}", "Token 'end of object' not expected in place of object key"},
        {"[1 2]", "Token 'number' not expected after array value"},
        {"[1 2", "Token 'number' not expected after array value"},
        {"[1,2", "Unexpected end of input"},
        {"[\"\\uD834\\uDD1E\"", "Unexpected end of input"},
        {"{1:2}", "Token 'number' not expected at beginning of object"},
        {"{\"a\" 1}", "Token 'number' not expected after object key"},
        {"{\"a\":}", "Token 'end of object' not expected as object value"},
        {"{\"a\":1 \"b\"}", "Token 'string' not expected after object value"},
        {"[][]", "Token 'start of array' not expected after outer-most array or object"},
        {"[01]", "Leading zero is illegal in number"},
        {"[-01]", "Leading zero is illegal in number"},
        {"[+1]", "Leading + is illegal in number"},
        {"[-]", "No digits after initial minus"},
        {"[-x]", "No digits after initial minus"},
        {"[1.]", "No digits after decimal point"},
        {"[1e]", "No digits in exponent"},
        {"[1e+]", "No digits in exponent"},
        {"[.5]", "Illegal start of token [.]"},
        {"[x]", "Illegal start of token [x]"},
        {"[tru ]", "Expected 'true' after initial 't'"},
        {"[fals ]", "Expected 'false' after initial 'f'"},
        {"[nulL]", "Expected 'null' after initial 'n'"},
        {"[\"a\tb\"]", "Unescaped control character [0x09]"},
        {std::string("[\"a\0b\"]", 7), "Unescaped control character [0x00]"},
        {"[\"\\x\"]", "Illegal escape character"},
        {"[\"\\u12G4\"]", "Invalid hex quad"},
        {"[\"\\uD834abcdef\"]", "Missing low character in surrogate pair"},
        {"[\"\\uD834\\u0041\"]", "Invalid low character in surrogate pair"},
        {"[\"\\uDD1E\"]", "Invalid high character in surrogate pair"},
        {"[\"\\uD834\\uDD", "Unexpected end of input"},
        {"[\"\xC3\x28\"]", "Broken Unicode encoding"},
        {"[\"\xED\xA0\x80\"]", "Broken Unicode encoding"},
        {"[\"\xC0\x80\"]", "Broken Unicode encoding"},
        {"[\xE4\xB8\xAD]", "Illegal start of token [\xE4]"},
        {"[1e70000]", "Number exponent out of range"},
        {"[1e-70000]", "Number exponent out of range"},
        {"[1e65536]", "Number exponent out of range"},
        {"[12345678901234567890e200]", "Number exponent out of range"},
    };
    for (auto& c : cases) {
        auto r = parse(c.json);
        EXPECT_FALSE(r.value) << c.json;
        EXPECT_EQ(r.error, c.error) << c.json;
    }
}

TEST(ZJsonParser, ExponentsThatOnceWrappedAreRefusedNotChanged) {
    // 65537 wrapped to 1 in 16 bits: the text must never read as 10.
    auto r = parse("[1e65537]");
    EXPECT_FALSE(r.value);
    // A zero mantissa is zero at any exponent, so this text is accepted although 1e65536 is
    // refused.
    EXPECT_EQ(description(first("[0e99999]")), "0");
}

TEST(ZJsonParser, DepthLimit) {
    auto nest = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
    // The limit is inclusive: 32 open brackets pass and the 33rd fails.
    EXPECT_TRUE(parse(nest(32)).value);
    auto r = parse(nest(33));
    EXPECT_FALSE(r.value);
    EXPECT_EQ(r.error, "Input depth exceeds max depth of 32");
    EXPECT_EQ(parse(nest(3), 2).error, "Input depth exceeds max depth of 2");
    // Deep hostile input ends at the limit without recursing.
    EXPECT_EQ(parse(std::string(1000000, '[')).error, "Input depth exceeds max depth of 32");
    EXPECT_TRUE(parse(nest(5000), 10000).value);
}

TEST(ZJsonParser, DecodesEscapesAndSurrogatePairs) {
    struct Case {
        const char* json;
        std::string text;
    } cases[] = {
        {R"(["a\"b\\c\/d\b\f\n\r\t"])", "a\"b\\c/d\b\f\n\r\t"},
        {R"(["\u00e9\u4E2D"])", "\xC3\xA9\xE4\xB8\xAD"},
        {R"(["\uD834\uDD1E"])", "\xF0\x9D\x84\x9E"},
        {R"(["x\u0000y"])", std::string("x\0y", 3)},
        {"[\"\xE4\xB8\xAD\xE6\x96\x87\"]", "\xE4\xB8\xAD\xE6\x96\x87"},
    };
    // The pair D834 DD1E joins as 0x10000 + 0x34 * 0x400 + 0x11E = 0x1D11E, which UTF-8 writes as
    // the four bytes F0 9D 84 9E.
    for (auto& c : cases) {
        Id v = first(c.json);
        ASSERT_TRUE(asString(v)) << c.json;
        EXPECT_EQ(*asString(v), c.text) << c.json;
    }
    // length() counts UTF-16 units: this one character takes four UTF-8 bytes but two units.
    EXPECT_EQ(String::make(*asString(first(R"(["\uD834\uDD1E"])")))->length(), 2u);
    // A string with an escape is the mutable string built while decoding; one without is not.
    EXPECT_TRUE(as<MutableString>(first(R"(["a\nb"])")));
    EXPECT_FALSE(as<MutableString>(first(R"(["ab"])")));
}

TEST(ZJsonParser, WhitespaceAroundTheDocumentIsFine) {
    EXPECT_TRUE(parse(" \t\r\n[ 1 , { \"a\" : 2 } ] \n").value);
    EXPECT_FALSE(parse("\f[]").value);  // form feed is not whitespace
}

TEST(ZJsonParser, NilInputAndErrorObjects) {
    ZJsonParser p;
    EXPECT_FALSE(p.objectWithData(nullptr));
    EXPECT_EQ(p.error(), "Input was 'nil'");
    Ref<Error> err;
    EXPECT_FALSE(p.objectWithString("[", &err));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code(), 0);
    EXPECT_EQ(err->localizedDescription(), "Unexpected end of input");
    // The result is dropped here: the call clears the way so that the one below returns just the
    // lines logged in between.
    captureLogForTesting();
    EXPECT_TRUE(JSONValue(Data::withString("{\"k\":[]}")));
    EXPECT_FALSE(JSONValue("{"));
    EXPECT_FALSE(JSONValue(Ref<Data>()));
    // Failures go to the system log, one line each; a success logs nothing.
    EXPECT_EQ(captureLogForTesting(), (std::vector<std::string>{"-JSONValue failed. Error is: Unexpected end of input",
                                                                "-JSONValue failed. Error is: Input was 'nil'"}));
}

TEST(ZJsonStreamParser, AcceptsInputInPiecesAndSeveralDocuments) {
    ZJsonStreamParserAccumulator acc;
    ZJsonStreamParserAdapter adapter;
    // Delegates are set by address, so the accumulator and adapter are declared before the parser
    // and outlive it.
    adapter.setDelegate(&acc);
    ZJsonStreamParser parser;
    parser.setDelegate(&adapter);
    std::string text = R"({"name":"\u4e2d\u6587","n":-12.5e1,"list":[true,null]})";
    // Stops one byte short of the end. The text is complete only with its last brace, so each
    // earlier byte must leave the parser waiting.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        EXPECT_EQ(parser.parse(reinterpret_cast<const uint8_t*>(&text[i]), 1), ZJsonStreamParserWaitingForData) << i;
    EXPECT_EQ(parser.parse(reinterpret_cast<const uint8_t*>(&text.back()), 1), ZJsonStreamParserComplete);
    EXPECT_TRUE(isEqual(acc.value(), ZJsonParser().objectWithString(text)));
    // -12.5e1 is mantissa 125 with exponent -1 + 1 = 0, so the exact decimal prints as -125
    // although it arrived a byte at a time.
    EXPECT_EQ(description((*as<Dictionary>(acc.value()))["n"]), "-125");

    ZJsonStreamParser multi;
    ZJsonStreamParserAdapter adapter2;
    std::vector<Id> docs;
    struct Collect : ZJsonStreamParserAdapterDelegate {
        std::vector<Id>* out;
        void parserFoundArray(ZJsonStreamParser&, const Ref<MutableArray>& a) override { out->push_back(a); }
        void parserFoundObject(ZJsonStreamParser&, const Id& o) override { out->push_back(o); }
    } collect;
    collect.out = &docs;
    adapter2.setDelegate(&collect);
    multi.setDelegate(&adapter2);
    multi.setSupportMultipleDocuments(true);
    // Two documents are complete and reach the collector. The third has only its opening bracket,
    // so the status is waiting, not complete, and nothing is delivered for it.
    std::string two = "[1] {\"a\":2} [";
    EXPECT_EQ(multi.parse(reinterpret_cast<const uint8_t*>(two.data()), two.size()), ZJsonStreamParserWaitingForData);
    EXPECT_EQ(docs.size(), 2u);
}

TEST(ZJsonStreamParserAdapter, LevelsToSkipHandsOverEachElement) {
    std::vector<Id> got;
    struct Collect : ZJsonStreamParserAdapterDelegate {
        std::vector<Id>* out;
        void parserFoundArray(ZJsonStreamParser&, const Ref<MutableArray>& a) override { out->push_back(a); }
        void parserFoundObject(ZJsonStreamParser&, const Id& o) override { out->push_back(o); }
    } collect;
    collect.out = &got;
    ZJsonStreamParserAdapter adapter;
    adapter.setDelegate(&collect);
    // With one level skipped, the outer array is not delivered itself; its four elements arrive
    // one by one, scalars included.
    adapter.setLevelsToSkip(1);
    ZJsonStreamParser parser;
    parser.setDelegate(&adapter);
    std::string text = R"([1,"two",[3],{"four":4}])";
    EXPECT_EQ(parser.parse(reinterpret_cast<const uint8_t*>(text.data()), text.size()), ZJsonStreamParserComplete);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(description(got[0]), "1");
    EXPECT_EQ(*asString(got[1]), "two");
    EXPECT_TRUE(as<Array>(got[2]));
    EXPECT_TRUE(as<Dictionary>(got[3]));
}

TEST(ZJsonStreamParser, ErrorStateIsFinal) {
    ZJsonStreamParserAccumulator acc;
    ZJsonStreamParserAdapter adapter;
    adapter.setDelegate(&acc);
    ZJsonStreamParser parser;
    parser.setDelegate(&adapter);
    EXPECT_EQ(parser.parse(reinterpret_cast<const uint8_t*>("[x"), 2), ZJsonStreamParserError);
    // A closing bracket cannot bring the parser back, and the error still names the x of the first
    // call, not anything in the second.
    EXPECT_EQ(parser.parse(reinterpret_cast<const uint8_t*>("]"), 1), ZJsonStreamParserError);
    EXPECT_EQ(parser.error(), "Illegal start of token [x]");
}

TEST(ZJsonStreamParser, KeepsWhatItStillNeedsOfEachPieceAfterTheCall) {
    // Each piece is handed over in one buffer that is overwritten after the call: an unfinished token
    // must have been kept by the parser, whatever the piece size.
    std::string text =
        R"({"name":"\u4e2d\u6587 caf\u00e9","n":-12.5e1,"long":"abcdefghijklmnopqrstuvwxyz","list":[true,null,123456]})";
    Id whole = ZJsonParser().objectWithString(text);
    ASSERT_TRUE(whole);
    for (std::size_t size : {1, 2, 3, 5, 7, 16, 40}) {
        ZJsonStreamParserAccumulator acc;
        ZJsonStreamParserAdapter adapter;
        adapter.setDelegate(&acc);
        ZJsonStreamParser parser;
        parser.setDelegate(&adapter);
        std::vector<uint8_t> piece;
        ZJsonStreamParserStatus status = ZJsonStreamParserWaitingForData;
        for (std::size_t at = 0; at < text.size(); at += size) {
            piece.assign(text.begin() + static_cast<std::ptrdiff_t>(at),
                         text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), at + size)));
            status = parser.parse(piece.data(), piece.size());
            // A parser still reading the old buffer would find # signs, and the comparison with
            // whole would fail.
            std::fill(piece.begin(), piece.end(), '#');
        }
        EXPECT_EQ(status, ZJsonStreamParserComplete) << size;
        EXPECT_TRUE(isEqual(acc.value(), whole)) << size;
    }
}

// A raw (unescaped) multi-byte character cut between two pieces waits for its other bytes instead of
// failing as broken UTF-8; a key, a value and a number cut anywhere read the same as the whole text.
TEST(ZJsonStreamParser, ARawCharacterCutBetweenPiecesWaitsForItsOtherBytes) {
    const std::string text = R"({"名称":"福建白茶😀","价格":-12.50})";
    Id whole = ZJsonParser().objectWithString(text);
    ASSERT_TRUE(whole);
    // The cut runs from 1 to size - 1, so neither piece is empty and the closing brace is in the
    // second. The first character of the key fills bytes 2 to 4, so cuts at 3 and 4 leave one or
    // two of its three bytes at the end of the first piece.
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
        ZJsonStreamParserAccumulator acc;
        ZJsonStreamParserAdapter adapter;
        adapter.setDelegate(&acc);
        ZJsonStreamParser parser;
        parser.setDelegate(&adapter);
        auto bytes = reinterpret_cast<const uint8_t*>(text.data());
        EXPECT_EQ(parser.parse(bytes, cut), ZJsonStreamParserWaitingForData) << cut << ": " << parser.error();
        EXPECT_EQ(parser.parse(bytes + cut, text.size() - cut), ZJsonStreamParserComplete) << cut;
        EXPECT_TRUE(isEqual(acc.value(), whole)) << cut;
    }
}
