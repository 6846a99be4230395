/*
 * Runs ICU regular expressions over UTF-16 text and reports each match as a list of ranges, the
 * whole match first and then its groups. A pattern is compiled once, and each search makes its own
 * matcher from it. Searching, counting and replacing all pass through enumerateUTF16, which hands
 * matches to a block that can stop the search. Text given as UTF-8 is converted on entry, so
 * ranges count UTF-16 units and not bytes. Replacement templates are expanded here rather than by
 * ICU.
 */
#include "platform/ns/RegularExpression.h"

#include <unicode/regex.h>

#include <cstdio>

#include "platform/ns/Exception.h"
#include "platform/ns/ICUSupport.h"
#include "platform/ns/String.h"

namespace ns {

namespace {

// ICU counts the limit in ticks of 10,000 engine steps: 10,000 ticks is about a second and a half
// of matching per search here, far more than any sane pattern needs on the texts we hold, while a
// runaway pattern gives up instead of hanging its thread.
constexpr int32_t kMatchTimeLimit = 10000;

// Option bits without a counterpart here are dropped for ICU, but the object keeps the full value
// for isEqual and description.
uint32_t icuFlags(unsigned options) {
    uint32_t flags = 0;
    if (options & RegularExpression::caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & RegularExpression::allowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
    if (options & RegularExpression::ignoreMetacharacters) flags |= UREGEX_LITERAL;
    if (options & RegularExpression::dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    if (options & RegularExpression::anchorsMatchLines) flags |= UREGEX_MULTILINE;
    if (options & RegularExpression::useUnixLineSeparators) flags |= UREGEX_UNIX_LINES;
    if (options & RegularExpression::useUnicodeWordBoundaries) flags |= UREGEX_UWORD;
    return flags;
}

// Limited to ASCII so that subtracting '0' in expand gives 0 to 9.
bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

struct RegularExpression::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
    std::size_t groups = 0;
};

// ---- TextCheckingResult

Range TextCheckingResult::rangeAtIndex(std::size_t i) const {
    // A group that took no part in the match still has an entry, so it returns a NotFound range;
    // only an index past the last group throws.
    if (i >= ranges_.size()) {
        throw Exception(kRangeException, "TextCheckingResult: index " + std::to_string(i) + " beyond bounds " +
                                             std::to_string(ranges_.size()));
    }
    return ranges_[i];
}

Ref<TextCheckingResult> TextCheckingResult::resultByAdjustingRangesWithOffset(std::ptrdiff_t offset) const {
    std::vector<Range> shifted = ranges_;
    for (Range& r : shifted) {
        // A NotFound range stays as it is, since shifting the marker would make it look like a
        // real location. With offset -5, {8, 3} becomes {3, 3}.
        if (r.found()) r.location = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(r.location) + offset);
    }
    return std::make_shared<TextCheckingResult>(std::move(shifted));
}

std::string TextCheckingResult::description() const {
    std::string out = "<TextCheckingResult:";
    for (const Range& r : ranges_) out += " " + toString(r);
    return out + ">";
}

// ---- RegularExpression

RegularExpression::RegularExpression(std::string pattern, unsigned options, std::unique_ptr<Compiled> compiled)
    : pattern_(std::move(pattern)), options_(options), compiled_(std::move(compiled)) {}

// Defaulted after Compiled is defined, because destroying a unique_ptr<Compiled> needs the
// complete type.
RegularExpression::~RegularExpression() = default;

Ref<RegularExpression> RegularExpression::regularExpressionWithPattern(const std::string& pattern, unsigned options,
                                                                       Ref<Error>* error) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    auto compiled = std::make_unique<Compiled>();
    compiled->pattern.reset(icu::RegexPattern::compile(toICU(pattern), icuFlags(options), parseError, status));
    if (U_SUCCESS(status) && compiled->pattern) {
        // This matcher has no input and serves only to read the group count. If making it fails,
        // status records that, and the check below reports it like a bad pattern.
        std::unique_ptr<icu::RegexMatcher> probe(compiled->pattern->matcher(status));
        if (U_SUCCESS(status) && probe) compiled->groups = static_cast<std::size_t>(probe->groupCount());
    }
    if (U_FAILURE(status) || !compiled->pattern) {
        if (error) {
            *error =
                Error::make(kCocoaErrorDomain, 2048, Dictionary::withStringPairs({{"NSInvalidValue", str(pattern)}}));
        }
        return nullptr;
    }
    return std::make_shared<RegularExpression>(pattern, options, std::move(compiled));
}

std::size_t RegularExpression::numberOfCaptureGroups() const { return compiled_->groups; }

std::string RegularExpression::escapedPatternForString(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Working byte by byte is sound for UTF-8, because the bytes of a multi-byte character are
        // all above the ASCII range. "a.b" becomes "a\.b".
        if (std::string_view("\\*?+[](){}^$|./").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

std::string RegularExpression::escapedTemplateForString(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Only these two characters mean something to expand, which turns "\$5" back into a plain
        // "$5".
        if (c == '\\' || c == '$') out += '\\';
        out += c;
    }
    return out;
}

void RegularExpression::enumerateUTF16(std::u16string_view text, unsigned options, Range range,
                                       const EnumerationBlock& block) const {
    // Compares the length with what is left after location, as location + length could wrap
    // around. This runs before the block test, so a bad range throws even without a block.
    if (range.location > text.size() || range.length > text.size() - range.location) {
        throw Exception(kRangeException, "RegularExpression: range " + toString(range) + " beyond bounds " +
                                             std::to_string(text.size()));
    }
    if (!block) return;
    // The text must therefore stay alive and unchanged while the block runs. Declared before the
    // matcher, which refers to it, so that it is destroyed later.
    const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));  // aliases text
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(compiled_->pattern->matcher(input, status));
    if (U_FAILURE(status) || !m) return;
    m->setTimeLimit(kMatchTimeLimit, status);
    const auto regionEnd = static_cast<int64_t>(range.max());
    // Transparent bounds let lookaround and word boundaries see past the range. Anchoring bounds
    // let ^ and $ match at its edges; the option asks for their absence, hence the inverted test.
    auto setRegion = [&](int64_t start) {
        m->region(start, regionEnd, status);
        m->useTransparentBounds((options & withTransparentBounds) != 0);
        m->useAnchoringBounds((options & withoutAnchoringBounds) == 0);
    };
    setRegion(static_cast<int64_t>(range.location));
    const int32_t groups = m->groupCount();
    bool stop = false;
    while (!stop && U_SUCCESS(status)) {
        // Anchored matches must each start where the previous one ended.
        bool found = (options & anchored) ? m->lookingAt(status) : m->find(status);
        if (U_FAILURE(status) || !found) break;  // a time-out ends the search like no match
        std::vector<Range> ranges;
        ranges.reserve(static_cast<std::size_t>(groups) + 1);
        for (int32_t g = 0; g <= groups; ++g) {
            int32_t s = m->start(g, status), e = m->end(g, status);
            // ICU gives -1 for a group that took no part. It still gets an entry, so that indexes
            // in the list stay equal to group numbers.
            if (U_FAILURE(status) || s < 0)
                ranges.push_back({NotFound, 0});
            else
                ranges.push_back({static_cast<std::size_t>(s), static_cast<std::size_t>(e - s)});
        }
        if (U_FAILURE(status)) break;
        // Read before setRegion below, which resets the matcher and its match state.
        unsigned flags = (m->hitEnd() ? hitEnd : 0u) | (m->requireEnd() ? requiredEnd : 0u);
        // Copied out before the list is moved into the result, because the anchored step still
        // needs it.
        Range whole = ranges[0];
        block(std::make_shared<TextCheckingResult>(std::move(ranges)), flags, &stop);
        // lookingAt tests only the start of the region, so the region has to move on by hand. An
        // empty match would leave it in place and repeat forever. Anchored \d on "12a3" reports
        // {0, 1} and {1, 1}, then stops at the "a".
        if (options & anchored) {
            if (whole.length == 0) break;
            setRegion(static_cast<int64_t>(whole.max()));
        }
    }
}

void RegularExpression::enumerateMatches(std::string_view text, unsigned options, Range range,
                                         const EnumerationBlock& block) const {
    // The converted temporary lives until the call returns, which covers every run of the block.
    enumerateUTF16(toUTF16(text), options, range, block);
}

std::vector<Ref<TextCheckingResult>> RegularExpression::matchesInString(std::string_view text, unsigned options,
                                                                        Range range) const {
    std::vector<Ref<TextCheckingResult>> out;
    enumerateMatches(text, options, range,
                     [&](const Ref<TextCheckingResult>& r, unsigned, bool*) { out.push_back(r); });
    return out;
}

std::size_t RegularExpression::numberOfMatchesInString(std::string_view text, unsigned options, Range range) const {
    std::size_t n = 0;
    enumerateMatches(text, options, range, [&](const Ref<TextCheckingResult>&, unsigned, bool*) { ++n; });
    return n;
}

Ref<TextCheckingResult> RegularExpression::firstMatchInString(std::string_view text, unsigned options,
                                                              Range range) const {
    Ref<TextCheckingResult> first;
    // Setting stop ends the loop after one match, so the rest of the text is not searched.
    enumerateMatches(text, options, range, [&](const Ref<TextCheckingResult>& r, unsigned, bool* stop) {
        first = r;
        *stop = true;
    });
    return first;
}

Range RegularExpression::rangeOfFirstMatchInString(std::string_view text, unsigned options, Range range) const {
    auto first = firstMatchInString(text, options, range);
    return first ? first->range() : Range{NotFound, 0};
}

// Copies the template, replacing "$n" with the text of group n ("$0" is the whole match) and
// taking the character after a backslash literally. A lone "$" or backslash at the end is copied
// as it is.
std::u16string RegularExpression::expand(const TextCheckingResult& result, std::u16string_view text,
                                         std::u16string_view templ) const {
    const std::size_t groups = result.numberOfRanges() ? result.numberOfRanges() - 1 : 0;
    std::u16string out;
    for (std::size_t i = 0; i < templ.size(); ++i) {
        char16_t c = templ[i];
        if (c == u'\\' && i + 1 < templ.size()) {
            out += templ[++i];
            continue;
        }
        if (c != u'$' || i + 1 >= templ.size() || !isAsciiDigit(templ[i + 1])) {
            out += c;
            continue;
        }
        // "$12" names group 12 only when there is one; otherwise it is group 1 and a "2".
        std::size_t group = templ[++i] - u'0';
        while (i + 1 < templ.size() && isAsciiDigit(templ[i + 1]) && group * 10 + (templ[i + 1] - u'0') <= groups) {
            group = group * 10 + (templ[++i] - u'0');
        }
        // With 3 groups, "$95" stops at group 9, inserts nothing for it and then copies the "5".
        if (group > groups) continue;  // no such group: nothing
        Range r = result.rangeAtIndex(group);
        // A NotFound location lies beyond the text, so an unused group adds nothing; a range
        // shifted outside the text is dropped the same way.
        if (r.location <= text.size() && r.length <= text.size() - r.location) out += text.substr(r.location, r.length);
    }
    return out;
}

std::string RegularExpression::stringByReplacingMatchesInString(std::string_view text, unsigned options, Range range,
                                                                std::string_view templ) const {
    const std::u16string u = toUTF16(text);
    const std::u16string t = toUTF16(templ);
    std::u16string out;
    std::size_t copied = 0;
    // Matches arrive in ascending order without overlap, so the gap length never goes below zero.
    // Replacing \d with "#" in "a1b2" appends "a", "#", "b", "#" and moves copied to 2, then 4.
    enumerateUTF16(u, options, range, [&](const Ref<TextCheckingResult>& r, unsigned, bool*) {
        Range whole = r->range();
        out.append(u, copied, whole.location - copied);
        out += expand(*r, u, t);
        copied = whole.max();
    });
    // Keeps the text after the last match, and all of it when nothing matched; text outside the
    // range survives too.
    out.append(u, copied);
    return fromUTF16(out);
}

std::string RegularExpression::replacementStringForResult(const TextCheckingResult& result, std::string_view text,
                                                          std::ptrdiff_t offset, std::string_view templ) const {
    // The offset maps the result's ranges onto this text, for example when earlier edits moved the
    // match: {4, 2} with offset -1 reads from 3.
    auto shifted = result.resultByAdjustingRangesWithOffset(offset);
    return fromUTF16(expand(*shifted, toUTF16(text), toUTF16(templ)));
}

std::string RegularExpression::description() const {
    char opts[32];
    std::snprintf(opts, sizeof opts, " 0x%x", options_);
    return "<RegularExpression: " + pattern_ + opts + ">";
}

// Compares pattern text and options, not what they match, so "a" and "(?:a)" are unequal.
bool RegularExpression::isEqual(const Object& other) const {
    auto* o = dynamic_cast<const RegularExpression*>(&other);
    return o && o->pattern_ == pattern_ && o->options_ == options_;
}

}  // namespace ns
