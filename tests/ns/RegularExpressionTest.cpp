/*
 * Runs patterns over short texts and compares the ranges, counts and replaced strings that come
 * back. Patterns mostly go through one helper, which fails the test if compiling reports an error,
 * and the expected values sit in tables of cases. Positions are counted in UTF-16 units, not
 * bytes, so the texts mix ASCII, Han characters and emoji. The remaining tests cover templates and
 * escaping, the error object for bad patterns, the two sets of option flags, and a pattern whose
 * full search would be far too slow.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/ns/Exception.h"
#include "platform/ns/RegularExpression.h"
#include "platform/ns/String.h"
#include "platform/ns/Unicode.h"

namespace ns {
// Readable failures.
inline void PrintTo(const Range& r, std::ostream* os) { *os << toString(r); }
}  // namespace ns

using namespace ns;
using RE = RegularExpression;

namespace {

Ref<RE> compile(const std::string& pattern, unsigned options = 0) {
    Ref<Error> error;
    // A good pattern must give an expression and also leave the error empty, so both sides are
    // checked here and callers can dereference the result.
    auto re = RE::regularExpressionWithPattern(pattern, options, &error);
    EXPECT_TRUE(re) << pattern;
    EXPECT_FALSE(error) << pattern;
    return re;
}

// The length is in UTF-16 units, as the matching calls expect; text.size() would count bytes and
// overshoot on non-ASCII text.
Range all(std::string_view text) { return {0, utf16Length(text)}; }

// Flattens the matches into one row each: entry 0 is the whole match and the capture groups follow
// by number, so a test can compare everything with one nested list.
std::vector<std::vector<Range>> rangesOf(const RE& re, std::string_view text, unsigned options, Range range) {
    std::vector<std::vector<Range>> out;
    for (const auto& m : re.matchesInString(text, options, range)) {
        std::vector<Range> groups;
        for (std::size_t i = 0; i < m->numberOfRanges(); ++i) groups.push_back(m->rangeAtIndex(i));
        out.push_back(groups);
    }
    return out;
}

// Stands both for "no match at all" and for a group that took no part in a match.
constexpr Range kNone{NotFound, 0};

TEST(RegularExpression, GroupsReportRangesAndNonParticipation) {
    auto re = compile(R"((\w+)@(\w+)(\.com)?)");
    EXPECT_EQ(re->numberOfCaptureGroups(), 3u);
    const std::string text = "mail bob@example.org and amy@site.com";
    // In the first address ".org" does not fit the optional third group, so the match ends after
    // "example" (5 + 11 = 16) and that group has no range. The second address ends in ".com",
    // which fills the group at 33.
    std::vector<std::vector<Range>> expected = {
        {{5, 11}, {5, 3}, {9, 7}, kNone},
        {{25, 12}, {25, 3}, {29, 4}, {33, 4}},
    };
    EXPECT_EQ(rangesOf(*re, text, 0, all(text)), expected);
    EXPECT_EQ(re->numberOfMatchesInString(text, 0, all(text)), 2u);
    // The range starts inside "bob", so the match begins at its second letter: "ob@example", 10
    // units from 6.
    EXPECT_EQ(re->rangeOfFirstMatchInString(text, 0, {6, 20}), (Range{6, 10}));
    EXPECT_EQ(re->rangeOfFirstMatchInString("nothing here", 0, all("nothing here")), kNone);
    EXPECT_FALSE(re->firstMatchInString("", 0, {0, 0}));
    // The text is 37 units long and this range ends at 40; a range past the end raises instead of
    // being cut short.
    EXPECT_THROW(re->firstMatchInString(text, 0, {30, 10}), Exception);
    auto first = re->firstMatchInString(text, 0, all(text));
    // Three groups make 0 to 3 the valid indexes, so 4 is the first one out of bounds.
    EXPECT_THROW(first->rangeAtIndex(4), Exception);
}

TEST(RegularExpression, RangesCountUTF16Units) {
    // The emoji takes two UTF-16 units and a Han character one. In the first text the second pair
    // therefore starts at 2 + 2 + 3 = 7. The range {1, 8} cuts off the first pair, and {1, 7} ends
    // at 8, halfway through the second, so nothing is left to match.
    struct Case {
        const char* pattern;
        const char* text;
        Range range;
        std::vector<Range> matches;
    } cases[] = {
        {"价格", "价格\U0001F600abc价格", {0, 9}, {{0, 2}, {7, 2}}},
        {"价格", "价格\U0001F600abc价格", {1, 8}, {{7, 2}}},
        {"价格", "价格\U0001F600abc价格", {1, 7}, {}},
        {"\U0001F600+", "a\U0001F600\U0001F600b", {0, 6}, {{1, 4}}},
        {"[a-c]+", "\U0001F600abc", {0, 5}, {{2, 3}}},
        {".", "\U0001F600中", {0, 3}, {{0, 2}, {2, 1}}},
        {"\\p{Han}{3}", "商户：北京市", {0, 6}, {{3, 3}}},
    };
    for (const auto& c : cases) {
        std::vector<Range> got;
        for (const auto& m : compile(c.pattern)->matchesInString(c.text, 0, c.range)) got.push_back(m->range());
        EXPECT_EQ(got, c.matches) << c.pattern << " in " << c.text;
    }
}

TEST(RegularExpression, TemplatesExpandGroupsAndEscapes) {
    auto re = compile(R"((\d+)-(\d+))");
    struct Case {
        const char* templ;
        const char* expected;
    } cases[] = {
        {"$2-$1", "x 20-10, 4-3."},
        {"[$0]", "x [10-20], [3-4]."},
        {"\\$1", "x $1, $1."},
        {"\\\\$1", "x \\10, \\3."},
        {"$12", "x 102, 32."},  // there is no group 12: group 1, then "2"
        {"$9", "x , ."},        // no group 9: nothing
        {"$", "x $, $."},
        {"$a", "x $a, $a."},
        {"价$1", "x 价10, 价3."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(re->stringByReplacingMatchesInString("x 10-20, 3-4.", 0, all("x 10-20, 3-4."), c.templ), c.expected)
            << c.templ;
    }
    // Only matches inside the range are replaced; the rest of the text is kept.
    EXPECT_EQ(re->stringByReplacingMatchesInString("1-2 3-4 5-6", 0, {2, 5}, "<$2$1>"), "1-2 <43> 5-6");
    // A group that took no part expands to nothing.
    auto optional = compile("a(b)?(c)");
    // In "ac" the first group is skipped, which leaves its place in the output empty while the
    // text around it stays.
    EXPECT_EQ(optional->stringByReplacingMatchesInString("ac abc", 0, all("ac abc"), "[$1|$2]"), "[|c] [b|c]");

    auto inner = compile("b(c)");
    auto m = inner->firstMatchInString("bc", 0, all("bc"));
    ASSERT_TRUE(m);
    // The match was found in "bc" with ranges {0, 2} and {1, 1}. The offset 2 moves them to {2, 2}
    // and {3, 1}, which read "bc" and "c" out of "aabc".
    EXPECT_EQ(inner->replacementStringForResult(*m, "aabc", 2, "<$0:$1>"), "<bc:c>");
    // Ranges shifted off the text expand to nothing rather than reading outside it.
    EXPECT_EQ(inner->replacementStringForResult(*m, "bc", -3, "<$0:$1>"), "<:>");
    EXPECT_EQ(inner->replacementStringForResult(*m, "bc", 5, "<$0:$1>"), "<:>");
}

TEST(RegularExpression, EscapingMakesTextLiteral) {
    const std::string nasty = R"(a.b*c+d?(e)[f]{g}^h$i|j\k/l 价)";
    auto literal = compile(RE::escapedPatternForString(nasty));
    EXPECT_EQ(literal->rangeOfFirstMatchInString("xx" + nasty, 0, all("xx" + nasty)), (Range{2, utf16Length(nasty)}));
    // Unescaped, the dot would accept the X; this shows that it was made literal.
    EXPECT_EQ(literal->numberOfMatchesInString("aXb", 0, {0, 3}), 0u);

    const std::string money = R"($1 \ $0)";
    auto word = compile("word");
    // The replacement holds $1, a backslash and $0. Without escaping, $0 would expand to the
    // matched "word" and $1 to nothing.
    EXPECT_EQ(word->stringByReplacingMatchesInString("a word", 0, {0, 6}, RE::escapedTemplateForString(money)),
              "a " + money);
}

TEST(RegularExpression, CompileErrorsComeBackAsErrors) {
    for (const char* bad : {"(unclosed", "[a-", "*x", "a{2,1}", "\\"}) {
        Ref<Error> error;
        EXPECT_FALSE(RE::regularExpressionWithPattern(bad, 0, &error)) << bad;
        ASSERT_TRUE(error) << bad;
        EXPECT_EQ(error->domain(), "NSCocoaErrorDomain");
        EXPECT_EQ(error->code(), 2048);
        // The error carries the rejected pattern itself in its user info, so a caller can show
        // which one failed.
        auto value = error->userInfo()->objectForKey(str("NSInvalidValue"));
        ASSERT_TRUE(asString(value)) << bad;
        EXPECT_EQ(*asString(value), bad);
    }
    EXPECT_FALSE(RE::regularExpressionWithPattern("(", 0));  // the error may be left out
}

TEST(RegularExpression, CompileOptions) {
    struct Case {
        const char* pattern;
        unsigned options;
        const char* text;
        std::size_t matches;
    } cases[] = {
        {"hello", 0, "HeLLo world hello", 1},
        {"hello", RE::caseInsensitive, "HeLLo world hello", 2},
        {"ß", RE::caseInsensitive, "Straße STRAẞE", 2},
        {"a.b", RE::ignoreMetacharacters, "a.b axb", 1},
        {"a.b", 0, "a.b axb", 2},
        {"^x", 0, "x\nx", 1},
        {"^x", RE::anchorsMatchLines, "x\nx", 2},
        {"a.b", 0, "a\nb", 0},
        {"a.b", RE::dotMatchesLineSeparators, "a\nb", 1},
        {"a b # a comment", RE::allowCommentsAndWhitespace, "ab", 1},
        {"x$", RE::anchorsMatchLines, "x\rx\n", 2},
        {"x$", RE::anchorsMatchLines | RE::useUnixLineSeparators, "x\rx\n", 1},
    };
    for (const auto& c : cases) {
        auto re = compile(c.pattern, c.options);
        EXPECT_EQ(re->options(), c.options);
        EXPECT_EQ(re->numberOfMatchesInString(c.text, 0, all(c.text)), c.matches) << c.pattern << " " << c.options;
    }
}

// By default the ends of the range act like the ends of the text: ^ and $ match there, and
// lookahead and \b see nothing beyond. withoutAnchoringBounds turns off the first effect and
// withTransparentBounds the second. Under the latter, \b before the "b" of "abc" fails because the
// "a" in front becomes visible.
TEST(RegularExpression, MatchingOptionsAndBounds) {
    struct Case {
        const char* pattern;
        const char* text;
        unsigned options;
        Range range;
        Range first;
    } cases[] = {
        {"\\d", "a1", RE::anchored, {0, 2}, kNone},
        {"\\d", "a1", RE::anchored, {1, 1}, {1, 1}},
        {"^b", "abc", 0, {1, 2}, {1, 1}},
        {"^b", "abc", RE::withoutAnchoringBounds, {1, 2}, kNone},
        {"b$", "abc", 0, {0, 2}, {1, 1}},
        {"b(?=c)", "abc", 0, {0, 2}, kNone},
        {"b(?=c)", "abc", RE::withTransparentBounds, {0, 2}, {1, 1}},
        {"\\bb", "abc", 0, {1, 2}, {1, 1}},
        {"\\bb", "abc", RE::withTransparentBounds, {1, 2}, kNone},
        {"\\d", "a1", RE::reportProgress | RE::reportCompletion, {0, 2}, {1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compile(c.pattern)->rangeOfFirstMatchInString(c.text, c.options, c.range), c.first)
            << c.pattern << " " << c.options;
    }
    // Anchored matches run back to back from the start of the range.
    EXPECT_EQ(compile("\\d")->numberOfMatchesInString("12a3", RE::anchored, {0, 4}), 2u);

    std::vector<Range> seen;
    // Setting the flag during the second call ends the search, so the digits at 4 and 6 are not
    // delivered.
    compile("\\d")->enumerateMatches("1 2 3 4", 0, {0, 7}, [&](const Ref<TextCheckingResult>& r, unsigned, bool* stop) {
        seen.push_back(r->range());
        *stop = seen.size() == 2;
    });
    EXPECT_EQ(seen, (std::vector<Range>{{0, 1}, {2, 1}}));
}

TEST(RegularExpression, RunawayBacktrackingGivesUp) {
    // The nested repeats can split a run of letters in exponentially many ways, and the final "!"
    // makes each of them fail at the $.
    auto re = compile("(a+)+$");
    std::string text(40, 'a');
    text += '!';
    auto start = std::chrono::steady_clock::now();
    // Zero is also the true answer, so this count alone would not show that the search was
    // abandoned; the time limit below does.
    EXPECT_EQ(re->numberOfMatchesInString(text, 0, all(text)), 0u);
    // Giving up is what keeps this far below the hours a full backtrack over 40 letters would take; the
    // bound only has to survive a loaded machine under the thread checker.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    // The expression stays usable.
    EXPECT_EQ(re->rangeOfFirstMatchInString("xaaa", 0, {0, 4}), (Range{1, 3}));
}

}  // namespace
