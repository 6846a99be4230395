/*
 * Represents a set as a sorted vector of closed ranges and answers membership by binary search.
 * Raw ranges from ICU patterns, text or callers pass through normalise before they are stored;
 * searching, inverting and comparing rely on that form. The stored vector is const and shared, so
 * copies of a set point to the same ranges.
 */
#include "platform/ns/CharacterSet.h"

#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "platform/ns/Unicode.h"

namespace ns {

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;

// Puts ranges into the one form the class stores: sorted, disjoint and with neighbours joined, so
// equal sets have equal vectors. Example: 5-9, 1-4, 7-12 sorts to 1-4, 5-9, 7-12; 5 touches 4 and
// 7 falls inside 1-9, which leaves 1-12.
std::vector<std::pair<char32_t, char32_t>> normalise(std::vector<std::pair<char32_t, char32_t>> r) {
    for (auto& [lo, hi] : r) {
        if (lo > hi) std::swap(lo, hi);
        hi = std::min(hi, kMaxCodePoint);
    }
    // Only the upper end was capped, so a range wholly above the limit now has its ends reversed;
    // it must go before the merge.
    r.erase(std::remove_if(r.begin(), r.end(), [](auto& p) { return p.first > kMaxCodePoint; }), r.end());
    std::sort(r.begin(), r.end());
    std::vector<std::pair<char32_t, char32_t>> out;
    for (auto& p : r) {
        // The +1 joins ranges that merely touch and cannot overflow after the cap. The max keeps
        // 1-9 whole when 2-3 follows.
        if (!out.empty() && p.first <= out.back().second + 1)
            out.back().second = std::max(out.back().second, p.second);
        else
            out.push_back(p);
    }
    return out;
}

}  // namespace

CharacterSet CharacterSet::fromICUPattern(const char* pattern) {
    UErrorCode err = U_ZERO_ERROR;
    icu::UnicodeSet set(icu::UnicodeString::fromUTF8(pattern), err);
    Ranges r;
    // A pattern ICU rejects gives an empty set, with no error reported.
    if (U_SUCCESS(err)) {
        for (int32_t i = 0; i < set.getRangeCount(); ++i)
            r.emplace_back(static_cast<char32_t>(set.getRangeStart(i)), static_cast<char32_t>(set.getRangeEnd(i)));
    }
    return CharacterSet(std::make_shared<const Ranges>(normalise(std::move(r))));
}

// Function-local statics: built once, on first use, safely from any thread.
const CharacterSet& CharacterSet::whitespaceCharacterSet() {
    static const CharacterSet s = fromICUPattern("[\\u0009\\p{Zs}]");
    return s;
}
const CharacterSet& CharacterSet::whitespaceAndNewlineCharacterSet() {
    // \p{Z} already takes in U+2028 and U+2029; the controls lie outside it and are listed.
    static const CharacterSet s = fromICUPattern("[\\u0009-\\u000D\\u0085\\p{Z}]");
    return s;
}
const CharacterSet& CharacterSet::newlineCharacterSet() {
    static const CharacterSet s = fromICUPattern("[\\u000A-\\u000D\\u0085\\u2028\\u2029]");
    return s;
}
const CharacterSet& CharacterSet::decimalDigitCharacterSet() {
    static const CharacterSet s = fromICUPattern("[\\p{Nd}]");
    return s;
}
const CharacterSet& CharacterSet::letterCharacterSet() {
    static const CharacterSet s = fromICUPattern("[\\p{L}\\p{M}]");
    return s;
}
const CharacterSet& CharacterSet::alphanumericCharacterSet() {
    static const CharacterSet s = fromICUPattern("[\\p{L}\\p{M}\\p{N}]");
    return s;
}
const CharacterSet& CharacterSet::punctuationCharacterSet() {
    static const CharacterSet s = fromICUPattern("[\\p{P}]");
    return s;
}
const CharacterSet& CharacterSet::uppercaseLetterCharacterSet() {
    static const CharacterSet s = fromICUPattern("[\\p{Lu}\\p{Lt}]");
    return s;
}
const CharacterSet& CharacterSet::lowercaseLetterCharacterSet() {
    static const CharacterSet s = fromICUPattern("[\\p{Ll}]");
    return s;
}

CharacterSet CharacterSet::characterSetWithCharactersInString(std::string_view utf8) {
    Ranges r;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        // decodeUTF8 moves p forward, which is what ends the loop. Repeated characters are merged
        // by normalise.
        char32_t c = decodeUTF8(p, end);
        r.emplace_back(c, c);
    }
    return CharacterSet(std::make_shared<const Ranges>(normalise(std::move(r))));
}

CharacterSet CharacterSet::withRanges(std::vector<std::pair<char32_t, char32_t>> ranges) {
    return CharacterSet(std::make_shared<const Ranges>(normalise(std::move(ranges))));
}

const CharacterSet::Ranges& CharacterSet::ranges() const {
    // A default-constructed set has no vector; this one stands in so that a reference can be
    // returned.
    static const Ranges empty;
    return ranges_ ? *ranges_ : empty;
}

bool CharacterSet::characterIsMember(char32_t c) const {
    const Ranges& r = ranges();
    // First range whose upper end is at or above c.
    auto it = std::lower_bound(r.begin(), r.end(), c, [](const auto& p, char32_t v) { return p.second < v; });
    // No other range can hold c. For 48-57, 65 finds no range and 40 finds one that starts too
    // late.
    return it != r.end() && it->first <= c;
}

// Collects the gaps: 48-57 gives 0-47 and 58-0x10FFFF, and the empty set gives the full range.
// Gaps of a normalised set are already sorted and apart, so normalise is not needed.
CharacterSet CharacterSet::invertedSet() const {
    Ranges out;
    char32_t next = 0;
    for (const auto& [lo, hi] : ranges()) {
        if (lo > next) out.emplace_back(next, lo - 1);
        next = hi + 1;
    }
    if (next <= kMaxCodePoint) out.emplace_back(next, kMaxCodePoint);
    return CharacterSet(std::make_shared<const Ranges>(std::move(out)));
}

}  // namespace ns
