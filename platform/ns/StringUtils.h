// Text operations on UTF-8 strings that count, index and cut in UTF-16 code units, as the platform's
// strings do. Free functions on std::string_view, so they serve std::string and ns::String (its view())
// alike. Pure functions: any thread may call them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ns/CharacterSet.h"
#include "platform/ns/Range.h"

namespace ns {

/// Search and compare options, with the platform's values.
enum StringCompareOptions : unsigned {
    CaseInsensitiveSearch = 1,
    LiteralSearch = 2,
    BackwardsSearch = 4,
    AnchoredSearch = 8,
};

/// The platform's comparison results.
enum ComparisonResult : int { OrderedAscending = -1, OrderedSame = 0, OrderedDescending = 1 };

// ---- UTF-16 units ----

/// Length in UTF-16 code units.
std::size_t length(std::string_view s);
/// The UTF-16 unit at index i (half of a pair for astral characters). Raises kRangeException past the end.
char16_t characterAtIndex(std::string_view s, std::size_t i);

// Substrings take UTF-16 indexes and raise kRangeException when they reach past the end. Like the
// platform, a cut may fall inside a surrogate pair; the half left over is kept as a lone surrogate.
std::string substringFromIndex(std::string_view s, std::size_t from);
std::string substringToIndex(std::string_view s, std::size_t to);
std::string substringWithRange(std::string_view s, Range r);

/// Truncation to at most maxUnits UTF-16 units that never splits a surrogate pair: a pair that would
/// be cut is left out whole, so the result stays within the limit. Shorter text comes back unchanged.
std::string safeSubstringToIndex(std::string_view s, std::size_t maxUnits);

// ---- search ----

/// Where target occurs in s (or in the part of s given by `in`), in UTF-16 units; {NotFound, 0} when it
/// does not or when target is empty. Without LiteralSearch, canonically equivalent forms match (a
/// precomposed letter matches its decomposed spelling); CaseInsensitiveSearch folds case.
Range rangeOfString(std::string_view s, std::string_view target, unsigned options = 0);
Range rangeOfString(std::string_view s, std::string_view target, unsigned options, Range in);

/// Literal prefix and suffix tests; an empty prefix or suffix is never found, as on the platform.
bool hasPrefix(std::string_view s, std::string_view prefix);
bool hasSuffix(std::string_view s, std::string_view suffix);
bool containsString(std::string_view s, std::string_view target);

// ---- case and comparison ----

std::string uppercaseString(std::string_view s);
std::string lowercaseString(std::string_view s);
/// First character of each word in title case, the rest in lower case; words are separated by white
/// space and line breaks.
std::string capitalizedString(std::string_view s);

/// Literal compare orders by UTF-16 units; otherwise canonically equivalent texts compare equal.
ComparisonResult compare(std::string_view a, std::string_view b, unsigned options = 0);
ComparisonResult caseInsensitiveCompare(std::string_view a, std::string_view b);
bool isEqualToString(std::string_view a, std::string_view b);

// ---- splitting, joining, trimming, replacing ----

/// Splits at every occurrence of sep (literal); an empty text gives one empty component, an empty
/// separator gives the whole text.
std::vector<std::string> componentsSeparatedByString(std::string_view s, std::string_view sep);
/// Splits at every character of the set; neighbouring separators give empty components.
std::vector<std::string> componentsSeparatedByCharactersInSet(std::string_view s, const CharacterSet& set);
std::string componentsJoinedByString(const std::vector<std::string>& parts, std::string_view sep);

std::string stringByTrimmingCharactersInSet(std::string_view s, const CharacterSet& set);
/// Every literal occurrence, left to right; an empty target changes nothing.
std::string stringByReplacingOccurrencesOfString(std::string_view s, std::string_view target,
                                                 std::string_view replacement);
/// Cuts to newLength UTF-16 units, or pads with pad repeated from its unit padIndex. Raises
/// kRangeException when padIndex lies outside pad, kInvalidArgumentException when pad is empty but
/// padding is needed.
std::string stringByPaddingToLength(std::string_view s, std::size_t newLength, std::string_view pad,
                                    std::size_t padIndex);

}  // namespace ns
