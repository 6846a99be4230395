// Bad input both parsers must keep refusing (or accepting) exactly as they do: the verdict, the
// error text and, for the second parser, the offset. Scanner speed-ups are checked against these.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "json/zjson/ZJsonParser.h"
#include "json/zkjson/JSONDecoder.h"
#include "platform/ns/Foundation.h"

using namespace ns;
using namespace std::string_literals;

namespace {

// A compact picture of a parsed value: numbers carry their type ('q', 'Q', 'd', or 'D' for an
// exact decimal), strings show bytes outside printable ASCII as \xNN.
std::string picture(const Id& v) {
    if (auto* s = asString(v)) {
        std::string out = "\"";
        for (unsigned char c : *s) {
            char buf[8];
            // The quote and the backslash are escaped along with the unprintable bytes, so a
            // backslash in a picture always starts an escape. A line feed prints as \x0A and a
            // quote as \x22.
            if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\')
                std::snprintf(buf, sizeof buf, "\\x%02X", c), out += buf;
            else
                out += static_cast<char>(c);
        }
        return out + "\"";
    }
    if (isNull(v)) return "null";
    if (auto* n = as<Number>(v)) {
        // Booleans are Numbers here as well, so they have to be picked out before the type letter
        // is added.
        if (n->isBoolean()) return n->boolValue() ? "true" : "false";
        // A Decimal is also a Number and would otherwise show its objCType. With the 'D' in front,
        // 0.5 prints as D:0.5 from the first parser and as d:0.5 from the second, although the
        // value is the same.
        return std::string(1, as<Decimal>(v) ? 'D' : n->objCType()) + ":" + description(v);
    }
    if (auto* a = as<Array>(v)) {
        std::string out = "[";
        for (std::size_t i = 0; i < a->count(); ++i) out += (i ? "," : "") + picture(a->objectAtIndex(i));
        return out + "]";
    }
    if (auto* d = as<Dictionary>(v)) {
        std::string out = "{";
        // Pairs are written in the dictionary's own enumeration order, not sorted, so the expected
        // texts below also fix that order. The text starts as a lone "{", so a size above 1 means
        // that a pair has already been written and a comma is due.
        d->enumerateKeysAndObjects([&](const Id& k, const Id& o, bool&) {
            out += (out.size() > 1 ? "," : "") + picture(k) + ":" + picture(o);
        });
        return out + "}";
    }
    // A value of another kind gives a text that no case expects, so it shows up as a mismatch.
    return "?";
}

// The value's picture, or the error text.
std::string firstParser(std::string_view text) {
    ZJsonParser p;
    Id v = p.objectWithString(text);
    // The error belongs to the parser and has to be read while `p` is still alive.
    return v ? picture(v) : p.error();
}

// The value's picture, or the error text and " @" with the offset it names.
std::string secondParser(std::string_view text) {
    JSONDecoder d;
    Ref<Error> err;
    // The length is passed explicitly, so NUL bytes inside the text count as input and do not end
    // it.
    Id v = d.objectWithUTF8String(text.data(), text.size(), &err);
    if (v) return picture(v);
    // A failure that leaves no error gets a text of its own, so the comparison fails with a
    // readable message and the null error is not dereferenced.
    if (!err) return "nil without an error";
    return err->localizedDescription() + " @" + description((*err->userInfo())[kZKAtIndexKey]);
}

// The input is a std::string because some cases contain NUL bytes, which a plain C string would be
// cut at.
struct Case {
    std::string json;
    std::string first;   // what the first parser gives
    std::string second;  // what the second parser gives
};

// Takes a pointer range so that arrays of different lengths can share it. The checks do not stop
// at a mismatch, so one run reports every case that differs.
void expectOutcomes(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        EXPECT_EQ(firstParser(c->json), c->first) << c->json;
        EXPECT_EQ(secondParser(c->json), c->second) << c->json;
    }
}

// The second parser gives this text for an unfinished literal as well as for a byte that starts no
// token.
const char* kUnexpectedToken =
    "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', 'NUMBER'.";

}  // namespace

TEST(JsonBadInput, TruncatedAtEveryByte) {
    const std::string doc = R"({"k":[1,-2.5e+3,"x\u00e9\n中",true,false,null,{}],"\uD83D\uDE00":0.5})";
    // The whole document must parse before its prefixes mean anything. The parsers differ only in
    // number types: the first gives Q for 1 and an exact decimal for -2.5e+3, the second gives q
    // and d.
    EXPECT_EQ(firstParser(doc),
              R"({"k":[Q:1,D:-2500,"x\xC3\xA9\x0A\xE4\xB8\xAD",true,false,null,{}],"\xF0\x9F\x98\x80":D:0.5})");
    EXPECT_EQ(secondParser(doc),
              R"({"k":[q:1,d:-2500,"x\xC3\xA9\x0A\xE4\xB8\xAD",true,false,null,{}],"\xF0\x9F\x98\x80":d:0.5})");
    // The second parser's verdict by prefix length; the offset is the length unless given.
    const char* kEnd = "Reached the end of the buffer.";
    const char* kString = "Invalid string.";
    const char* kNumber = "Invalid number.";
    // Both ends of a run are included. Nine bytes end at a lone '-', an invalid number; the tenth
    // adds '2', which completes the number, so only the closing brackets are missing. At 27 and 28
    // bytes the three-byte character is cut, and the offset stays at its first byte, 26. A literal
    // that touches the end is refused even when complete: 35 bytes end with the whole of `true`,
    // yet the error names offset 31, where it starts.
    struct Run {
        std::size_t from, to;
        const char* error;
        int index;  // -1: the prefix length
    } runs[] = {
        {0, 1, kEnd, -1},
        {2, 3, kString, -1},
        {4, 8, kEnd, -1},
        {9, 9, kNumber, -1},
        {10, 10, kEnd, -1},
        {11, 11, kNumber, -1},
        {12, 12, kEnd, -1},
        {13, 14, kNumber, -1},
        {15, 16, kEnd, -1},
        {17, 26, kString, -1},
        {27, 28, "End of buffer reached while parsing UTF8 in \"\" string.", 26},
        {29, 29, kString, -1},
        {30, 31, kEnd, -1},
        {32, 35, kUnexpectedToken, 31},
        {36, 36, kEnd, -1},
        {37, 41, kUnexpectedToken, 36},
        {42, 42, kEnd, -1},
        {43, 46, kUnexpectedToken, 42},
        {47, 51, kEnd, -1},
        {52, 64, kString, -1},
        {65, 67, kEnd, -1},
        {68, 68, kNumber, -1},
        {69, 69, kEnd, -1},
    };
    // Counts the prefixes checked, so that a gap left in the table when the document is edited
    // does not pass unnoticed.
    std::size_t covered = 0;
    for (const Run& r : runs) {
        for (std::size_t n = r.from; n <= r.to; ++n, ++covered) {
            std::string cut = doc.substr(0, n);
            // The first parser does not tell the cuts apart: a split character, number or literal
            // is reported like a missing bracket.
            EXPECT_EQ(firstParser(cut), "Unexpected end of input") << n;
            std::size_t at = r.index < 0 ? n : static_cast<std::size_t>(r.index);
            EXPECT_EQ(secondParser(cut), std::string(r.error) + " @" + std::to_string(at)) << n;
        }
    }
    // The runs cover lengths 0 to 69, which is 70 prefixes for 70 bytes. The full length is left
    // out because it parses.
    EXPECT_EQ(covered, doc.size());
}

TEST(JsonBadInput, InvalidUTF8) {
    // The cases go from overlong forms (C0 80 to F0 80 80 AF) through encoded surrogates (ED A0 80
    // and on) and values above U+10FFFF (F4 90 80 80) to bytes that cannot start a sequence, and a
    // sequence cut short by the quote. The offset is where the bad sequence starts: 2 after `["`,
    // and 3 when an 'a' comes first. The last case is well formed and must pass, U+FFFD included,
    // so that a stricter check does not refuse good text.
    const Case cases[] = {
        {"[\"\xC0"
         "\x80"
         "\"]",
         "Broken Unicode encoding", "Illegal UTF8 sequence found in \"\" string. @2"},
        {"[\"\xC1"
         "\xBF"
         "\"]",
         "Broken Unicode encoding", "Illegal UTF8 sequence found in \"\" string. @2"},
        {"[\"\xE0"
         "\x80"
         "\xAF"
         "\"]",
         "Broken Unicode encoding", "Illegal UTF8 sequence found in \"\" string. @2"},
        {"[\"\xF0"
         "\x80"
         "\x80"
         "\xAF"
         "\"]",
         "Broken Unicode encoding", "Illegal UTF8 sequence found in \"\" string. @2"},
        {"[\"\xED"
         "\xA0"
         "\x80"
         "\"]",
         "Broken Unicode encoding", "Illegal UTF8 sequence found in \"\" string. @2"},
        {"[\"\xED"
         "\xBF"
         "\xBF"
         "\"]",
         "Broken Unicode encoding", "Illegal UTF8 sequence found in \"\" string. @2"},
        {"[\"\xED"
         "\xA0"
         "\xBD"
         "\xED"
         "\xB8"
         "\x80"
         "\"]",
         "Broken Unicode encoding", "Illegal UTF8 sequence found in \"\" string. @2"},
        {"[\"\xF4"
         "\x90"
         "\x80"
         "\x80"
         "\"]",
         "Broken Unicode encoding", "Illegal UTF8 sequence found in \"\" string. @2"},
        {"[\"\xF5"
         "\x80"
         "\x80"
         "\x80"
         "\"]",
         "Broken Unicode encoding", "Illegal UTF8 sequence found in \"\" string. @2"},
        {"[\"\xF8"
         "\x88"
         "\x80"
         "\x80"
         "\x80"
         "\"]",
         "Broken Unicode encoding", "Illegal UTF8 sequence found in \"\" string. @2"},
        {"[\"\xFE"
         "\"]",
         "Broken Unicode encoding", "Illegal UTF8 sequence found in \"\" string. @2"},
        {"[\"\xFF"
         "\"]",
         "Broken Unicode encoding", "Illegal UTF8 sequence found in \"\" string. @2"},
        {"[\"\x80"
         "\"]",
         "Broken Unicode encoding", "Illegal UTF8 sequence found in \"\" string. @2"},
        {"[\"a\xE4"
         "\xB8"
         "\"]",
         "Broken Unicode encoding", "Illegal UTF8 sequence found in \"\" string. @3"},
        {"{\"\xFF"
         "\":1}",
         "Broken Unicode encoding", "Illegal UTF8 sequence found in \"\" string. @2"},
        {"[\"\xEF"
         "\xBF"
         "\xBD"
         "\xF0"
         "\x9F"
         "\x98"
         "\x80"
         "\"]",
         "[\"\\xEF\\xBF\\xBD\\xF0\\x9F\\x98\\x80\"]", "[\"\\xEF\\xBF\\xBD\\xF0\\x9F\\x98\\x80\"]"},
    };
    expectOutcomes(std::begin(cases), std::end(cases));
}

TEST(JsonBadInput, LoneAndReversedSurrogateEscapes) {
    const Case cases[] = {
        {"[\"\\uD800\"]", "Unexpected end of input",
         "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode escape sequence. @8"},
        {"[\"\\uDC00\"]", "Invalid high character in surrogate pair", "Illegal \\u Unicode escape sequence. @2"},
        {"[\"\\uDC00\\uD800\"]", "Invalid high character in surrogate pair", "Illegal \\u Unicode escape sequence. @2"},
        {"[\"\\uD800\\uD800\"]", "Invalid low character in surrogate pair", "Illegal \\u Unicode escape sequence. @8"},
        {"[\"\\uD800x\"]", "Unexpected end of input",
         "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode escape sequence. @8"},
        {"[\"\\uD800\\n\"]", "Unexpected end of input",
         "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode escape sequence. @8"},
        {"[\"\\uD83D\\uDE00\"]", "[\"\\xF0\\x9F\\x98\\x80\"]", "[\"\\xF0\\x9F\\x98\\x80\"]"},
        {"[\"\\uDBFF\\uDFFF\"]", "[\"\\xF4\\x8F\\xBF\\xBF\"]", "[\"\\xF4\\x8F\\xBF\\xBF\"]"},
    };
    expectOutcomes(std::begin(cases), std::end(cases));
}

TEST(JsonBadInput, NumbersAtTheLimits) {
    // Too long for any integer type, this makes the second parser fail as an integer but succeed
    // once a fraction and an exponent turn it into a double.
    const std::string digits400(400, '1');
    // The parsers differ on purpose-built edges. The first loses the sign of -0 and keeps 19-digit
    // integers as decimals; the second needs a double for -0 and moves from q to Q at
    // 9223372036854775808. The first also refuses 1.7976931348623157e308, which a double can hold.
    // The second parser's range errors name the offset just past the number: `[1e309` is six
    // bytes, so 6, and the 400 digits after the bracket give 401. With .5e-300 added, the first
    // parser keeps only the leading digits and fills up with zeros.
    const Case cases[] = {
        {"[-0]", "[q:0]", "[d:-0]"},
        {"[-0.0]", "[D:0]", "[d:-0]"},
        {"[0e0]", "[D:0]", "[d:0]"},
        {"[1e309]", "Number exponent out of range",
         "The value '1e309' could not be represented as a 'double' due to overflow. @6"},
        {"[-1e309]", "Number exponent out of range",
         "The value '-1e309' could not be represented as a 'double' due to overflow. @7"},
        {"[1e-400]", "Number exponent out of range",
         "The value '1e-400' could not be represented as a 'double' due to underflow. @7"},
        {"[9223372036854775807]", "[D:9223372036854775807]", "[q:9223372036854775807]"},
        {"[9223372036854775808]", "[D:9223372036854775808]", "[Q:9223372036854775808]"},
        {"[-9223372036854775808]", "[D:-9223372036854775808]", "[q:-9223372036854775808]"},
        {"[-9223372036854775809]", "[D:-9223372036854775809]",
         "The value '-9223372036854775809' exceeded the minimum value that could be represented: -9223372036854775808. "
         "@21"},
        {"[18446744073709551615]", "[D:18446744073709551615]", "[Q:18446744073709551615]"},
        {"[18446744073709551616]", "[D:18446744073709551616]",
         "The value '18446744073709551616' exceeded the maximum value that could be represented: 18446744073709551615. "
         "@21"},
        {"[1.7976931348623157e308]", "Number exponent out of range", "[d:1.7976931348623157e+308]"},
        {"[4.9e-324]", "Number exponent out of range", "[d:5e-324]"},
        {"[" + digits400 + "]", "Number exponent out of range",
         ("The value '" + digits400 +
          "' exceeded the maximum value that could be represented: 18446744073709551615. @401")},
        {"[" + digits400 + ".5e-300]",
         "[D:1111111111111111111111111111111111111100000000000000000000000000000000000000000000000000000000000000]",
         "[d:1.111111111111111e+99]"},
    };
    expectOutcomes(std::begin(cases), std::end(cases));
}

TEST(JsonBadInput, NestingTenThousandDeepIsAClearError) {
    // Properly closed, so the depth is the only thing wrong with the input.
    std::string arrays = std::string(10000, '[') + std::string(10000, ']');
    std::string objects;
    for (int i = 0; i < 10000; ++i) objects += "{\"a\":";
    objects += "1" + std::string(10000, '}');
    // The offset is just past the opening that goes one too deep. The 513th '[' is at offset 512,
    // giving 513; each `{"a":` takes five bytes, so the 513th '{' is at 2560, giving 2561.
    const Case cases[] = {
        {arrays, "Input depth exceeds max depth of 32", "Arrays and objects nest deeper than 512 levels. @513"},
        {objects, "Input depth exceeds max depth of 32", "Arrays and objects nest deeper than 512 levels. @2561"},
    };
    expectOutcomes(std::begin(cases), std::end(cases));
    // The first parser's limit of 32 is only a default. Raised above 10000, it must let the same
    // two texts through, and one parser must serve both in turn.
    ZJsonParser deep;
    deep.setMaxDepth(20000);
    EXPECT_TRUE(deep.objectWithString(arrays));
    EXPECT_TRUE(deep.objectWithString(objects));
}

TEST(JsonBadInput, DuplicateKeysKeepTheLastValue) {
    const Case cases[] = {
        {"{\"a\":1,\"a\":2}", "{\"a\":Q:2}", "{\"a\":q:2}"},
        {"{\"a\":1,\"b\":2,\"a\":3}", "{\"a\":Q:3,\"b\":Q:2}", "{\"a\":q:3,\"b\":q:2}"},
        {"{\"a\":1,\"\\u0061\":2}", "{\"a\":Q:2}", "{\"a\":q:2}"},
    };
    expectOutcomes(std::begin(cases), std::end(cases));
}

TEST(JsonBadInput, NulBytesInsideAStringAndAfterTheDocument) {
    const Case cases[] = {
        {"[\"a\x00"
         "b\"]"s,
         "Unescaped control character [0x00]", "Invalid character < 0x20 found in string: 0x00. @3"},
        {"[\"a\\u0000b\"]", "[\"a\\x00b\"]", "[\"a\\x00b\"]"},
        {"[1]\x00"s, "Illegal start of token [",
         "A valid JSON object was parsed but there were additional non-white-space characters remaining. @3"},
        {"[1] \x00"s, "Illegal start of token [",
         "A valid JSON object was parsed but there were additional non-white-space characters remaining. @4"},
        {"{\"\x00"
         "\":1}"s,
         "Unescaped control character [0x00]", "Invalid character < 0x20 found in string: 0x00. @2"},
        {"\x00"
         "[1]"s,
         "Illegal start of token [",
         "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', 'NUMBER'. @0"},
    };
    expectOutcomes(std::begin(cases), std::end(cases));
}
