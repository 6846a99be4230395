/*
 * Scans work on a UTF-16 copy of the text. Each one takes its start from skipped(location_),
 * advances a local index and stores it in location_ only on success, so an early return needs no
 * undoing. Set scans are built on runOf and string scans on matchLength and find, which read whole
 * code points through charAt. Number scans look at single units, because the characters they
 * accept are all ASCII. Text handed to the caller is cut by slice and converted back to UTF-8.
 */
#include "platform/ns/Scanner.h"

#include <locale.h>
#include <unicode/uchar.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_set>

#include "platform/ns/Exception.h"
#include "platform/ns/Unicode.h"

namespace ns {

namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The digit's value from 0 to 15, or -1 for any other character, so callers test the sign before
// using it.
int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Simple folding maps one code point to one code point, so "ß" does not match "ss".
char32_t fold(char32_t c) { return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)); }

// Decoding that does not depend on the process's LC_NUMERIC.
double parseDouble(const std::string& ascii) {
    // Created once on first use and kept for the life of the process. With the "C" locale the
    // decimal separator is '.', which is what scanDouble puts in its buffer.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(ascii.c_str(), nullptr, cLocale);
}

}  // namespace

Scanner::Scanner(std::string text) : utf8_(std::move(text)), text_(toUTF16(utf8_)) {}

bool Scanner::isWhitespaceOrNewline(char32_t c) {
    // These are control characters in Unicode, not separators, so the category test below would
    // miss them.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_SPACE_SEPARATOR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return true;
        default:
            return false;
    }
}

CharacterPredicate Scanner::charactersInString(std::string_view chars) {
    // The predicate owns this set, so it stays usable after chars is gone; copying the predicate
    // copies the set.
    std::unordered_set<char32_t> set;
    const auto* p = reinterpret_cast<const unsigned char*>(chars.data());
    const auto* end = p + chars.size();
    while (p < end) set.insert(decodeUTF8(p, end));
    return [set = std::move(set)](char32_t c) { return set.count(c) != 0; };
}

void Scanner::setScanLocation(std::size_t location) {
    // A location equal to the size is allowed: it is the end of the text.
    if (location > text_.size()) {
        throw Exception(kRangeException, "Scanner: index " + std::to_string(location) + " beyond bounds " +
                                             std::to_string(text_.size()));
    }
    location_ = location;
}

// Reads the code point at i, which must be inside the text, and sets units to the 1 or 2 units it
// takes. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner
// comes back as itself, one unit long.
char32_t Scanner::charAt(std::size_t i, std::size_t* units) const {
    char32_t c = text_[i];
    *units = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text_.size() && text_[i + 1] >= 0xDC00 && text_[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text_[i + 1] - 0xDC00);
        *units = 2;
    }
    return c;
}

// Returns the index of the first character at or after from whose membership differs from inSet,
// or the text's size. An empty predicate counts as a set without members: the run is empty when
// inSet is true and reaches the end when it is false.
std::size_t Scanner::runOf(const CharacterPredicate& set, bool inSet, std::size_t from) const {
    std::size_t i = from;
    while (i < text_.size()) {
        std::size_t units;
        char32_t c = charAt(i, &units);
        if ((set && set(c)) != inSet) break;
        i += units;
    }
    return i;
}

std::size_t Scanner::skipped(std::size_t from) const { return skip_ ? runOf(skip_, true, from) : from; }

bool Scanner::isAtEnd() const { return skipped(location_) >= text_.size(); }

std::string Scanner::slice(std::size_t from, std::size_t to) const {
    return fromUTF16(std::u16string_view(text_).substr(from, to - from));
}

// How many units of the text at `at` match the needle (0 for no match), by code point and with
// simple case folding unless case matters.
std::size_t Scanner::matchLength(std::u16string_view needle, std::size_t at) const {
    if (caseSensitive_) {
        // Near the end substr gives fewer units than the needle has, so the comparison fails
        // without a bounds check. The index at may equal the text's size but not exceed it, or
        // substr throws.
        return std::u16string_view(text_).substr(at, needle.size()) == needle ? needle.size() : 0;
    }
    std::size_t i = at, j = 0;
    while (j < needle.size()) {
        // The text ended before the needle did, so a partial match counts as none.
        if (i >= text_.size()) return 0;
        std::size_t ti, nj;
        char32_t tc = charAt(i, &ti);
        char32_t nc = needle[j];
        nj = 1;
        if (nc >= 0xD800 && nc <= 0xDBFF && j + 1 < needle.size() && needle[j + 1] >= 0xDC00 &&
            needle[j + 1] <= 0xDFFF) {
            nc = 0x10000 + ((nc - 0xD800) << 10) + (needle[j + 1] - 0xDC00);
            nj = 2;
        }
        // Folding is tried only when the code points differ, which spares the lookup for equal
        // ones.
        if (tc != nc && fold(tc) != fold(nc)) return 0;
        i += ti;
        j += nj;
    }
    // Measured in the text rather than the needle, since callers add it to a text index.
    return i - at;
}

// Returns the text's size when there is no match, so scanUpToString then takes all that remains.
std::size_t Scanner::find(std::u16string_view needle, std::size_t from) const {
    for (std::size_t i = from; i < text_.size(); ++i) {
        if (matchLength(needle, i)) return i;
    }
    return text_.size();
}

bool Scanner::scanString(std::string_view string, std::optional<std::string>* into) {
    std::u16string needle = toUTF16(string);
    std::size_t start = skipped(location_);
    // An empty needle fails here, whereas scanUpToString treats it as never found.
    std::size_t n = needle.empty() ? 0 : matchLength(needle, start);
    if (n == 0) return false;
    // The caller gets the text's own spelling: scanning "hello" over "HELLO" without case
    // sensitivity yields "HELLO".
    if (into) *into = slice(start, start + n);
    location_ = start + n;
    return true;
}

bool Scanner::scanUpToString(std::string_view string, std::optional<std::string>* into) {
    std::u16string needle = toUTF16(string);
    std::size_t start = skipped(location_);
    std::size_t end = needle.empty() ? text_.size() : find(needle, start);
    // Nothing precedes the string, either because it stands right at start or because the text is
    // used up.
    if (end == start) return false;
    if (into) *into = slice(start, end);
    location_ = end;
    return true;
}

bool Scanner::scanCharactersFromSet(const CharacterPredicate& set, std::optional<std::string>* into) {
    // Skipping comes first, so characters that are also in the skip set cannot begin the result:
    // with the default skip set, a scan for spaces fails.
    std::size_t start = skipped(location_);
    std::size_t end = runOf(set, true, start);
    if (end == start) return false;
    if (into) *into = slice(start, end);
    location_ = end;
    return true;
}

bool Scanner::scanUpToCharactersFromSet(const CharacterPredicate& set, std::optional<std::string>* into) {
    // Leading skipped characters are passed over even if they belong to set. With the default skip
    // set, scanning "\n\nabc\n" up to a newline yields "abc" and stops at index 5.
    std::size_t start = skipped(location_);
    std::size_t end = runOf(set, false, start);
    if (end == start) return false;
    if (into) *into = slice(start, end);
    location_ = end;
    return true;
}

template <class T>
bool Scanner::scanSigned(T* value) {
    std::size_t i = skipped(location_);
    bool negative = false;
    if (i < text_.size() && (text_[i] == u'-' || text_[i] == u'+')) negative = text_[i++] == u'-';
    if (i >= text_.size() || !isDigit(text_[i])) return false;
    // Accumulate towards the sign so that the most negative value fits.
    T result = 0;
    bool overflow = false;
    for (; i < text_.size() && isDigit(text_[i]); ++i) {
        T d = static_cast<T>(text_[i] - u'0');
        if (overflow) continue;
        if (negative) {
            // Tests before multiplying, as signed overflow is undefined. For a 32-bit int at
            // -214748364, the digit 8 gives a bound of -214748364 and fits exactly; the digit 9
            // gives -214748363, so the result is below it and overflows.
            if (result < (std::numeric_limits<T>::min() + d) / 10)
                overflow = true;
            else
                result = result * 10 - d;
        } else {
            if (result > (std::numeric_limits<T>::max() - d) / 10)
                overflow = true;
            else
                result = result * 10 + d;
        }
    }
    if (overflow) result = negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    if (value) *value = result;
    location_ = i;
    return true;
}

bool Scanner::scanInt(int* value) { return scanSigned(value); }
bool Scanner::scanInteger(long* value) { return scanSigned(value); }
bool Scanner::scanLongLong(long long* value) { return scanSigned(value); }

bool Scanner::scanHexInt(unsigned* value) {
    std::size_t i = skipped(location_);
    // "0x" counts as a prefix only when a digit follows; otherwise the "0" is the number.
    if (i + 2 < text_.size() && text_[i] == u'0' && (text_[i + 1] == u'x' || text_[i + 1] == u'X') &&
        hexValue(text_[i + 2]) >= 0) {
        i += 2;
    }
    if (i >= text_.size() || hexValue(text_[i]) < 0) return false;
    unsigned result = 0;
    bool overflow = false;
    for (; i < text_.size() && hexValue(text_[i]) >= 0; ++i) {
        // Above UINT_MAX >> 4 the top four bits are in use, and another shift would lose them.
        if (result > (UINT_MAX >> 4)) overflow = true;
        if (!overflow) result = (result << 4) | static_cast<unsigned>(hexValue(text_[i]));
    }
    if (value) *value = overflow ? UINT_MAX : result;
    location_ = i;
    return true;
}

bool Scanner::scanDouble(double* value) {
    std::size_t i = skipped(location_);
    std::string ascii;
    if (i < text_.size() && (text_[i] == u'-' || text_[i] == u'+')) ascii += static_cast<char>(text_[i++]);
    // Counts digits on both sides of the point, so "5." and ".5" are numbers but "." and "-" are
    // not.
    std::size_t digits = 0;
    for (; i < text_.size() && isDigit(text_[i]); ++i, ++digits) ascii += static_cast<char>(text_[i]);
    if (i < text_.size() && text_[i] == u'.') {
        ascii += '.';
        for (++i; i < text_.size() && isDigit(text_[i]); ++i, ++digits) ascii += static_cast<char>(text_[i]);
    }
    if (digits == 0) return false;
    // An exponent counts only when it has digits: "2e" is 2 followed by "e".
    if (i < text_.size() && (text_[i] == u'e' || text_[i] == u'E')) {
        // The exponent is read with its own index and buffer, so when no digit follows, i still
        // points at the "e" and ascii has no trace of it.
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < text_.size() && (text_[j] == u'-' || text_[j] == u'+')) exponent += static_cast<char>(text_[j++]);
        if (j < text_.size() && isDigit(text_[j])) {
            for (; j < text_.size() && isDigit(text_[j]); ++j) exponent += static_cast<char>(text_[j]);
            ascii += exponent;
            i = j;
        }
    }
    if (value) *value = parseDouble(ascii);
    location_ = i;
    return true;
}

bool Scanner::scanFloat(float* value) {
    // scanDouble gets a local even when value is null; it has already moved the location by the
    // time the result is narrowed.
    double d;
    if (!scanDouble(&d)) return false;
    if (value) {
        // Narrowing a double beyond float's range is undefined, so saturate first.
        if (std::fabs(d) > std::numeric_limits<float>::max())
            *value = d > 0 ? HUGE_VALF : -HUGE_VALF;
        else
            *value = static_cast<float>(d);
    }
    return true;
}

std::string Scanner::description() const {
    return "<Scanner: location " + std::to_string(location_) + " of " + std::to_string(text_.size()) + ">";
}

}  // namespace ns
