// An immutable set of Unicode code points, with the platform's predefined sets (built from the Unicode
// general categories) for trimming, splitting and testing text. A cheap value to copy; the predefined
// sets are built once and may be used from any thread.
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace ns {

class CharacterSet {
  public:
    /// Tab and the space separators (general category Zs).
    static const CharacterSet& whitespaceCharacterSet();
    /// White space plus U+000A to U+000D, U+0085 and the line and paragraph separators.
    static const CharacterSet& whitespaceAndNewlineCharacterSet();
    /// U+000A to U+000D, U+0085, U+2028, U+2029.
    static const CharacterSet& newlineCharacterSet();
    /// Decimal digits of every script (Nd).
    static const CharacterSet& decimalDigitCharacterSet();
    /// Letters and marks (L*, M*).
    static const CharacterSet& letterCharacterSet();
    /// Letters, marks and numbers (L*, M*, N*).
    static const CharacterSet& alphanumericCharacterSet();
    /// Punctuation (P*).
    static const CharacterSet& punctuationCharacterSet();
    /// Upper-case and title-case letters (Lu, Lt).
    static const CharacterSet& uppercaseLetterCharacterSet();
    /// Lower-case letters (Ll).
    static const CharacterSet& lowercaseLetterCharacterSet();

    /// The code points of UTF-8 text (a lone surrogate in its 3-byte form counts as itself).
    static CharacterSet characterSetWithCharactersInString(std::string_view utf8);
    /// Closed ranges of code points, in any order, overlapping or not.
    static CharacterSet withRanges(std::vector<std::pair<char32_t, char32_t>> ranges);

    CharacterSet() = default;  // empty

    bool characterIsMember(char32_t c) const;
    /// Membership as a call, so that a set serves wherever a character predicate is taken (the scanner).
    bool operator()(char32_t c) const { return characterIsMember(c); }
    CharacterSet invertedSet() const;
    /// Sorted, disjoint, non-adjacent closed ranges.
    const std::vector<std::pair<char32_t, char32_t>>& ranges() const;

    bool operator==(const CharacterSet& o) const { return ranges() == o.ranges(); }

  private:
    using Ranges = std::vector<std::pair<char32_t, char32_t>>;
    explicit CharacterSet(std::shared_ptr<const Ranges> r) : ranges_(std::move(r)) {}
    static CharacterSet fromICUPattern(const char* pattern);

    std::shared_ptr<const Ranges> ranges_;
};

}  // namespace ns
