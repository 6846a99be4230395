// Regular expressions with ICU's syntax over UTF-8 text, reporting ranges in UTF-16 units.
// A compiled expression is immutable and may be used from any thread at once; each call matches
// with its own matcher. A pathological pattern stops at a time limit instead of hanging: the
// search then reports no further matches.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ns/Error.h"
#include "platform/ns/Object.h"
#include "platform/ns/Range.h"

namespace ns {

/// One match: the whole match at index 0, then one range per capture group ({NotFound, 0} for a
/// group that took no part).
class TextCheckingResult final : public Object {
  public:
    explicit TextCheckingResult(std::vector<Range> ranges) : ranges_(std::move(ranges)) {}

    Range range() const { return rangeAtIndex(0); }
    std::size_t numberOfRanges() const { return ranges_.size(); }
    /// Raises NSRangeException beyond numberOfRanges.
    Range rangeAtIndex(std::size_t i) const;
    /// The same match in a text that has `offset` more units in front of it.
    Ref<TextCheckingResult> resultByAdjustingRangesWithOffset(std::ptrdiff_t offset) const;

    std::string description() const override;

  private:
    std::vector<Range> ranges_;
};

class RegularExpression final : public Object {
  public:
    enum Options : unsigned {
        caseInsensitive = 1 << 0,
        allowCommentsAndWhitespace = 1 << 1,
        ignoreMetacharacters = 1 << 2,
        dotMatchesLineSeparators = 1 << 3,
        anchorsMatchLines = 1 << 4,
        useUnixLineSeparators = 1 << 5,
        useUnicodeWordBoundaries = 1 << 6,
    };
    enum MatchingOptions : unsigned {
        reportProgress = 1 << 0,    // accepted, not reported
        reportCompletion = 1 << 1,  // accepted, not reported
        anchored = 1 << 2,
        withTransparentBounds = 1 << 3,
        withoutAnchoringBounds = 1 << 4,
    };
    enum MatchingFlags : unsigned {
        hitEnd = 1 << 2,
        requiredEnd = 1 << 3,
        internalError = 1 << 4,
    };
    using EnumerationBlock = std::function<void(const Ref<TextCheckingResult>& result, unsigned flags, bool* stop)>;

    struct Compiled;
    /// Use regularExpressionWithPattern.
    RegularExpression(std::string pattern, unsigned options, std::unique_ptr<Compiled> compiled);
    ~RegularExpression() override;

    /// The compiled pattern, or nil with *error set (domain NSCocoaErrorDomain, code 2048, the
    /// pattern under "NSInvalidValue") when it does not compile.
    static Ref<RegularExpression> regularExpressionWithPattern(const std::string& pattern, unsigned options,
                                                               Ref<Error>* error = nullptr);
    /// The pattern that matches the text literally.
    static std::string escapedPatternForString(std::string_view text);
    /// The template that produces the text literally.
    static std::string escapedTemplateForString(std::string_view text);

    const std::string& pattern() const { return pattern_; }
    unsigned options() const { return options_; }
    std::size_t numberOfCaptureGroups() const;

    /// Each match, in order, within range (UTF-16 units of text); a range beyond the text raises
    /// NSRangeException. The block may set *stop.
    void enumerateMatches(std::string_view text, unsigned options, Range range, const EnumerationBlock& block) const;
    std::vector<Ref<TextCheckingResult>> matchesInString(std::string_view text, unsigned options, Range range) const;
    std::size_t numberOfMatchesInString(std::string_view text, unsigned options, Range range) const;
    Ref<TextCheckingResult> firstMatchInString(std::string_view text, unsigned options, Range range) const;
    /// {NotFound, 0} when nothing matches.
    Range rangeOfFirstMatchInString(std::string_view text, unsigned options, Range range) const;

    /// The text with each match in range replaced by the template: "$0" is the match, "$1"... its
    /// groups (as many digits as name a group), "\" takes the next character literally.
    std::string stringByReplacingMatchesInString(std::string_view text, unsigned options, Range range,
                                                 std::string_view templ) const;
    /// The template filled in for one result of text, whose ranges are shifted by offset first.
    std::string replacementStringForResult(const TextCheckingResult& result, std::string_view text,
                                           std::ptrdiff_t offset, std::string_view templ) const;

    std::string description() const override;
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override { return std::hash<std::string>{}(pattern_) ^ options_; }

  private:
    void enumerateUTF16(std::u16string_view text, unsigned options, Range range, const EnumerationBlock& block) const;
    std::u16string expand(const TextCheckingResult& result, std::u16string_view text, std::u16string_view templ) const;

    std::string pattern_;
    unsigned options_;
    std::unique_ptr<Compiled> compiled_;
};

}  // namespace ns
