/*
 * Provides the platform's string operations on UTF-8 text while callers count in UTF-16 units.
 * Indexing and cutting go through UnitScanner, which can stop between the halves of a surrogate
 * pair. Searching picks the cheapest method that gives the right answer: plain bytes, lower-cased
 * ASCII, or expanded elements that remember which original units they came from. Comparison and
 * case mapping likewise handle ASCII directly and use ICU for the rest. Splitting and replacing
 * work on bytes, and padding on UTF-16. Places outside the text raise exceptions built by
 * raiseIndex and raiseRange.
 */
#include "platform/ns/StringUtils.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <optional>

#include "platform/ns/Exception.h"
#include "platform/ns/Unicode.h"

namespace ns {

namespace {

const unsigned char* bytesOf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

bool isASCII(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Both halves expect cp to be 0x10000 or more; a smaller value would wrap in the subtraction.
char16_t highSurrogate(char32_t cp) { return static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)); }
char16_t lowSurrogate(char32_t cp) { return static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)); }

// Walks UTF-8 text by UTF-16 units. It may come to rest inside a surrogate pair: then byte() is the
// start of the pair's 4-byte sequence and mid() is true.
class UnitScanner {
  public:
    // Keeps pointers into the text and copies nothing, so the text must outlive the scanner.
    explicit UnitScanner(std::string_view s) : begin_(bytesOf(s)), p_(begin_), end_(begin_ + s.size()) {}

    /// Moves k units on; false when the text ends first.
    bool advance(std::size_t k) {
        if (k == 0) return true;
        // Resting inside a pair means its high half is already counted. Leaving costs one unit,
        // for the low half, and moves to the byte after the 4-byte sequence.
        if (mid_) {
            mid_ = false;
            p_ = pairEnd_;
            --k;
        }
        skipBlocks(k);
        while (k > 0) {
            while (k > 0 && p_ < end_ && *p_ < 0x80) ++p_, --k;
            if (k == 0) break;
            // Reached only with units still to go, so stopping exactly at the end of the text
            // counts as success and going past it does not.
            if (p_ == end_) return false;
            const unsigned char* start = p_;
            char32_t c = decodeUTF8(p_, end_);
            if (c < 0x10000) {
                --k;
            } else if (k == 1) {
                // One unit is left but the character takes two. p_ goes back to the start of the
                // sequence, and the code point and its end are kept so that a caller can write
                // either half.
                mid_ = true;
                pairEnd_ = p_;
                p_ = start;
                cp_ = c;
                return true;
            } else {
                k -= 2;
            }
        }
        return true;
    }

    std::size_t byte() const { return static_cast<std::size_t>(p_ - begin_); }

  private:
    // Steps over whole blocks of well-formed text counted in one pass. A block of at most k bytes never
    // holds more than k units, so it cannot overshoot; its end is moved back to a character boundary.
    void skipBlocks(std::size_t& k) {
        // Short moves are left to the careful walk, where a block would gain little. The upper
        // limit bounds how much is scanned again when a block turns out to be malformed.
        static constexpr std::size_t kMinUnits = 32, kMaxBlock = 4096;
        while (k >= kMinUnits) {
            std::size_t block = std::min(k, kMaxBlock);
            // The spare bytes keep *e, the byte just after the block, inside the text for the
            // boundary test below. The tail of the text is left to the careful walk.
            if (static_cast<std::size_t>(end_ - p_) < block + 4) return;
            const unsigned char* e = p_ + block;
            // A UTF-8 character has at most three continuation bytes, so three steps back are
            // enough to reach its first byte.
            for (int back = 0; back < 3 && e > p_ && (*e & 0xC0) == 0x80; ++back) --e;
            std::size_t units = 0;
            if (!utf16LengthIfWellFormed({reinterpret_cast<const char*>(p_), static_cast<std::size_t>(e - p_)}, units))
                return;  // malformed: the careful walk takes over
            p_ = e;
            // A block of multi-byte text uses up fewer units than bytes: 33 bytes of 3-byte
            // characters take only 11 units off k. Hence the loop.
            k -= units;
        }
    }

  public:
    std::size_t pairEnd() const { return static_cast<std::size_t>(pairEnd_ - begin_); }
    bool mid() const { return mid_; }
    bool atEnd() const { return !mid_ && p_ == end_; }
    char32_t pairCodePoint() const { return cp_; }
    /// The unit at the current place (call only when not at the end).
    char16_t unit() const {
        if (mid_) return lowSurrogate(cp_);
        const unsigned char* q = p_;
        char32_t c = decodeUTF8(q, end_);
        return c >= 0x10000 ? highSurrogate(c) : static_cast<char16_t>(c);
    }

  private:
    const unsigned char* begin_;
    const unsigned char* p_;
    const unsigned char* end_;
    const unsigned char* pairEnd_ = nullptr;
    char32_t cp_ = 0;
    bool mid_ = false;
};

// The length is counted only here, on the failing path, so successful calls do not pay for a scan
// of the whole text.
[[noreturn]] void raiseIndex(const char* method, std::size_t index, std::string_view s) {
    throw Exception(kRangeException, std::string("-[NSString ") + method + "]: Index " + std::to_string(index) +
                                         " out of bounds; string length " + std::to_string(utf16Length(s)));
}

[[noreturn]] void raiseRange(const char* method, Range r, std::string_view s) {
    throw Exception(kRangeException, std::string("-[NSString ") + method + "]: Range " + toString(r) +
                                         " out of bounds; string length " + std::to_string(utf16Length(s)));
}

// Units [from, to) of s; false when to lies past the end. from <= to.
bool cut(std::string_view s, std::size_t from, std::size_t to, std::string& out) {
    UnitScanner sc(s);
    if (!sc.advance(from)) return false;
    // Must come before the test for a split pair; otherwise an empty cut in the middle of a pair
    // would yield its low half.
    if (to == from) return true;
    std::size_t start = sc.byte();
    // Take "a", U+1F600, "b", cut from 2 to 4. Unit 2 is the low half DE00, so it is written by
    // itself, copying resumes at byte 5 after the pair, and "b" follows.
    if (sc.mid()) {  // the cut starts on the low half of a pair
        appendUTF8(out, lowSurrogate(sc.pairCodePoint()));
        start = sc.pairEnd();
    }
    if (!sc.advance(to - from)) return false;
    if (sc.mid()) {  // and ends after the high half of one
        out.append(s.substr(start, sc.byte() - start));
        appendUTF8(out, highSurrogate(sc.pairCodePoint()));
    } else {
        out.append(s.substr(start, sc.byte() - start));
    }
    return true;
}

// ---- search on expanded code points ----

// One element of a text prepared for matching: a code point after decomposition and case folding,
// with the UTF-16 span of the original character it came from.
struct Elem {
    char32_t cp;
    std::size_t unitStart;
    std::size_t unitEnd;
    bool first;  // first element of its original character
    bool last;   // last element of its original character
};

class Expander {
  public:
    // Decomposition is on unless the search is literal. The normalizer belongs to ICU and is not
    // freed here; if it cannot be had, nfd_ stays null and characters are matched undecomposed.
    explicit Expander(unsigned options)
        : fold_(options & CaseInsensitiveSearch), decompose_(!(options & LiteralSearch)) {
        if (decompose_) {
            UErrorCode err = U_ZERO_ERROR;
            nfd_ = icu::Normalizer2::getNFDInstance(err);
            if (U_FAILURE(err)) nfd_ = nullptr;
        }
    }

    // Expands the units [from, to) of u into elements.
    std::vector<Elem> expand(std::u16string_view u, std::size_t from = 0) const {
        std::vector<Elem> out;
        out.reserve(u.size());
        std::size_t i = 0;
        while (i < u.size()) {
            std::size_t start = i;
            char32_t c;
            U16_NEXT(u.data(), i, u.size(), c);
            std::size_t before = out.size();
            // ASCII has no decomposition and folds to a single character, so it forms one element
            // that is both first and last, without going through ICU.
            if (c < 0x80) {
                char32_t x = fold_ && c >= 'A' && c <= 'Z' ? c + 32 : c;
                out.push_back({x, from + start, from + i, true, true});
                continue;
            }
            icu::UnicodeString one(static_cast<UChar32>(c));
            if (decompose_ && nfd_) {
                UErrorCode err = U_ZERO_ERROR;
                icu::UnicodeString d = nfd_->normalize(one, err);
                if (U_SUCCESS(err)) one = d;
            }
            if (fold_) one.foldCase();
            for (int32_t k = 0; k < one.length();) {
                UChar32 x = one.char32At(k);
                k += U16_LENGTH(x);
                // Each piece carries the span of the whole original character, so the bounds of a
                // match can be read straight from its end elements. Precomposed é at unit 4 gives
                // e and U+0301, both spanning 4 to 5.
                out.push_back({static_cast<char32_t>(x), from + start, from + i, false, false});
            }
            // At least one element per character must exist, as the two lines below mark the first
            // and last of them.
            if (out.size() == before) out.push_back({c, from + start, from + i, false, false});
            out[before].first = true;
            out.back().last = true;
        }
        return out;
    }

  private:
    bool fold_;
    bool decompose_;
    const icu::Normalizer2* nfd_ = nullptr;
};

// A match must start and end on whole original characters. With folding, ß expands to s, s: "ss"
// matches it with a span of one unit, but "s" does not, because the first s is not the last
// element. The needle must not be empty.
bool matchesAt(const std::vector<Elem>& hay, std::size_t at, const std::vector<Elem>& needle) {
    if (!hay[at].first || at + needle.size() > hay.size()) return false;
    for (std::size_t k = 0; k < needle.size(); ++k)
        if (hay[at + k].cp != needle[k].cp) return false;
    return hay[at + needle.size() - 1].last;
}

Range searchExpanded(std::u16string_view window, std::size_t offset, std::u16string_view target, unsigned options) {
    Expander ex(options);
    std::vector<Elem> hay = ex.expand(window, offset);
    std::vector<Elem> needle = ex.expand(target);
    // Besides covering the empty cases, this keeps the unsigned subtraction below from wrapping.
    if (needle.empty() || needle.size() > hay.size()) return {NotFound, 0};
    const std::size_t lastStart = hay.size() - needle.size();
    // The span is in units of the searched text and may differ in length from the target:
    // precomposed é found in e plus U+0301 gives length 2.
    auto found = [&](std::size_t at) {
        return Range{hay[at].unitStart, hay[at + needle.size() - 1].unitEnd - hay[at].unitStart};
    };
    const bool anchored = options & AnchoredSearch;
    if (options & BackwardsSearch) {
        // Testing before the decrement lets the unsigned index reach 0 and stop there. An anchored
        // backward search tries only lastStart, the one place where a match ends at the end of the
        // window.
        for (std::size_t at = lastStart + 1; at-- > 0;) {
            if (matchesAt(hay, at, needle)) return found(at);
            if (anchored) break;
        }
        return {NotFound, 0};
    }
    for (std::size_t at = 0; at <= lastStart; ++at) {
        if (matchesAt(hay, at, needle)) return found(at);
        if (anchored) break;
    }
    return {NotFound, 0};
}

// Literal, case-sensitive search on the bytes of the whole text.
Range searchBytes(std::string_view s, std::string_view target, unsigned options) {
    // Expects a non-empty target. Finding valid UTF-8 in valid UTF-8 by bytes cannot hit the
    // middle of a character, since lead and continuation bytes are distinct.
    std::size_t at = std::string_view::npos;
    if (options & AnchoredSearch) {
        if (options & BackwardsSearch) {
            if (s.ends_with(target)) at = s.size() - target.size();
        } else if (s.starts_with(target)) {
            at = 0;
        }
    } else {
        at = (options & BackwardsSearch) ? s.rfind(target) : s.find(target);
    }
    if (at == std::string_view::npos) return {NotFound, 0};
    // Turns the byte offset into units: in "éa" the "a" is at byte 2 but unit 1, so the result is
    // {1, 1}.
    return {utf16Length(s.substr(0, at)), utf16Length(target)};
}

// Case-insensitive search where both texts are ASCII: units are bytes and folding is ASCII's.
Range searchASCIIFolded(std::string_view s, std::string_view target, unsigned options) {
    auto lower = [](std::string_view v) {
        std::string out(v);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return out;
    };
    std::string ls = lower(s), lt = lower(target);
    // Lower-casing keeps the length, so places in the copies are places in the originals. With the
    // case already folded, the flag is cleared and an exact search does the rest.
    return searchBytes(ls, lt, options & ~static_cast<unsigned>(CaseInsensitiveSearch));
}

// Text already in decomposed form (most text, Chinese included) has no other canonical spelling to
// match, so a canonical search on it is a literal one.
bool isNFD(std::string_view s) {
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(err);
    // A failure answers "not decomposed", which sends the search down the slower expanded path,
    // where equivalent spellings are still compared.
    if (U_FAILURE(err)) return false;
    bool yes = nfd->isNormalizedUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), err);
    return U_SUCCESS(err) && yes;
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

std::string mapCase(std::string_view s, bool upper) {
    if (isASCII(s)) {
        std::string out(s);
        for (char& c : out) {
            if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        return out;
    }
    // ICU maps the whole text at once because a result can change length: "straße" becomes
    // "STRASSE". The root locale keeps the outcome the same whatever the user's language.
    std::u16string u = toUTF16(s);
    icu::UnicodeString us(u.data(), static_cast<int32_t>(u.size()));
    if (upper)
        us.toUpper(icu::Locale::getRoot());
    else
        us.toLower(icu::Locale::getRoot());
    return fromUTF16(std::u16string_view(us.getBuffer(), static_cast<std::size_t>(us.length())));
}

std::u16string_view viewOf(const icu::UnicodeString& us) {
    return {us.getBuffer(), static_cast<std::size_t>(us.length())};
}

}  // namespace

// ---- UTF-16 units ----

std::size_t length(std::string_view s) { return utf16Length(s); }

char16_t characterAtIndex(std::string_view s, std::size_t i) {
    UnitScanner sc(s);
    // advance accepts an index equal to the length, as a cut may end there, but no unit exists at
    // that place, so atEnd has to be tested as well.
    if (!sc.advance(i) || sc.atEnd()) raiseIndex("characterAtIndex:", i, s);
    return sc.unit();
}

std::string substringFromIndex(std::string_view s, std::size_t from) {
    std::string out;
    UnitScanner sc(s);
    if (!sc.advance(from)) raiseIndex("substringFromIndex:", from, s);
    // Starting inside a pair, the low half is written on its own as a lone surrogate and the rest
    // is copied from after the pair. An index equal to the length gives an empty string.
    if (sc.mid()) {
        appendUTF8(out, lowSurrogate(sc.pairCodePoint()));
        out.append(s.substr(sc.pairEnd()));
    } else {
        out.append(s.substr(sc.byte()));
    }
    return out;
}

std::string substringToIndex(std::string_view s, std::size_t to) {
    std::string out;
    if (!cut(s, 0, to, out)) raiseIndex("substringToIndex:", to, s);
    return out;
}

std::string substringWithRange(std::string_view s, Range r) {
    std::string out;
    // The first test stops location + length from wrapping to a small number that would look like
    // a valid end.
    if (r.location > SIZE_MAX - r.length || !cut(s, r.location, r.location + r.length, out))
        raiseRange("substringWithRange:", r, s);
    return out;
}

std::string safeSubstringToIndex(std::string_view s, std::size_t maxUnits) {
    UnitScanner sc(s);
    if (!sc.advance(maxUnits)) return std::string(s);
    return std::string(s.substr(0, sc.byte()));  // inside a pair, byte() is where the pair starts
}

// ---- search ----

Range rangeOfString(std::string_view s, std::string_view target, unsigned options) {
    if (target.empty() || s.empty()) return {NotFound, 0};
    const bool fold = options & CaseInsensitiveSearch;
    const bool ascii = isASCII(s) && isASCII(target);  // no decomposition possible: literal equals canonical
    // The byte search is right when folding is off and canonical spelling cannot matter: ASCII, a
    // literal search, or both texts already decomposed. Precomposed é against e plus U+0301 fails
    // this test and goes to searchExpanded.
    if (!fold && (ascii || (options & LiteralSearch) || (isNFD(s) && isNFD(target))))
        return searchBytes(s, target, options);
    if (fold && ascii) return searchASCIIFolded(s, target, options);
    return searchExpanded(toUTF16(s), 0, toUTF16(target), options);
}

Range rangeOfString(std::string_view s, std::string_view target, unsigned options, Range in) {
    std::u16string u = toUTF16(s);
    // Written without adding the two, so a huge length cannot overflow. It runs before the test
    // for an empty target, so a bad range raises even then.
    if (in.location > u.size() || in.length > u.size() - in.location) raiseRange("rangeOfString:options:range:", in, s);
    if (target.empty()) return {NotFound, 0};
    std::u16string_view window = std::u16string_view(u).substr(in.location, in.length);
    // The window's own location goes in as the offset, so the range returned counts from the start
    // of s and not of the window.
    return searchExpanded(window, in.location, toUTF16(target), options);
}

// These two compare bytes exactly: case and differing canonical spellings are not bridged, and an
// empty prefix or suffix gives false.
bool hasPrefix(std::string_view s, std::string_view prefix) { return !prefix.empty() && s.starts_with(prefix); }
bool hasSuffix(std::string_view s, std::string_view suffix) { return !suffix.empty() && s.ends_with(suffix); }
bool containsString(std::string_view s, std::string_view target) { return rangeOfString(s, target).found(); }

// ---- case and comparison ----

std::string uppercaseString(std::string_view s) { return mapCase(s, true); }
std::string lowercaseString(std::string_view s) { return mapCase(s, false); }

// Collects characters into a word until a separator comes, then writes the word with its first
// character in title case and the rest in lower case. Only whitespace and newlines separate, so
// "foo-BAR baz" becomes "Foo-bar Baz".
std::string capitalizedString(std::string_view s) {
    const CharacterSet& separators = CharacterSet::whitespaceAndNewlineCharacterSet();
    std::string out;
    out.reserve(s.size());
    const unsigned char* p = bytesOf(s);
    const unsigned char* end = p + s.size();
    icu::UnicodeString word;
    auto flush = [&] {
        if (word.isEmpty()) return;
        UChar32 first = word.char32At(0);
        icu::UnicodeString head(first);
        icu::UnicodeString rest(word, U16_LENGTH(first));
        // Title case is not quite upper case: the single letter ǆ becomes ǅ here, where upper case
        // would give Ǆ.
        head.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_NO_BREAK_ADJUSTMENT);
        rest.toLower(icu::Locale::getRoot());
        out += fromUTF16(viewOf(head));
        out += fromUTF16(viewOf(rest));
        word.remove();
    };
    while (p < end) {
        const unsigned char* start = p;
        char32_t c = decodeUTF8(p, end);
        if (separators.characterIsMember(c)) {
            flush();
            // Separators are copied byte for byte, so runs of spaces and mixed line ends come out
            // unchanged.
            out.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            word.append(static_cast<char16_t>(c));  // a lone surrogate stays itself
        } else {
            word.append(static_cast<UChar32>(c));
        }
    }
    // The last word has no separator after it to write it out.
    flush();
    return out;
}

// Unfolded ASCII and literal comparisons go by UTF-16 units directly. Folded ASCII is compared in
// place, and what remains is decomposed unless literal, folded if asked, and then ordered by
// units.
ComparisonResult compare(std::string_view a, std::string_view b, unsigned options) {
    const bool fold = options & CaseInsensitiveSearch;
    const bool ascii = isASCII(a) && isASCII(b);
    if (!fold && (ascii || (options & LiteralSearch))) return static_cast<ComparisonResult>(sign(compareUTF16(a, b)));
    if (ascii) {  // folded ASCII orders as its lower case
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            // Folding down and not up decides how letters sort against the signs between Z and a:
            // "A" counts as 61 and so comes after "_", which is 5F.
            if (x >= 'A' && x <= 'Z') x += 32;
            if (y >= 'A' && y <= 'Z') y += 32;
            if (x != y) return x < y ? OrderedAscending : OrderedDescending;
        }
        return a.size() == b.size() ? OrderedSame : (a.size() < b.size() ? OrderedAscending : OrderedDescending);
    }
    std::u16string ua = toUTF16(a), ub = toUTF16(b);
    icu::UnicodeString x(ua.data(), static_cast<int32_t>(ua.size())), y(ub.data(), static_cast<int32_t>(ub.size()));
    if (!(options & LiteralSearch)) {
        UErrorCode err = U_ZERO_ERROR;
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(err);
        if (U_SUCCESS(err)) {
            icu::UnicodeString nx = nfd->normalize(x, err);
            icu::UnicodeString ny = nfd->normalize(y, err);
            // Both sides are replaced together or not at all, so a decomposed text is not compared
            // with one left as it was.
            if (U_SUCCESS(err)) x = nx, y = ny;
        }
    }
    if (fold) {
        x.foldCase();
        y.foldCase();
    }
    return static_cast<ComparisonResult>(sign(x.compare(y)));
}

ComparisonResult caseInsensitiveCompare(std::string_view a, std::string_view b) {
    return compare(a, b, CaseInsensitiveSearch);
}

// Equality is by bytes, so precomposed é and e plus U+0301 differ here, although compare without
// LiteralSearch calls them the same.
bool isEqualToString(std::string_view a, std::string_view b) { return a == b; }

// ---- splitting, joining, trimming, replacing ----

std::vector<std::string> componentsSeparatedByString(std::string_view s, std::string_view sep) {
    std::vector<std::string> out;
    // An empty separator would be found at every start without moving on, and the loop below would
    // not end.
    if (sep.empty()) {
        out.emplace_back(s);
        return out;
    }
    std::size_t start = 0;
    // Neighbouring separators and those at either end give empty parts: "a,,b," splits into "a",
    // "", "b", "". The result has one part more than there are separators.
    for (std::size_t at; (at = s.find(sep, start)) != std::string_view::npos; start = at + sep.size())
        out.emplace_back(s.substr(start, at - start));
    out.emplace_back(s.substr(start));
    return out;
}

std::vector<std::string> componentsSeparatedByCharactersInSet(std::string_view s, const CharacterSet& set) {
    std::vector<std::string> out;
    const unsigned char* begin = bytesOf(s);
    const unsigned char* p = begin;
    const unsigned char* end = p + s.size();
    std::size_t start = 0;
    while (p < end) {
        // Taken before decodeUTF8 moves p past the character, so the part ends before the
        // separator and the next one starts after it.
        std::size_t at = static_cast<std::size_t>(p - begin);
        if (set.characterIsMember(decodeUTF8(p, end))) {
            out.emplace_back(s.substr(start, at - start));
            start = static_cast<std::size_t>(p - begin);
        }
    }
    out.emplace_back(s.substr(start));
    return out;
}

std::string componentsJoinedByString(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out.append(sep);
        out.append(parts[i]);
    }
    return out;
}

std::string stringByTrimmingCharactersInSet(std::string_view s, const CharacterSet& set) {
    const unsigned char* begin = bytesOf(s);
    const unsigned char* end = begin + s.size();
    // From the front: the first character outside the set.
    const unsigned char* p = begin;
    // Stays at end if every character is in the set, or the text is empty; the result is then an
    // empty string.
    const unsigned char* first = end;
    while (p < end) {
        const unsigned char* at = p;
        if (!set.characterIsMember(decodeUTF8(p, end))) {
            first = at;
            break;
        }
    }
    if (first == end) return {};
    // From the back: step to the start of each character (skipping continuation bytes) and test it.
    const unsigned char* last = end;
    while (last > first) {
        const unsigned char* at = last - 1;
        while (at > first && (*at & 0xC0) == 0x80 && last - at < 4) --at;
        const unsigned char* q = at;
        char32_t c = decodeUTF8(q, end);
        // In "a" followed by a stray 80, stepping back from the 80 lands on "a", which decodes to
        // one byte and stops short of last. The 80 is then tested alone, so "a" is not mistaken
        // for the final character.
        if (q != last) {  // not one whole character: a malformed tail byte stands for itself
            at = last - 1;
            q = at;
            c = decodeUTF8(q, end);
        }
        if (!set.characterIsMember(c)) break;
        last = at;
    }
    return std::string(reinterpret_cast<const char*>(first), static_cast<std::size_t>(last - first));
}

std::string stringByReplacingOccurrencesOfString(std::string_view s, std::string_view target,
                                                 std::string_view replacement) {
    // As in splitting, an empty target would match without moving on and the loop would not end.
    if (target.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t start = 0;
    // The search goes on after the match in the source text, so inserted text is not searched
    // again and matches do not overlap: replacing "aa" with "b" in "aaa" gives "ba".
    for (std::size_t at; (at = s.find(target, start)) != std::string_view::npos; start = at + target.size()) {
        out.append(s.substr(start, at - start));
        out.append(replacement);
    }
    out.append(s.substr(start));
    return out;
}

std::string stringByPaddingToLength(std::string_view s, std::size_t newLength, std::string_view pad,
                                    std::size_t padIndex) {
    static constexpr const char* kMethod = "-[NSString stringByPaddingToLength:withString:startingAtIndex:]";
    std::u16string u = toUTF16(s);
    // Shortening comes before the checks on pad, so an empty pad is accepted here. The cut is by
    // units and may leave half of a surrogate pair at the end.
    if (newLength <= u.size()) {
        u.resize(newLength);
        return fromUTF16(u);
    }
    std::u16string p = toUTF16(pad);
    if (p.empty()) throw Exception(kInvalidArgumentException, std::string(kMethod) + ": empty pad string");
    if (padIndex >= p.size())
        throw Exception(kRangeException, std::string(kMethod) + ": out of range padIndex " + std::to_string(padIndex));
    u.reserve(newLength);
    // Starts at padIndex and wraps round the pad: "ab" padded to 7 with "xyz" from index 1 gives
    // "abyzxyz". The check on padIndex above keeps the first access in range.
    for (std::size_t i = padIndex; u.size() < newLength; i = (i + 1) % p.size()) u += p[i];
    return fromUTF16(u);
}

}  // namespace ns
