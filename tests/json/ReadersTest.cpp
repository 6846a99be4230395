// The three JSON readers side by side: what one refuses, the others refuse too.
#include <gtest/gtest.h>

#include <cstring>

#include "json/zjson/ZJsonParser.h"
#include "json/zkjson/JSONDecoder.h"
#include "platform/ns/Foundation.h"
#include "platform/ns/JSONSerialization.h"
#include "tests/support/SmallStack.h"

using namespace ns;

// All eight rows stop right after the minus, and at is the offset of the byte there. In {"a":-.5}
// the minus is byte 5, so the offset is 6; in [1,- the text ends at the minus, so the offset is 4,
// one past the last byte. The first parser reports that last row as unfinished input, since more
// text could still supply a digit.
TEST(JsonReaders, AMinusNeedsADigitAfterIt) {
    struct Row {
        const char* json;
        const char* firstParserError;
        std::size_t at;  // the byte the second and third readers point at
    } rows[] = {
        {"[-.123]", "No digits after initial minus", 2}, {"{\"a\":-.5}", "No digits after initial minus", 6},
        {"[-e1]", "No digits after initial minus", 2},   {"[-E1]", "No digits after initial minus", 2},
        {"[-]", "No digits after initial minus", 2},     {"[- 1]", "No digits after initial minus", 2},
        {"[--1]", "No digits after initial minus", 2},   {"[1,-", "Unexpected end of input", 4},
    };
    for (const auto& r : rows) {
        ZJsonParser first;
        EXPECT_FALSE(first.objectWithString(r.json)) << r.json;
        EXPECT_EQ(first.error(), r.firstParserError) << r.json;

        Ref<Error> error;
        EXPECT_FALSE(JSONDecoder().objectWithUTF8String(r.json, std::strlen(r.json), &error)) << r.json;
        ASSERT_TRUE(error) << r.json;
        // The index is compared as text, so the check does not depend on which number type the
        // decoder stores under the key.
        EXPECT_EQ(description((*error->userInfo())[kZKAtIndexKey]), std::to_string(r.at)) << r.json;

        // Cleared so that the assertion below can pass only on an error this reader sets, not on
        // the one left by the decoder.
        error = nullptr;
        EXPECT_FALSE(JSONSerialization::JSONObjectWithData(r.json, 0, &error)) << r.json;
        ASSERT_TRUE(error) << r.json;
        auto* debug = asString(error->userInfo()->objectForStringKey(kDebugDescriptionErrorKey));
        ASSERT_TRUE(debug);
        // The space before the number and the full stop after it make the match exact: an expected
        // 2 is not satisfied by 12 or 20.
        EXPECT_TRUE(debug->ends_with("around byte " + std::to_string(r.at) + ".")) << r.json << ": " << *debug;
    }
}

// The first reader keeps numbers exact, so its range is the decimal's; the others give doubles.
TEST(JsonReaders, OnlyTheFirstRefusesExponentsBeyondItsDecimalRange) {
    // The edge depends on the mantissa too: 10e-129 equals 1e-128 and fits, and 1e128 fits as
    // 10e127, but 1e-129 would need a mantissa below one.
    struct Row {
        const char* json;
        bool firstAccepts;
    } rows[] = {
        {"[1e127]", true},  {"[1e-128]", true},  {"[10e-129]", true},    {"[1e128]", true},  // as 10e127
        {"[1e200]", false}, {"[1e-129]", false}, {"[-2.5e-200]", false},
    };
    for (const auto& r : rows) {
        ZJsonParser first;
        EXPECT_EQ(first.objectWithString(r.json) != nullptr, r.firstAccepts) << r.json;
        if (!r.firstAccepts) {
            EXPECT_EQ(first.error(), "Number exponent out of range") << r.json;
        }
        // The exponents in the table lie well inside a double's range, roughly 1e-308 to 1e308, so
        // the other two readers have no reason to refuse.
        EXPECT_TRUE(JSONDecoder().objectWithUTF8String(r.json, std::strlen(r.json))) << r.json;
        EXPECT_TRUE(JSONSerialization::JSONObjectWithData(r.json)) << r.json;
    }
}

// Worker threads have small stacks: a document nested to each reader's limit is read and released
// on one without overflowing it.
TEST(JsonReaders, DocumentsAtTheDepthLimitAreReadAndReleasedOnASmallStack) {
    // nested(3) gives [[[]]], and nestedObjects(2) gives {"k":{"k":1}}; the innermost object holds
    // a number, so its depth equals the count.
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    auto nestedObjects = [](std::size_t depth) {
        std::string s;
        for (std::size_t i = 0; i < depth; ++i) s += "{\"k\":";
        return s + "1" + std::string(depth, '}');
    };
    // No result is stored, so each one is released inside the lambda, on the same small stack that
    // read it.
    td::test::runOnSmallStack([&] {
        ZJsonParser first;
        EXPECT_TRUE(first.objectWithString(nested(first.maxDepth())));
        EXPECT_TRUE(first.objectWithString(nestedObjects(first.maxDepth())));
        first.setMaxDepth(100000);  // a caller may allow more; releasing it still must not recurse
        EXPECT_TRUE(first.objectWithString(nested(100000)));
        EXPECT_TRUE(first.objectWithString(nestedObjects(100000)));

        for (bool mutableResult : {false, true}) {
            for (const std::string& text : {nested(JSONDecoder::kMaxDepth), nestedObjects(JSONDecoder::kMaxDepth)}) {
                JSONDecoder second;
                EXPECT_TRUE(mutableResult ? second.mutableObjectWithUTF8String(text.data(), text.size())
                                          : second.objectWithUTF8String(text.data(), text.size()));
            }
        }
        for (unsigned options : {0u, JSONSerialization::ReadingMutableContainers}) {
            EXPECT_TRUE(JSONSerialization::JSONObjectWithData(nested(JSONSerialization::kMaxDepth), options));
            EXPECT_TRUE(JSONSerialization::JSONObjectWithData(nestedObjects(JSONSerialization::kMaxDepth), options));
        }
    });
}
