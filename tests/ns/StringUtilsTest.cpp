/*
 * Checks string functions that take and return UTF-8 bytes but count indexes, ranges and lengths
 * in UTF-16 units. Texts mix ASCII, 3-byte ideographs and an emoji of two units, so a count of
 * bytes or of code points gives a different number from the expected one. Most tests are a table
 * of cases and a loop, with the input printed on failure. Errors come back as exceptions, and the
 * range tests compare the exact reason text through one helper. The cases share only constants, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/ns/Exception.h"
#include "platform/ns/String.h"
#include "platform/ns/StringUtils.h"
#include "platform/ns/Unicode.h"

using namespace ns;

namespace {

// U+1F600 (two UTF-16 units) and the 3-byte forms of its two halves standing alone.
const std::string kEmoji = "\xF0\x9F\x98\x80";
// The bits decode to one surrogate each: ED A0 BD is D000 + 800 + 3D = D83D, and ED B8 80 is D000
// + E00 + 0 = DE00.
const std::string kHigh = "\xED\xA0\xBD";
const std::string kLow = "\xED\xB8\x80";
// 中 a 😀 b 文: units 0, 1, 2-3, 4, 5.
const std::string kMixed = "中a" + kEmoji + "b文";

// Runs f and hands back the reason of the range exception it raises. If nothing is raised, it
// records a failure and returns an empty string, so the caller's comparison fails as well. Another
// type of exception is not caught here and goes on to the test framework.
std::string rangeReason(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.name().c_str(), kRangeException);
        return e.reason();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

}  // namespace

TEST(StringUtils, LengthCountsUTF16Units) {
    struct Case {
        std::string text;
        std::size_t units;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"中文", 2},
        {kEmoji, 2},
        {"\xF0\xA0\x80\x80", 2},  // U+20000, an astral ideograph
        {kMixed, 6},
        {"e\xCC\x81", 2},  // decomposed é counts its mark
        {kHigh, 1},        // a lone surrogate is one unit
    };
    // The free function and the String object are held to the same count, so the two ways of
    // measuring cannot drift apart.
    for (const auto& c : cases) {
        EXPECT_EQ(ns::length(c.text), c.units) << c.text;
        EXPECT_EQ(String(c.text).length(), c.units) << c.text;
    }
}

TEST(StringUtils, CharacterAtIndexGivesUnits) {
    // U+1F600 less 10000 is F600. Its upper ten bits, 3D, give D800 + 3D = D83D, and its lower
    // ten, 200, give DC00 + 200 = DE00.
    const char16_t expected[] = {u'中', u'a', 0xD83D, 0xDE00, u'b', u'文'};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(characterAtIndex(kMixed, i), expected[i]) << i;
    // Valid indexes end at length - 1, so 6 already raises for a text of six units. Substring
    // functions differ here, because they accept an index equal to the length.
    EXPECT_EQ(rangeReason([] { characterAtIndex(kMixed, 6); }),
              "-[NSString characterAtIndex:]: Index 6 out of bounds; string length 6");
    EXPECT_THROW(characterAtIndex("", 0), Exception);
}

TEST(StringUtils, SubstringsCutInUnits) {
    struct Case {
        Range range;
        std::string expected;
    } cases[] = {
        {{0, 2}, "中a"},        {{1, 3}, "a" + kEmoji}, {{2, 2}, kEmoji}, {{0, 6}, kMixed},
        {{6, 0}, ""},           {{3, 0}, ""},           {{3, 1}, kLow},  // the low half alone
        {{1, 2}, "a" + kHigh},                                           // ends after the high half
        {{3, 3}, kLow + "b文"},
    };
    // A range is a location and a length: {1, 3} takes units 1, 2 and 3, which is the letter and
    // both halves of the emoji. An empty range is allowed right up to the end, as {6, 0} shows.
    for (const auto& c : cases) EXPECT_EQ(substringWithRange(kMixed, c.range), c.expected) << toString(c.range);

    // Index 3 falls between the halves at units 2 and 3. The plain cuts do not move it; each side
    // keeps its half as a 3-byte form.
    EXPECT_EQ(substringToIndex(kMixed, 3), "中a" + kHigh);
    EXPECT_EQ(substringFromIndex(kMixed, 3), kLow + "b文");
    EXPECT_EQ(substringFromIndex(kMixed, 6), "");
    // The halves of a split pair still make up the same units.
    EXPECT_EQ(toUTF16(substringToIndex(kMixed, 3)) + toUTF16(substringFromIndex(kMixed, 3)), toUTF16(kMixed));
}

TEST(StringUtils, SubstringOutOfRangeRaises) {
    // The units add up as 2 letters, 2 ideographs, 2 letters and 2 for the emoji.
    const std::string text = "ab中文cd" + kEmoji;  // 8 units
    EXPECT_EQ(rangeReason([&] {
                  substringWithRange(text, {5, 10});
              }),
              "-[NSString substringWithRange:]: Range {5, 10} out of bounds; string length 8");
    // Even an empty range must start no later than the end, so location 9 raises although it asks
    // for nothing.
    EXPECT_EQ(rangeReason([&] {
                  substringWithRange(text, {9, 0});
              }),
              "-[NSString substringWithRange:]: Range {9, 0} out of bounds; string length 8");
    // Here 1 + SIZE_MAX wraps to 0, so a bounds check that adds location and length would let this
    // range through. The length has to be compared with what remains after the location.
    EXPECT_EQ(
        rangeReason([&] {
            substringWithRange(text, {1, SIZE_MAX});
        }),
        "-[NSString substringWithRange:]: Range {1, " + std::to_string(SIZE_MAX) + "} out of bounds; string length 8");
    EXPECT_EQ(rangeReason([&] { substringFromIndex(text, 9); }),
              "-[NSString substringFromIndex:]: Index 9 out of bounds; string length 8");
    EXPECT_EQ(rangeReason([&] { substringToIndex(text, 9); }),
              "-[NSString substringToIndex:]: Index 9 out of bounds; string length 8");
    // The upper limit itself is allowed: location 0 plus length 8 equals the string length.
    EXPECT_EQ(substringWithRange(text, {0, 8}), text);
}

TEST(StringUtils, SafeCutNeverSplitsAPair) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string expected;
    } cases[] = {
        {"ab" + kEmoji + "cd", 2, "ab"},
        {"ab" + kEmoji + "cd", 3, "ab"},  // would split: the pair is left out
        {"ab" + kEmoji + "cd", 4, "ab" + kEmoji},
        {"ab" + kEmoji + "cd", 100, "ab" + kEmoji + "cd"},
        {"中文中文", 3, "中文中"},
        {kEmoji, 1, ""},
        {"", 5, ""},
    };
    // The limit is a maximum, not an exact length. With "ab", the emoji and "cd", a limit of 3
    // would end after the high half, so the result drops back to 2 units; a limit of 4 takes the
    // whole pair. A limit past the end returns the text unchanged.
    for (const auto& c : cases) EXPECT_EQ(safeSubstringToIndex(c.text, c.max), c.expected) << c.text << " " << c.max;

    // Every cut of a text full of pairs is valid UTF-8 within the limit, one unit short at most.
    std::string text;
    // Mixes one-unit characters among the pairs so that pairs start at both even and odd offsets.
    // The 20 rounds give 7 ideographs, 13 emoji and 5 letters: 7 + 26 + 5 = 38 units.
    for (int i = 0; i < 20; ++i) text += (i % 3 ? kEmoji : "字") + std::string(i % 4 ? "" : "x");
    const std::size_t total = ns::length(text);
    // Goes one past the total so that a limit beyond the end is tried too.
    for (std::size_t n = 0; n <= total + 1; ++n) {
        std::string cut = safeSubstringToIndex(text, n);
        ASSERT_TRUE(utf8IsValid(cut)) << n;
        std::size_t units = ns::length(cut);
        EXPECT_LE(units, n);
        // The 1 is added on the left because the counts are unsigned: taking it from the right
        // would wrap around when n is 0.
        EXPECT_GE(units + 1, std::min(n, total)) << n;
        EXPECT_TRUE(text.starts_with(cut));
    }
}

TEST(StringUtils, RangeOfString) {
    const std::string decomposed = "cafe\xCC\x81";  // e + combining acute: 5 units
    // Expected ranges are in units of the searched text, not of the target. "Straße" matches the
    // 7-unit "STRASSE" ignoring case, yet the range is {0, 6}, the units it covers in the text.
    // Likewise {5, 2} is 3 letters and 2 emoji units before the match. Without LiteralSearch,
    // canonically equivalent spellings match; with it, the units themselves must agree.
    struct Case {
        std::string text, target;
        unsigned options;
        Range expected;
    } cases[] = {
        {"abc" + kEmoji + "中文abc", "中文", 0, {5, 2}},
        {"abc" + kEmoji + "中文abc", "中文", LiteralSearch, {5, 2}},
        {"abcabc", "abc", 0, {0, 3}},
        {"abcabc", "abc", BackwardsSearch, {3, 3}},
        {"abcabc", "bc", AnchoredSearch, {NotFound, 0}},
        {"abcabc", "ab", AnchoredSearch, {0, 2}},
        {"abcabc", "bc", AnchoredSearch | BackwardsSearch, {4, 2}},
        {"abcabc", "ab", AnchoredSearch | BackwardsSearch, {NotFound, 0}},
        {"a" + kEmoji + "b" + kEmoji, kEmoji, BackwardsSearch, {4, 2}},
        {"Hello World", "WORLD", 0, {NotFound, 0}},
        {"Hello World", "WORLD", CaseInsensitiveSearch, {6, 5}},
        {"Hello World", "hello", CaseInsensitiveSearch | AnchoredSearch, {0, 5}},
        {"ÄBC中", "äbc", CaseInsensitiveSearch, {0, 3}},
        {"Straße", "STRASSE", CaseInsensitiveSearch, {0, 6}},
        {decomposed, "café", 0, {0, 5}},  // canonically equivalent
        {decomposed, "café", LiteralSearch, {NotFound, 0}},
        {"café", "e", 0, {NotFound, 0}},  // never matches part of a character
        {"abc", "", 0, {NotFound, 0}},
        {"", "a", 0, {NotFound, 0}},
        {"abc", "abcd", 0, {NotFound, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rangeOfString(c.text, c.target, c.options), c.expected)
            << c.text << " / " << c.target << " / " << c.options;
}

TEST(StringUtils, RangeOfStringInARange) {
    // The result counts from the start of the whole string, not of the searched range: the match
    // lies 2 units into {1, 5} but is reported at 3.
    EXPECT_EQ(rangeOfString("abcabc", "abc", 0, {1, 5}), (Range{3, 3}));
    // Units 0 to 4 hold "abcab". The later match would need unit 5, so the backwards search has to
    // settle for the first one.
    EXPECT_EQ(rangeOfString("abcabc", "abc", BackwardsSearch, {0, 5}), (Range{0, 3}));
    // The anchor is the start of the range, not of the string. Unit 1 is the second ideograph, so
    // this fails, while a range starting at unit 2 matches at once.
    EXPECT_EQ(rangeOfString("中文中文", "中", AnchoredSearch, {1, 3}), (Range{NotFound, 0}));
    EXPECT_EQ(rangeOfString("中文中文", "中", AnchoredSearch, {2, 2}), (Range{2, 1}));
    // The location is valid but the end is 2 + 2 = 4, past the length of 3.
    EXPECT_EQ(rangeReason([] {
                  rangeOfString("abc", "a", 0, {2, 2});
              }),
              "-[NSString rangeOfString:options:range:]: Range {2, 2} out of bounds; string length 3");
}

TEST(StringUtils, PrefixSuffixContains) {
    struct Case {
        std::string text, part;
        bool prefix, suffix, contains;
    } cases[] = {
        {"中文abc", "中文", true, false, true},
        {"中文abc", "abc", false, true, true},
        {"中文abc", "", false, false, false},  // empty is never found
        {"", "", false, false, false},
        {"abc", "ABC", false, false, false},  // literal case
        {"a" + kEmoji, kEmoji, false, true, true},
    };
    // An empty part gives false from all three functions, even for an empty text. This differs
    // from starts_with of std::string, which is true for an empty prefix, so the two are not
    // interchangeable.
    for (const auto& c : cases) {
        EXPECT_EQ(hasPrefix(c.text, c.part), c.prefix) << c.text << " / " << c.part;
        EXPECT_EQ(hasSuffix(c.text, c.part), c.suffix) << c.text << " / " << c.part;
        EXPECT_EQ(containsString(c.text, c.part), c.contains) << c.text << " / " << c.part;
    }
}

TEST(StringUtils, CaseMapping) {
    struct Case {
        std::string text, upper, lower, capitalized;
    } cases[] = {
        {"hello wORLD", "HELLO WORLD", "hello world", "Hello World"},
        {"abc中文" + kEmoji, "ABC中文" + kEmoji, "abc中文" + kEmoji, "Abc中文" + kEmoji},
        {"straße", "STRASSE", "straße", "Straße"},
        {"ÄÖÜ äöü", "ÄÖÜ ÄÖÜ", "äöü äöü", "Äöü Äöü"},
        {"one\ttwo\nthree\u3000four", "ONE\tTWO\nTHREE\u3000FOUR", "one\ttwo\nthree\u3000four",
         "One\tTwo\nThree\u3000Four"},
        {"iI", "II", "ii", "Ii"},  // the root locale: no dotted or dotless i
        {"", "", "", ""},
    };
    // Mapping can change the length: "straße" has 6 units and its upper case has 7, so offsets
    // from before the call may not fit the result. Capitalizing also lowers the rest of each word,
    // as "wORLD" becomes "World", and a tab, a line break or an ideographic space starts a new
    // word.
    for (const auto& c : cases) {
        EXPECT_EQ(uppercaseString(c.text), c.upper) << c.text;
        EXPECT_EQ(lowercaseString(c.text), c.lower) << c.text;
        EXPECT_EQ(capitalizedString(c.text), c.capitalized) << c.text;
    }
    EXPECT_EQ(uppercaseString("a" + kHigh), "A" + kHigh);  // a lone surrogate survives
}

TEST(StringUtils, Compare) {
    const std::string decomposed = "e\xCC\x81";
    // Without LiteralSearch the composed and decomposed é are the same. With it they differ at the
    // first unit: E9 is above the 65 of the plain e, hence descending. The emoji row fixes the
    // order as one of units, since by code point 1F600 would come after FFFF.
    struct Case {
        std::string a, b;
        unsigned options;
        ComparisonResult expected;
    } cases[] = {
        {"a", "b", 0, OrderedAscending},
        {"b", "a", 0, OrderedDescending},
        {"abc", "abc", 0, OrderedSame},
        {"abc", "abcd", 0, OrderedAscending},
        {"a", "A", 0, OrderedDescending},
        {"a", "A", CaseInsensitiveSearch, OrderedSame},
        {"abc", "ABD", CaseInsensitiveSearch, OrderedAscending},
        {"Straße", "STRASSE", CaseInsensitiveSearch, OrderedSame},
        {"é", decomposed, 0, OrderedSame},
        {"é", decomposed, LiteralSearch, OrderedDescending},
        {kEmoji, "\xEF\xBF\xBF", LiteralSearch, OrderedAscending},  // by units: D83D before FFFF
        {"中", "文", 0, OrderedAscending},
    };
    for (const auto& c : cases) EXPECT_EQ(compare(c.a, c.b, c.options), c.expected) << c.a << " / " << c.b;
    EXPECT_EQ(caseInsensitiveCompare("ÄBC", "äbc"), OrderedSame);
    EXPECT_TRUE(isEqualToString("中文", "中文"));
    // Equality is stricter than compare without options, which returns OrderedSame for this very
    // pair.
    EXPECT_FALSE(isEqualToString("é", decomposed));
}

TEST(StringUtils, ComponentsSeparatedByString) {
    using V = std::vector<std::string>;
    struct Case {
        std::string text, sep;
        V expected;
    } cases[] = {
        {"a,b,,c", ",", {"a", "b", "", "c"}},
        {",a,", ",", {"", "a", ""}},
        {"", ",", {""}},
        {"abc", "", {"abc"}},
        {"abc", ",", {"abc"}},
        {"中，文，", "，", {"中", "文", ""}},
        {"a::b::c", "::", {"a", "b", "c"}},
    };
    // The number of pieces is one more than the number of separators found, so ",a," gives three,
    // two of them empty, and an empty text gives one empty piece. An empty separator is never
    // found and leaves the text whole.
    for (const auto& c : cases) EXPECT_EQ(componentsSeparatedByString(c.text, c.sep), c.expected) << c.text;
    // The separator goes between neighbours only. The trailing ", " comes from the last piece
    // being empty.
    EXPECT_EQ(componentsJoinedByString({"a", "中", ""}, ", "), "a, 中, ");
    EXPECT_EQ(componentsJoinedByString({}, ","), "");
    EXPECT_EQ(componentsJoinedByString(componentsSeparatedByString("x|y|z", "|"), "|"), "x|y|z");
}

TEST(StringUtils, ComponentsSeparatedByCharacters) {
    using V = std::vector<std::string>;
    const auto& ws = CharacterSet::whitespaceAndNewlineCharacterSet();
    EXPECT_EQ(componentsSeparatedByCharactersInSet("a b\u3000c\td\ne", ws), (V{"a", "b", "c", "d", "e"}));
    // Each separating character cuts by itself, so two spaces in a row leave an empty piece
    // between them and a final space leaves one at the end.
    EXPECT_EQ(componentsSeparatedByCharactersInSet("a  b ", ws), (V{"a", "", "b", ""}));
    EXPECT_EQ(componentsSeparatedByCharactersInSet("", ws), (V{""}));
    // The emoji counts as one member of the set although it has two units. Cutting at each half
    // would put an extra empty piece between "x" and "y".
    auto seps = CharacterSet::characterSetWithCharactersInString(",;" + kEmoji);
    EXPECT_EQ(componentsSeparatedByCharactersInSet("中,文;x" + kEmoji + "y", seps), (V{"中", "文", "x", "y"}));
}

TEST(StringUtils, TrimmingWithPlatformSets) {
    const auto& ws = CharacterSet::whitespaceCharacterSet();
    const auto& wsnl = CharacterSet::whitespaceAndNewlineCharacterSet();
    struct Case {
        std::string text;
        // A pointer lets one table use both sets without copying them; it refers to the sets bound
        // above.
        const CharacterSet* set;
        std::string expected;
    } cases[] = {
        {"  abc  ", &ws, "abc"},
        {"\u3000中文\u3000", &ws, "中文"},  // ideographic space
        {"\u00A0abc\u00A0", &ws, "abc"},    // no-break space
        {"\t\u2003abc\u202F", &ws, "abc"},  // em space, narrow no-break space
        {"\n abc \n", &ws, "\n abc \n"},    // line breaks are not white space
        {"\n abc \r\n", &wsnl, "abc"},
        {"\u2028\u0085x\u2029\u000B\u000C", &wsnl, "x"},
        {"\u200Babc\uFEFF", &wsnl, "\u200Babc\uFEFF"},  // format characters stay
        {"a b", &ws, "a b"},
        {"   ", &ws, ""},
        {"", &ws, ""},
        {" \xFF ", &ws, "\xFF"},  // a malformed byte is kept, not read past
    };
    for (const auto& c : cases) EXPECT_EQ(stringByTrimmingCharactersInSet(c.text, *c.set), c.expected) << c.text;
    auto emoji = CharacterSet::characterSetWithCharactersInString(kEmoji);
    // Trimming stops at the first character from each end that is not in the set, so the emoji
    // between the letters stays.
    EXPECT_EQ(stringByTrimmingCharactersInSet(kEmoji + "a" + kEmoji + "b" + kEmoji, emoji), "a" + kEmoji + "b");
}

TEST(StringUtils, ReplacingOccurrences) {
    struct Case {
        std::string text, target, replacement, expected;
    } cases[] = {
        {"aaa", "a", "b", "bbb"}, {"aaa", "aa", "b", "ba"},        {"abc", "", "x", "abc"}, {"中文中", "中", "", "文"},
        {"abc", "x", "y", "abc"}, {"a.b.c", ".", "::", "a::b::c"}, {"", "a", "b", ""},
    };
    // The scan goes from left to right without overlaps: in "aaa" the target "aa" takes the first
    // two letters, and the one left over is kept, giving "ba". An empty target changes nothing.
    for (const auto& c : cases)
        EXPECT_EQ(stringByReplacingOccurrencesOfString(c.text, c.target, c.replacement), c.expected) << c.text;
}

TEST(StringUtils, PaddingToLength) {
    // Three units are missing and the pad is read from index 1, wrapping at its end: y, x, y.
    EXPECT_EQ(stringByPaddingToLength("abc", 6, "xy", 1), "abcyxy");
    EXPECT_EQ(stringByPaddingToLength("abc", 5, "中", 0), "abc中中");
    EXPECT_EQ(stringByPaddingToLength("abcdef", 3, "x", 0), "abc");
    EXPECT_EQ(stringByPaddingToLength("a" + kEmoji, 2, ".", 0), "a" + kHigh);  // cuts in units, as the platform
    // An empty pad is accepted as long as nothing has to be added; the same pad with a greater
    // length raises below.
    EXPECT_EQ(stringByPaddingToLength("abc", 3, "", 0), "abc");
    // The start index must lie inside the pad; "xy" has only 0 and 1.
    EXPECT_THROW(stringByPaddingToLength("abc", 5, "xy", 2), Exception);
    // Written out instead of using EXPECT_THROW because the name of the exception is checked too.
    // ADD_FAILURE is reached only if the call returns.
    try {
        stringByPaddingToLength("abc", 5, "", 0);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.name().c_str(), kInvalidArgumentException);
    }
}
