/*
 * Reads a number or truth value from the start of a text and extends the same reading to objects.
 * The object overloads send strings to the text overloads, ask a Number for its own value and give
 * zero, false or nullopt for the rest. The integer forms share leadingInteger and differ in their
 * limits; the float forms narrow the double result.
 */
#include "platform/ns/Coercion.h"

#include <locale.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/ns/Number.h"
#include "platform/ns/String.h"
#include "platform/ns/Unicode.h"

namespace ns {

namespace {

// Takes decoded code points, not bytes, since spaces such as U+00A0 and U+3000 are several bytes
// long in UTF-8.
bool isSpace(char32_t c) {
    switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Index of the first character that is not whitespace.
std::size_t skipSpace(std::string_view t) {
    const auto* begin = reinterpret_cast<const unsigned char*>(t.data());
    const auto* p = begin;
    const auto* end = begin + t.size();
    while (p < end) {
        // decodeUTF8 moves p past the character, so its start is kept; returning p would lose the
        // first digit or sign.
        const auto* at = p;
        if (!isSpace(decodeUTF8(p, end))) return static_cast<std::size_t>(at - begin);
    }
    return t.size();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Leading integer of the text, saturated at [lo, hi].
long long leadingInteger(std::string_view t, long long lo, long long hi) {
    std::size_t i = skipSpace(t);
    bool negative = false;
    // One sign is taken at most: "--5" stops at the second and reads as 0.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    // Accumulate toward the sign so that the most negative value is reachable.
    long long v = 0;
    for (; i < t.size() && isDigit(t[i]); ++i) {
        int d = t[i] - '0';
        if (negative) {
            // Tested before multiplying, so v never leaves the range. As an int, "-2147483649"
            // reaches v = -214748364 with d = 9; the bound is -2147483639 / 10 = -214748363, v
            // lies below it and lo is returned. With d = 8 the bound is -214748364 and the value
            // fits exactly.
            if (v < (lo + d) / 10) return lo;
            v = v * 10 - d;
            if (v < lo) return lo;
        } else {
            // The mirror case: "2147483648" has v = 214748364 against (2147483647 - 8) / 10 =
            // 214748363, so hi is returned.
            if (v > (hi - d) / 10) return hi;
            v = v * 10 + d;
        }
    }
    return v;
}

}  // namespace

int intValue(std::string_view text) { return static_cast<int>(leadingInteger(text, INT_MIN, INT_MAX)); }
long integerValue(std::string_view text) { return static_cast<long>(leadingInteger(text, LONG_MIN, LONG_MAX)); }
long long longLongValue(std::string_view text) { return leadingInteger(text, LLONG_MIN, LLONG_MAX); }

// Measures the number first and gives strtod just that span, because strtod alone would also
// accept hex, "inf" and "nan". "1.2.3" yields the span "1.2".
double doubleValue(std::string_view text) {
    std::size_t i = skipSpace(text), start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // Counts digits on both sides of the point, so ".5" and "5." are numbers while "." and "-"
    // give 0.
    std::size_t digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && isDigit(text[i]); ++i) ++digits;
    if (!digits) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent joins the span only if a digit follows: "2e+" reads as 2, "2e+3" as 2000.
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) ++j;
            i = j;
        }
    }
    // The span is plain decimal already; the C locale keeps '.' the decimal point whatever the process chose.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    // strtod needs a terminating zero, which a string_view does not promise.
    std::string number(text.substr(start, i - start));
    return cLocale ? strtod_l(number.c_str(), nullptr, cLocale) : std::strtod(number.c_str(), nullptr);
}

float floatValue(std::string_view text) { return static_cast<float>(doubleValue(text)); }

// Looks at one character after the zeros and does not evaluate the number: "007" is true, "No" is
// false, and "0.5" is false because the point follows the zero.
bool boolValue(std::string_view text) {
    std::size_t i = skipSpace(text);
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

int intValue(const Id& o) {
    if (auto* s = asString(o)) return intValue(*s);
    if (auto* n = as<Number>(o)) return n->intValue();
    return 0;
}

long integerValue(const Id& o) {
    if (auto* s = asString(o)) return integerValue(*s);
    if (auto* n = as<Number>(o)) return n->integerValue();
    return 0;
}

long long longLongValue(const Id& o) {
    if (auto* s = asString(o)) return longLongValue(*s);
    if (auto* n = as<Number>(o)) return n->longLongValue();
    return 0;
}

double doubleValue(const Id& o) {
    if (auto* s = asString(o)) return doubleValue(*s);
    if (auto* n = as<Number>(o)) return n->doubleValue();
    return 0;
}

float floatValue(const Id& o) { return static_cast<float>(doubleValue(o)); }

bool boolValue(const Id& o) {
    if (auto* s = asString(o)) return boolValue(*s);
    if (auto* n = as<Number>(o)) return n->boolValue();
    return false;
}

std::optional<std::string> stringValue(const Id& o) {
    if (auto* s = asString(o)) return *s;
    if (auto* n = as<Number>(o)) return n->stringValue();
    return std::nullopt;
}

}  // namespace ns
