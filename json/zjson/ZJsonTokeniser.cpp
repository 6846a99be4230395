/*
 * Cuts the bytes in stream_ into JSON tokens, one per getToken call, and turns strings and numbers
 * into objects on the way. The first byte after whitespace selects the scan. Running out of bytes
 * inside a token is reported as ZJsonTokenEOF with the cursor on the token's first byte, so the
 * same token can be scanned again from its beginning. Malformed input gives ZJsonTokenError and a
 * message in error_.
 */
#include "json/zjson/ZJsonTokeniser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "json/JsonScan.h"
#include "platform/ns/Decimal.h"
#include "platform/ns/Number.h"
#include "platform/ns/SmallObjectPool.h"
#include "platform/ns/String.h"
#include "platform/ns/Unicode.h"

const char* ZJsonTokenName(int token) {
    switch (token) {
        case ZJsonTokenArrayStart:
            return "start of array";
        case ZJsonTokenArrayEnd:
            return "end of array";
        case ZJsonTokenObjectStart:
            return "start of object";
        case ZJsonTokenObjectEnd:
            return "end of object";
        case ZJsonTokenValueSeparator:
            return "value separator";
        case ZJsonTokenKeyValueSeparator:
            return "key-value separator";
        case ZJsonTokenNumber:
            return "number";
        case ZJsonTokenString:
            return "string";
        case ZJsonTokenTrue:
        case ZJsonTokenFalse:
            return "boolean";
        case ZJsonTokenNull:
            return "null";
        default:
            return "";
    }
}

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a byte that is no hex digit, which decodeHexQuad turns into a failure.
int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Sets *token only for a complete string or number and leaves it alone otherwise, so callers must
// go by the returned kind. A null token drops the value but keeps the syntax checks.
int ZJsonTokeniser::getToken(ns::Id* token) {
    stream_.skipWhitespace();
    unsigned char ch = 0;
    if (!stream_.getUnichar(ch)) return ZJsonTokenEOF;
    // Taken after the whitespace, which therefore stays consumed when the token turns out to be
    // incomplete.
    std::size_t start = stream_.index();
    int result;
    switch (ch) {
        case '[':
            stream_.skip();
            return ZJsonTokenArrayStart;
        case ']':
            stream_.skip();
            return ZJsonTokenArrayEnd;
        case '{':
            stream_.skip();
            return ZJsonTokenObjectStart;
        case '}':
            stream_.skip();
            return ZJsonTokenObjectEnd;
        case ',':
            stream_.skip();
            return ZJsonTokenValueSeparator;
        case ':':
            stream_.skip();
            return ZJsonTokenKeyValueSeparator;
        case '"':
            result = getStringToken(token);
            break;
        case 't':
        case 'f':
        case 'n': {
            static const char* const literals[] = {"true", "false", "null"};
            const char* lit = ch == 't' ? literals[0] : ch == 'f' ? literals[1] : literals[2];
            std::size_t len = std::char_traits<char>::length(lit);
            // The length is tested before the letters, so "tru" at the end of the bytes is
            // incomplete and not an error.
            if (!stream_.haveRemainingCharacters(len)) return ZJsonTokenEOF;
            if (!stream_.skipCharacters(lit, len)) {
                char buf[64];
                // The precision in %.1s cuts the literal to its first letter: Expected 'true'
                // after initial 't'.
                std::snprintf(buf, sizeof buf, "Expected '%s' after initial '%.1s'", lit, lit);
                error_ = buf;
                return ZJsonTokenError;
            }
            return ch == 't' ? ZJsonTokenTrue : ch == 'f' ? ZJsonTokenFalse : ZJsonTokenNull;
        }
        case '+':
            error_ = "Leading + is illegal in number";
            return ZJsonTokenError;
        default:
            if (ch == '-' || isDigit(ch)) {
                result = getNumberToken(token);
                break;
            }
            {
                char buf[64];
                std::snprintf(buf, sizeof buf, "Illegal start of token [%c]", ch);
                error_ = buf;
            }
            return ZJsonTokenError;
    }
    // The string scan moves the cursor as it goes and needs this rewind to its opening quote. The
    // number scan moves it only once it has found the number's end or a fault.
    if (result == ZJsonTokenEOF) stream_.setIndex(start);
    return result;
}

// Tells from the first byte alone which scalar is waiting at the cursor. It skips no whitespace,
// so it relies on the cursor position getToken leaves behind after ZJsonTokenEOF. Later bytes are
// not looked at: a 't' counts as true whatever follows it.
int ZJsonTokeniser::pendingTokenKind() const {
    unsigned char ch = 0;
    if (!stream_.getUnichar(ch)) return ZJsonTokenEOF;
    switch (ch) {
        case '"':
            return ZJsonTokenString;
        case 't':
            return ZJsonTokenTrue;
        case 'f':
            return ZJsonTokenFalse;
        case 'n':
            return ZJsonTokenNull;
        default:
            return ch == '-' || isDigit(ch) ? ZJsonTokenNumber : ZJsonTokenEOF;
    }
}

bool ZJsonTokeniser::decodeHexQuad(uint16_t& unit) {
    // The cursor stands on the 'u'; the caller made sure four more bytes are there.
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned char c = 0;
        // Advances before reading, so the loop begins with the byte after the 'u' and ends with
        // the cursor on the last digit, where decodeEscape must leave it.
        stream_.getNextUnichar(c);
        int h = hexValue(c);
        if (h < 0) return false;
        // For 00e9 the value runs 0, 0, 14, 233.
        value = value * 16 + static_cast<unsigned>(h);
    }
    unit = static_cast<uint16_t>(value);
    return true;
}

// Decodes the escape whose backslash is at the cursor into out; leaves the cursor on its last byte.
int ZJsonTokeniser::decodeEscape(std::string& out) {
    unsigned char ch = 0;
    if (!stream_.getNextUnichar(ch)) return ZJsonTokenEOF;
    switch (ch) {
        case '"':
        case '\\':
        case '/':
            out += static_cast<char>(ch);
            return ZJsonTokenString;
        case 'b':
            out += '\b';
            return ZJsonTokenString;
        case 'f':
            out += '\f';
            return ZJsonTokenString;
        case 'n':
            out += '\n';
            return ZJsonTokenString;
        case 'r':
            out += '\r';
            return ZJsonTokenString;
        case 't':
            out += '\t';
            return ZJsonTokenString;
        case 'u':
            break;
        default:
            error_ = "Illegal escape character";
            return ZJsonTokenError;
    }
    // Five bytes are the 'u' under the cursor and its four digits.
    if (!stream_.haveRemainingCharacters(5)) return ZJsonTokenEOF;
    uint16_t hi;
    if (!decodeHexQuad(hi)) {
        error_ = "Invalid hex quad";
        return ZJsonTokenError;
    }
    // A low surrogate is only valid as the second half of a pair, so it cannot come first.
    if (hi >= 0xDC00 && hi <= 0xDFFF) {
        error_ = "Invalid high character in surrogate pair";
        return ZJsonTokenError;
    }
    // Outside the surrogate range one unit is a whole character; a high surrogate goes on to need
    // a second escape.
    if (hi < 0xD800 || hi > 0xDBFF) {
        // The code unit 0 is kept as a NUL character: dropping it would lose data silently.
        ns::appendUTF8(out, hi);
        return ZJsonTokenString;
    }
    // The cursor is on the last digit of the first quad: that byte, the backslash, the 'u' and
    // four more digits make seven.
    if (!stream_.haveRemainingCharacters(7)) return ZJsonTokenEOF;
    unsigned char b = 0, u = 0;
    stream_.getNextUnichar(b);
    stream_.getNextUnichar(u);
    uint16_t lo;
    // The order of the tests matters: decodeHexQuad may run only once the cursor is known to stand
    // on a 'u'. Bad digits in the second quad end in this same message.
    if (b != '\\' || u != 'u' || !decodeHexQuad(lo)) {
        error_ = "Missing low character in surrogate pair";
        return ZJsonTokenError;
    }
    if (lo < 0xDC00 || lo > 0xDFFF) {
        error_ = "Invalid low character in surrogate pair";
        return ZJsonTokenError;
    }
    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    ns::appendUTF8(out, 0x10000 + ((static_cast<char32_t>(hi) - 0xD800) << 10) + (lo - 0xDC00));
    return ZJsonTokenString;
}

// Lets repeated short strings share one object through a table with a single slot per hash value.
// Longer strings get a new object each time and never enter the table.
ns::Ref<ns::String> ZJsonTokeniser::shortString(std::string_view text) {
    if (text.size() > kShortLength) return ns::makePooled<ns::String>(std::string(text));
    uint32_t h = jsonscan::wordHash(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0);
    // The table is allocated with the first short string, not with the tokeniser.
    if (shortCache_.empty()) shortCache_.resize(kShortCacheSize);
    ns::Ref<ns::String>& slot = shortCache_[h % kShortCacheSize];
    // The text is compared because different strings can land in the same slot; the newcomer then
    // replaces the old entry, which keeps the table at a fixed size.
    if (!slot || slot->view() != text) slot = ns::makePooled<ns::String>(std::string(text));
    return slot;
}

// Alternates between plain runs and escapes. A string without escapes ends in the first round and
// goes through shortString; the first escape switches to a mutable string that collects the rest
// and is not cached.
int ZJsonTokeniser::getStringToken(ns::Id* token) {
    ns::Ref<ns::MutableString> built;
    for (;;) {
        // Steps over a byte already dealt with: the opening quote in the first round, the last
        // byte of an escape in later ones.
        stream_.skip();
        std::string_view run;
        bool valid;
        if (!stream_.getStringFragment(run, valid)) return ZJsonTokenEOF;
        if (!valid) {
            error_ = "Broken Unicode encoding";
            return ZJsonTokenError;
        }
        unsigned char ch = 0;
        stream_.getUnichar(ch);
        if (!built) {
            if (ch == '"') {
                stream_.skip();
                if (token) *token = shortString(run);
                return ZJsonTokenString;
            }
            // Room up to the next quote (where the string ends unless that quote is escaped), so
            // that appending escapes and runs seldom regrows it.
            const uint8_t* here = stream_.bytes() + stream_.index();
            std::size_t left = stream_.length() - stream_.index();
            const void* quote = std::memchr(here, '"', left);
            std::string text;
            text.reserve(run.size() +
                         (quote ? static_cast<std::size_t>(static_cast<const uint8_t*>(quote) - here) : 0));
            text.append(run);
            built = ns::makePooled<ns::MutableString>(std::move(text));
        } else {
            built->edit().append(run);
        }
        if (ch == '"') {
            stream_.skip();
            if (token) *token = built;
            return ZJsonTokenString;
        }
        if (ch < 0x20) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "Unescaped control character [0x%.2X]", ch);
            error_ = buf;
            return ZJsonTokenError;
        }
        // With quotes and control characters handled above, the byte here is the backslash
        // decodeEscape expects. Its end-of-input and error results are passed on unchanged.
        int r = decodeEscape(built->edit());
        if (r != ZJsonTokenString) return r;
    }
}

// A number counts as finished only when a byte follows it: "12" at the very end gives
// ZJsonTokenEOF, since more digits could still belong to it. Short integers become a Number;
// fractions, exponents and long digit strings become a Decimal.
int ZJsonTokeniser::getNumberToken(ns::Id* token) {
    // Scans the bytes directly; the cursor is set once, where the number ends (or where it failed).
    const std::size_t start = stream_.index();
    const uint8_t* const base = stream_.bytes();
    const uint8_t* const end = base + stream_.length();
    const uint8_t* p = base + start;
    auto fail = [&](const char* message) {
        stream_.setIndex(static_cast<std::size_t>(p - base));
        error_ = message;
        return ZJsonTokenError;
    };
    // May wrap around on long input, which does no harm because the value is used only below 19
    // digits.
    unsigned long long mantissa = 0;
    long exponent = 0;  // wide and saturating: 16 bits wrapped 1e70000 into another number
    int digits = 0;
    bool negative = false, decimal = false;

    if (*p == '-') {
        negative = true;
        if (++p == end) return ZJsonTokenEOF;
        // An integer part is required: "-.5" and "-e1" are not numbers, just as ".5" is not.
        if (!isDigit(*p)) return fail("No digits after initial minus");
    }
    if (*p == '0') {
        ++digits;
        if (++p == end) return ZJsonTokenEOF;
        if (isDigit(*p)) return fail("Leading zero is illegal in number");
    } else {
        while (isDigit(*p)) {
            mantissa = mantissa * 10 + (*p - '0');
            ++digits;
            if (++p == end) return ZJsonTokenEOF;
        }
    }
    if (*p == '.') {
        decimal = true;
        if (++p == end) return ZJsonTokenEOF;
        if (!isDigit(*p)) return fail("No digits after decimal point");
        while (isDigit(*p)) {
            mantissa = mantissa * 10 + (*p - '0');
            ++digits;
            // Each fraction digit joins the mantissa and moves the exponent down: 12.50 becomes
            // 1250 with exponent -2.
            --exponent;
            if (++p == end) return ZJsonTokenEOF;
        }
    }
    if (*p == 'e' || *p == 'E') {
        decimal = true;
        if (++p == end) return ZJsonTokenEOF;
        bool minus = false;
        if (*p == '-' || *p == '+') {
            minus = *p == '-';
            if (++p == end) return ZJsonTokenEOF;
        }
        if (!isDigit(*p)) return fail("No digits in exponent");
        long value = 0;
        while (isDigit(*p)) {
            // Capping at every step keeps the value from overflowing while the remaining digits
            // are still consumed.
            value = std::min<long>(value * 10 + (*p - '0'), 1000000);
            if (++p == end) return ZJsonTokenEOF;
        }
        // Adds to the shift from the fraction digits: 12.5e3 is 125 with exponent -1 + 3 = 2.
        exponent += minus ? -value : value;
    }
    // Must come before the long-number path below, which measures the number's text up to the
    // cursor.
    stream_.setIndex(static_cast<std::size_t>(p - base));

    // Eighteen digits fit a signed 64-bit integer with either sign; nineteen may not, as
    // 9999999999999999999 is above its maximum.
    if (digits < 19) {
        if (!decimal) {
            if (token) {
                if (negative)
                    *token = ns::Number::numberWithLongLong(-static_cast<long long>(mantissa));
                else
                    *token = ns::Number::numberWithUnsignedLongLong(mantissa);
            }
            return ZJsonTokenNumber;
        }
        // Fraction digits can push a capped exponent past the cap: 1.5e-2000000 arrives as
        // -1000001.
        exponent = std::clamp<long>(exponent, -1000000, 1000000);
        auto d = ns::Decimal::decimalNumberWithMantissa(mantissa, static_cast<int>(exponent), negative);
        // Checked before looking at token, so a caller that drops values gets the same range
        // errors.
        if (d->isNaN()) {
            error_ = "Number exponent out of range";
            return ZJsonTokenError;
        }
        if (token) *token = d;
        return ZJsonTokenNumber;
    }
    // Long numbers are parsed from their own text, sign included, because the mantissa may have
    // wrapped. Integers of this length therefore become a Decimal too.
    auto d = ns::Decimal::decimalNumberWithString(stream_.stringWithRange(start, stream_.index() - start));
    if (d->isNaN()) {
        error_ = "Number exponent out of range";
        return ZJsonTokenError;
    }
    if (token) *token = d;
    return ZJsonTokenNumber;
}
