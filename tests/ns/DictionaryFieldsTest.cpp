/*
 * Checks how a dictionary's typed field readers turn a stored value into a string, text, integer
 * or real, and when they give the caller's fallback instead. A table puts one value of each kind
 * under the key "f" and runs it through the readers; a second table looks at numeric fallbacks
 * alone, and the last test reads fields from parsed JSON. The string readers take strings only,
 * the text readers take numbers too, and the number readers also parse strings. Null, arrays and
 * dictionaries count as absent for all of them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/ns/Foundation.h"

using namespace ns;

namespace {

// The expected result of each reader for one value. An empty optional means that the reader
// doesn't take the value and its fallback applies; an empty string is a real result, as in the
// "empty text" row. The number fields hold what comes back when no fallback is passed, so 0 can
// mean either "not taken" or "read as zero".
struct Row {
    const char* what;
    Id value;  // nil: the key is missing
    std::optional<std::string> string;
    std::optional<std::string> text;
    long integer;
    int i;
    double real;  // NaN stands for "is NaN"
};

// One record per row, holding the value under "f" beside an unrelated field.
Ref<Dictionary> recordWith(const Id& value) {
    auto record = MutableDictionary::dictionary();
    record->setObject(str("x"), "other");
    // A nil value leaves the key out, which keeps the missing case apart from a stored Null
    // object.
    if (value) record->setObject(value, "f");
    return record;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(DictionaryFields, EachTypeReadsAsItsReaderTakesIt) {
    // Integers are cut toward zero, so the text -2.5e1 gives -2 as an integer, where reading stops
    // at the point, but -25 as a real. Infinities stop at the limits of the result type. The
    // unsigned maximum instead keeps its bits and reads as -1, while its text and real value stay
    // large.
    const Row rows[] = {
        {"missing", nullptr, std::nullopt, std::nullopt, 0, 0, 0},
        {"null", Null::null(), std::nullopt, std::nullopt, 0, 0, 0},
        {"text", str("hello"), "hello", "hello", 0, 0, 0},
        {"empty text", str(""), "", "", 0, 0, 0},
        {"numeric text", str(" 12ab"), " 12ab", " 12ab", 12, 12, 12},
        {"real text", str("-2.5e1"), "-2.5e1", "-2.5e1", -2, -2, -25},
        {"integer", Number::numberWithLongLong(42), std::nullopt, "42", 42, 42, 42},
        {"negative integer", Number::numberWithLongLong(-7), std::nullopt, "-7", -7, -7, -7},
        {"real", Number::numberWithDouble(1.5), std::nullopt, "1.5", 1, 1, 1.5},
        {"true", Number::numberWithBool(true), std::nullopt, "1", 1, 1, 1},
        {"false", Number::numberWithBool(false), std::nullopt, "0", 0, 0, 0},
        {"array", Array::withObjects({str("1")}), std::nullopt, std::nullopt, 0, 0, 0},
        {"dictionary", Dictionary::withStringPairs({{"f", str("1")}}), std::nullopt, std::nullopt, 0, 0, 0},
        {"NaN", Number::numberWithDouble(kNaN), std::nullopt, "nan", 0, 0, kNaN},
        {"infinity", Number::numberWithDouble(kInf), std::nullopt, "inf", LONG_MAX, INT_MAX, kInf},
        {"minus infinity", Number::numberWithDouble(-kInf), std::nullopt, "-inf", LONG_MIN, INT_MIN, -kInf},
        // Past the 64-bit range: text saturates, the JSON reader's long decimal keeps its digits.
        {"very long numeric text", str("123456789012345678901234567890"), "123456789012345678901234567890",
         "123456789012345678901234567890", LONG_MAX, INT_MAX, 1.2345678901234568e29},
        {"very long decimal", Decimal::decimalNumberWithString("123456789012345678901234567890"), std::nullopt,
         "123456789012345678901234567890", LONG_MAX, INT_MAX, 1.2345678901234568e29},
        {"unsigned past the signed range", Number::numberWithUnsignedLongLong(18446744073709551615ULL), std::nullopt,
         "18446744073709551615", -1, -1, 1.8446744073709552e19},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const auto record = recordWith(r.value);
        EXPECT_EQ(record->optionalStringForKey("f"), r.string);
        EXPECT_EQ(record->stringForKey("f"), r.string.value_or(""));
        // The "-" fallback tells a refused value from an empty string, which both look like "" in
        // the line before.
        EXPECT_EQ(record->stringForKey("f", "-"), r.string.value_or("-"));
        EXPECT_EQ(record->optionalTextForKey("f"), r.text);
        EXPECT_EQ(record->textForKey("f"), r.text.value_or(""));
        EXPECT_EQ(record->textForKey("f", "-"), r.text.value_or("-"));
        EXPECT_EQ(record->integerForKey("f"), r.integer);
        EXPECT_EQ(record->intForKey("f"), r.i);
        // NaN is unequal even to itself, so an equality check would fail on a correct result.
        if (std::isnan(r.real)) {
            EXPECT_TRUE(std::isnan(record->doubleForKey("f")));
        } else
            EXPECT_DOUBLE_EQ(record->doubleForKey("f"), r.real);
        // The readers agree with the platform's coercions for every value they take.
        if (r.text) {
            // A text result exists just for strings and numbers, the kinds the number readers
            // take. With 99 as the fallback, a reader that wrongly refused such a value would show
            // up: "hello" must give 0, as the coercion does, and not 99.
            EXPECT_EQ(record->integerForKey("f", 99), integerValue(record->objectForStringKey("f")));
            EXPECT_EQ(record->intForKey("f", 99), intValue(record->objectForStringKey("f")));
        }
    }
}

TEST(DictionaryFields, FallbacksApplyOnlyToValuesTheReaderDoesNotTake) {
    struct Case {
        const char* what;
        Id value;
        // True means that the reader's own result counts, even if it is 0. The text "abc" holds no
        // number but is still taken, so it gives 0 and not the fallback 5.
        bool taken;  // by the number readers
    } cases[] = {
        {"missing", nullptr, false},      {"null", Null::null(), false},
        {"array", Array::array(), false}, {"dictionary", Dictionary::dictionary(), false},
        {"junk text", str("abc"), true},  {"zero", Number::numberWithLongLong(0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto record = recordWith(c.value);
        EXPECT_EQ(record->integerForKey("f", 5), c.taken ? 0 : 5);
        EXPECT_EQ(record->intForKey("f", 5), c.taken ? 0 : 5);
        EXPECT_EQ(record->doubleForKey("f", 2.5), c.taken ? 0 : 2.5);
    }
}

TEST(DictionaryFields, ReadsFieldsOfParsedJson) {
    const Id parsed = JSONSerialization::JSONObjectWithData(
        R"({"id": 17, "title": "标题", "phone": 13800000000, "price": "12.50", "x": null, "list": [1]})");
    auto record = asRef<Dictionary>(parsed);
    // Stops here if the parsed root is not a dictionary, since the lines below dereference the
    // record.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->integerForKey("id"), 17);
    EXPECT_EQ(record->stringForKey("title"), "标题");
    EXPECT_EQ(record->stringForKey("phone"), "");  // a number is no string
    // 13800000000 is above the 32-bit maximum of 2147483647, so the digits survive only if the
    // parser keeps a wider integer.
    EXPECT_EQ(record->textForKey("phone"), "13800000000");
    EXPECT_EQ(record->textForKey("price"), "12.50");  // text stays as sent
    EXPECT_EQ(record->integerForKey("price"), 12);
    EXPECT_EQ(record->textForKey("x", "none"), "none");
    // A list is not unwrapped to its single element: the result is the fallback -1 and not 1.
    EXPECT_EQ(record->integerForKey("list", -1), -1);
    EXPECT_EQ(record->optionalStringForKey("absent"), std::nullopt);
}
