// The JSON decoder's scanning half: whitespace and comments, tokens, strings and numbers.
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "json/JsonScan.h"
#include "json/zkjson/JSONDecoder.h"
#include "json/zkjson/JSONDecoderToken.h"
#include "platform/ns/Unicode.h"

using namespace zkjson::decoder;

namespace {

// Seed of both token hashes. A string is hashed from it directly, while a number first adds its
// value type and, for integers, its low 32 bits.
constexpr uint32_t kHashStart = 1402737925u;

// Returns -1 for a byte that is no hex digit, so callers can test the sign before using the
// result.
int hexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Compact documents have nothing to skip: a printable ASCII byte other than '/' starts no
// whitespace, line break or comment.
inline bool startsNoWhitespace(const uint8_t* bytes, std::size_t i, std::size_t length) {
    // The bounds test comes first because the byte is read right after it. Bytes from 0x7F up are
    // left to the full scan, since 0xC2 and 0xE2 can open a Unicode line break.
    return i < length && bytes[i] > ' ' && bytes[i] < 0x7F && bytes[i] != '/';
}

}  // namespace

// Moves index_ to the next byte that can start a token, or to length_, and keeps line_ and
// lineStart_ in step with each break it crosses. With the comment option off, a '/' stops the scan
// and nextToken then rejects it.
void JSONDecoder::skipWhitespace() {
    if (startsNoWhitespace(bytes_, index_, length_)) return;
    const bool comments = options_ & ZKParseOptionComments;
    const bool unicodeBreaks = options_ & ZKParseOptionUnicodeNewlines;
    // The length of a line break at i (0 when there is none).
    auto lineBreak = [&](std::size_t i) -> std::size_t {
        uint8_t c = bytes_[i];
        if (c == '\n') return 1;
        // CR LF is one break of two bytes, so line_ goes up once for it; a CR alone is a break of
        // one byte.
        if (c == '\r') return i + 1 < length_ && bytes_[i + 1] == '\n' ? 2 : 1;
        if (unicodeBreaks) {
            // E2 80 A8 and E2 80 A9 are U+2028 and U+2029 in UTF-8, and C2 85 below is U+0085.
            // Each length test guards the bytes read after the first.
            if (c == 0xE2 && i + 2 < length_ && bytes_[i + 1] == 0x80 &&
                (bytes_[i + 2] == 0xA8 || bytes_[i + 2] == 0xA9))
                return 3;
            if (c == 0xC2 && i + 1 < length_ && bytes_[i + 1] == 0x85) return 2;
        }
        return 0;
    };
    while (index_ < length_) {
        uint8_t c = bytes_[index_];
        if (c == ' ' || c == '\t') {
            ++index_;
            continue;
        }
        if (std::size_t n = lineBreak(index_)) {
            index_ += n;
            ++line_;
            lineStart_ = index_;
            continue;
        }
        if (comments && c == '/' && index_ + 1 < length_ && bytes_[index_ + 1] == '*') {
            index_ += 2;
            while (index_ < length_) {
                if (bytes_[index_] == '*' && index_ + 1 < length_ && bytes_[index_ + 1] == '/') {
                    index_ += 2;
                    break;
                }
                // Breaks inside a block comment count too, or the line numbers after it would be
                // too low.
                if (std::size_t n = lineBreak(index_)) {
                    index_ += n;
                    ++line_;
                    lineStart_ = index_;
                } else {
                    ++index_;
                }
            }
            continue;
        }
        if (comments && c == '/' && index_ + 1 < length_ && bytes_[index_ + 1] == '/') {
            // Stops in front of the line break rather than after it, so the outer loop consumes it
            // and counts the line.
            index_ += 2;
            while (index_ < length_ && !lineBreak(index_)) ++index_;
            continue;
        }
        return;
    }
}

// Reads one token into token_ and leaves index_ just past it. False means either the end of the
// input, where no error is recorded here, or a failure that has been recorded; the type is
// TokenNone in both cases.
bool JSONDecoder::nextToken() {
    Token& t = *token_;
    if (!startsNoWhitespace(bytes_, index_, length_)) skipWhitespace();
    // Reset before anything can fail. Strings and numbers get their type only after their parser
    // succeeds, so a failed token never carries one.
    t.type = TokenNone;
    t.start = t.end = index_;
    if (index_ >= length_) return false;
    uint8_t c = bytes_[index_];
    int simple = TokenNone;
    switch (c) {
        case '{':
            simple = TokenObjectBegin;
            break;
        case '}':
            simple = TokenObjectEnd;
            break;
        case '[':
            simple = TokenArrayBegin;
            break;
        case ']':
            simple = TokenArrayEnd;
            break;
        case ':':
            simple = TokenSeparator;
            break;
        case ',':
            simple = TokenComma;
            break;
        case '"':
            if (!parseString()) return false;
            t.type = TokenString;
            return true;
        case 't':
        case 'f':
        case 'n': {
            const char* lit = c == 't' ? "true" : c == 'f' ? "false" : "null";
            std::size_t n = std::strlen(lit);
            // At least one byte must follow the literal.
            if (index_ + n < length_ && std::memcmp(bytes_ + index_, lit, n) == 0) {
                index_ += n;
                t.end = index_;
                t.type = c == 't' ? TokenTrue : c == 'f' ? TokenFalse : TokenNull;
                return true;
            }
            // A word that does not match leaves simple at TokenNone and so ends in the error
            // below, as does any other unknown byte.
            break;
        }
        default:
            if (c == '-' || (c >= '0' && c <= '9')) {
                if (!parseNumber()) return false;
                t.type = TokenNumber;
                return true;
            }
    }
    if (simple != TokenNone) {
        ++index_;
        t.end = index_;
        t.type = simple;
        return true;
    }
    recordError(
        "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', 'NUMBER'.");
    return false;
}

namespace {

// The length of the well-formed one- to three-byte sequence at p that needs no further checks
// (the common case of CJK text), or 0 to leave the judgement to ZKConvertUTF8CodePoint.
inline std::size_t plainUTF8(const uint8_t* p, const uint8_t* end) {
    uint8_t c = p[0];
    auto cont = [](uint8_t b) { return (b & 0xC0) == 0x80; };
    // C0 and C1 are left out because they could only start overlong forms.
    if (c >= 0xC2 && c <= 0xDF) return p + 1 < end && cont(p[1]) ? 2 : 0;
    // E0 and ED are missing on purpose: after E0 the second byte may make the form overlong, and
    // after ED it may encode a surrogate. Both need more than a continuation test, so they return
    // 0.
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE) return p + 2 < end && cont(p[1]) && cont(p[2]) ? 3 : 0;
    if (c == 0xEF && p + 2 < end && cont(p[1]) && cont(p[2])) {
        // The ranges are U+FDD0 to U+FDEF (EF B7 90 to EF B7 AF) and U+FFFE and U+FFFF (EF BF BE
        // and EF BF BF).
        bool nonCharacter = (p[1] == 0xB7 && p[2] >= 0x90 && p[2] <= 0xAF) || (p[1] == 0xBF && p[2] >= 0xBE);
        return nonCharacter ? 0 : 3;
    }
    return 0;
}

}  // namespace

// Scans from the opening quote at index_ to the closing one. Without escapes or replaced bytes,
// the token points straight into the input. The first of either switches to tokenBuffer_, and the
// token's value then holds only until that buffer is next changed. On failure index_ is set to
// where the trouble lies before the error is recorded.
bool JSONDecoder::parseString() {
    Token& t = *token_;
    const bool loose = options_ & ZKParseOptionLooseUnicode;
    const uint8_t* const end = bytes_ + length_;
    std::size_t i = index_ + 1;
    const std::size_t begin = i;
    std::size_t run = i;  // start of the bytes not yet copied into the token buffer (slow path)
    bool slow = false;
    auto appendCodePoint = [&](char32_t cp) { ns::appendUTF8(tokenBuffer_, cp); };
    // Moves to the slow path (once) and copies the plain bytes read since the last copy.
    auto flush = [&]() {
        // The buffer is cleared only on the first switch, which drops the previous string's bytes.
        // flush leaves run alone, so whoever calls it must set run past the bytes it replaces, or
        // they would be copied as well.
        if (!slow) {
            slow = true;
            tokenBuffer_.clear();
        }
        tokenBuffer_.append(reinterpret_cast<const char*>(bytes_ + run), i - run);
    };

    while (i < length_) {
        uint8_t c = bytes_[i];
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            // The byte at i has already been tested, so the skip starts one further on. The bytes
            // are not copied: they stay part of the pending run.
            i = static_cast<std::size_t>(jsonscan::skipPlainASCII(bytes_ + i + 1, end) - bytes_);
            continue;
        }
        if (c >= 0x80) {
            std::size_t n = plainUTF8(bytes_ + i, end);
            if (n == 3) {
                // CJK text: whole blocks of three-byte sequences at once where they allow.
                const uint8_t* q = jsonscan::skipThreeByteRuns(bytes_ + i, end, false);
                // The block skip may not move at all; stepping over the one sequence already
                // checked then keeps the loop advancing.
                i = q != bytes_ + i ? static_cast<std::size_t>(q - bytes_) : i + 3;
                continue;
            }
            if (n) {
                i += n;
                continue;
            }
            char32_t cp;
            // Only the verdict and the length n matter here. An accepted sequence stays in the run
            // as raw bytes, and cp is not used.
            ZKUTF8Result r = ZKConvertUTF8CodePoint(bytes_ + i, end, cp, n);
            if (r == ZKUTF8Result::OK) {
                i += n;
                continue;
            }
            // A sequence cut off by the end of the input is an error even in loose mode, unlike an
            // illegal one.
            if (r == ZKUTF8Result::Truncated) {
                index_ = i;
                recordError("End of buffer reached while parsing UTF8 in \"\" string.");
                return false;
            }
            if (!loose) {
                index_ = i;
                recordError("Illegal UTF8 sequence found in \"\" string.");
                return false;
            }
            // The good bytes before i are saved first, then one U+FFFD stands in for the n
            // rejected bytes, and the run restarts behind them.
            flush();
            appendCodePoint(0xFFFD);
            i += n;
            run = i;
            continue;
        }
        // For "ab" at index 0, begin is 1 and i is 3, so the length is 2 and the token ends at 4.
        // On the slow path the last run still has to be copied before data() and size() are read.
        if (c == '"') {
            index_ = i + 1;
            t.end = index_;
            t.valueType = ValueString;
            if (slow) {
                flush();
                t.value = reinterpret_cast<const uint8_t*>(tokenBuffer_.data());
                t.valueLength = tokenBuffer_.size();
            } else {
                t.value = bytes_ + begin;
                t.valueLength = i - begin;
            }
            t.hash = jsonscan::hash33(t.value, t.valueLength, kHashStart);
            return true;
        }
        // Raw control bytes, line breaks and tabs included, are refused; they have to be written
        // as escapes.
        if (c < 0x20) {
            index_ = i;
            recordError("Invalid character < 0x20 found in string: 0x%2.2x.", c);
            return false;
        }
        // A backslash: decode into the token buffer from here on.
        flush();
        // A backslash as the last byte leaves the loop and is reported as an invalid string, like
        // every other early end of the input inside an escape.
        if (i + 1 >= length_) break;
        uint8_t e = bytes_[i + 1];
        char plain = 0;
        switch (e) {
            case '"':
                plain = '"';
                break;
            case '\\':
                plain = '\\';
                break;
            case '/':
                plain = '/';
                break;
            case 'b':
                plain = '\b';
                break;
            case 'f':
                plain = '\f';
                break;
            case 'n':
                plain = '\n';
                break;
            case 'r':
                plain = '\r';
                break;
            case 't':
                plain = '\t';
                break;
            case 'u':
                break;
            default:
                index_ = i;
                recordError("Invalid escape sequence found in \"\" string.");
                return false;
        }
        if (e != 'u') {
            tokenBuffer_ += plain;
            i += 2;
            run = i;
            continue;
        }
        // Reads the four hex digits of the escape at k (a backslash): 1, 0 when the input ends, -1 on error.
        auto readQuad = [&](std::size_t k, char32_t& unit) -> int {
            // An escape is six bytes long: the backslash, the u and four digits. The test comes
            // before any digit is read.
            if (k + 6 > length_) return 0;
            unit = 0;
            for (std::size_t d = k + 2; d < k + 6; ++d) {
                int v = hexValue(bytes_[d]);
                if (v < 0) {
                    index_ = d;
                    recordError(
                        "Unexpected character found in \\u Unicode escape sequence.  Found '%c', expected [0-9a-fA-F].",
                        bytes_[d]);
                    return -1;
                }
                // Each digit shifts the earlier ones up by four bits: 00e9 gives 0, 0, 14 and then
                // 14 * 16 + 9 = 233.
                unit = unit * 16 + static_cast<char32_t>(v);
            }
            return 1;
        };
        char32_t u1;
        int q = readQuad(i, u1);
        if (q == 0) break;
        // readQuad has already recorded the error and set index_ to the bad digit.
        if (q < 0) return false;
        // A low surrogate with no high one before it encodes nothing: strict mode fails, loose
        // mode writes U+FFFD and goes on after the escape.
        if (u1 >= 0xDC00 && u1 <= 0xDFFF) {
            if (!loose) {
                index_ = i;
                recordError("Illegal \\u Unicode escape sequence.");
                return false;
            }
            appendCodePoint(0xFFFD);
            i += 6;
            run = i;
            continue;
        }
        if (u1 < 0xD800 || u1 > 0xDBFF) {
            appendCodePoint(u1);
            i += 6;
            run = i;
            continue;
        }
        // A high surrogate: a low one must follow at once.
        std::size_t j = i + 6;
        if (!(j + 1 < length_ && bytes_[j] == '\\' && bytes_[j + 1] == 'u')) {
            if (j + 1 >= length_) break;
            if (!loose) {
                index_ = j;
                recordError(
                    "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode escape sequence.");
                return false;
            }
            appendCodePoint(0xFFFD);
            // Only the lone surrogate is replaced. Scanning resumes at j, so the byte found there
            // is treated like any other.
            i = run = j;
            continue;
        }
        char32_t u2;
        q = readQuad(j, u2);
        if (q == 0) break;
        if (q < 0) return false;
        if (u2 < 0xDC00 || u2 > 0xDFFF) {
            if (!loose) {
                index_ = j;
                recordError("Illegal \\u Unicode escape sequence.");
                return false;
            }
            appendCodePoint(0xFFFD);
            i = run = j;  // the second escape is read again on its own
            continue;
        }
        // Each surrogate carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        appendCodePoint(0x10000 + ((u1 - 0xD800) << 10) + (u2 - 0xDC00));
        i = run = j + 6;
    }
    // Reached whenever the input ends before the closing quote, either by the loop running out or
    // by a break above.
    index_ = length_;
    recordError("Invalid string.");
    return false;
}

// Checks the grammar and gathers the digits in one pass, then picks the cheapest conversion that
// is still exact, falling back to std::from_chars. A point or an exponent makes a double; other
// numbers are signed when negative and unsigned otherwise. Integers fill both ll and ull, so
// valueType says which one to trust.
bool JSONDecoder::parseNumber() {
    Token& t = *token_;
    std::size_t i = index_;
    auto digit = [&](std::size_t k) { return k < length_ && bytes_[k] >= '0' && bytes_[k] <= '9'; };
    // The digits are gathered while scanning, so that most numbers need no text conversion.
    uint64_t mantissa = 0;
    int digits = 0;    // significant digits gathered into mantissa (at most 19 count as exact)
    int fraction = 0;  // digits after the point
    long exponent = 0;
    auto take = [&](std::size_t k) {
        // Nineteen nines still fit in 64 bits, so the mantissa cannot wrap. Later digits are only
        // counted, and a count above 19 rules out both shortcuts below.
        if (digits < 19) mantissa = mantissa * 10 + (bytes_[k] - '0');
        ++digits;
    };
    bool isDouble = false;
    bool negative = bytes_[i] == '-';
    if (negative) ++i;
    // Covers a minus sign with no digit after it. A number starting with 0 ends its integer part
    // there, so "012" yields 0 and leaves 12 for the next token.
    if (!digit(i)) {
        index_ = i;
        recordError("Invalid number.");
        return false;
    }
    if (bytes_[i] == '0')
        ++i;  // a zero followed by digits ends after the zero
    else
        while (digit(i)) take(i++);
    if (i < length_ && bytes_[i] == '.') {
        ++i;
        if (!digit(i)) {
            index_ = i;
            recordError("Invalid number.");
            return false;
        }
        while (digit(i)) {
            // Zeros before the first significant digit only scale.
            if (digits || bytes_[i] != '0') take(i);
            // Leading zeros count here though they are not gathered: 0.005 gives mantissa 5 and
            // fraction 3, which is 5 / 1000.
            ++fraction;
            ++i;
        }
        isDouble = true;
    }
    if (i < length_ && (bytes_[i] == 'e' || bytes_[i] == 'E')) {
        ++i;
        bool minus = false;
        if (i < length_ && (bytes_[i] == '+' || bytes_[i] == '-')) minus = bytes_[i++] == '-';
        // The sign alone is not an exponent. The value gathered from the digits is capped at
        // 100000, so a long run of them cannot overflow it.
        if (!digit(i)) {
            index_ = i;
            recordError("Invalid number.");
            return false;
        }
        while (digit(i)) exponent = std::min<long>(exponent * 10 + (bytes_[i++] - '0'), 100000);
        if (minus) exponent = -exponent;
        isDouble = true;
    }
    const char* first = reinterpret_cast<const char*>(bytes_ + index_);
    const char* last = reinterpret_cast<const char*>(bytes_ + i);
    std::size_t n = static_cast<std::size_t>(last - first);
    // An integer cannot hold a negative zero, so "-0" is made a double to keep its sign.
    if (n == 2 && first[0] == '-' && first[1] == '0') isDouble = true;
    // The value is the number's text in the input, with no terminator. index_ moves on before the
    // conversion, so a range error is recorded with index_ already past the number.
    t.value = bytes_ + index_;
    t.valueLength = n;
    index_ = i;
    t.end = i;

    // Exact without conversion: a mantissa that a double holds exactly, scaled by a power of ten
    // that a double also holds exactly, rounds once, as the full conversion would.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // For 12.5e3 the mantissa is 125, the fraction 1 and the exponent 3, so the scale is 2 and the
    // result 125 * 100 = 12500.
    long scale = exponent - fraction;
    // Preset to "all consumed, no error", so that the two shortcuts, which never call from_chars,
    // pass the check at the end.
    std::from_chars_result r{last, std::errc()};
    // Integers up to 2^53 and powers of ten up to 10^22 are exact in a double. A negative scale
    // divides by the exact power, because 10^-n itself would already be rounded.
    if (isDouble && digits <= 19 && mantissa <= (uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
        t.valueType = ValueDouble;
        double v = static_cast<double>(mantissa);
        v = scale < 0 ? v / kPow10[-scale] : v * kPow10[scale];
        t.dbl = negative ? -v : v;
    } else if (!isDouble && digits <= 18) {
        // Eighteen digits stay below 10^18, which fits a long long, so neither the negation nor
        // the casts can overflow.
        if (negative) {
            t.valueType = ValueLongLong;
            t.ll = -static_cast<long long>(mantissa);
            // Keeps the same bits: -1 is stored in ull as 18446744073709551615.
            t.ull = static_cast<unsigned long long>(t.ll);
        } else {
            t.valueType = ValueUnsignedLongLong;
            t.ull = mantissa;
            t.ll = static_cast<long long>(t.ull);
        }
    } else if (isDouble) {
        t.valueType = ValueDouble;
        r = std::from_chars(first, last, t.dbl);
        if (r.ec == std::errc::result_out_of_range) {
            // strtod needs a terminated string, hence the copy. Its result serves only to tell
            // underflow from overflow for the message.
            std::string text(first, n);
            double v = std::strtod(text.c_str(), nullptr);
            // Results too small to be normal were rounded toward zero: that is an underflow too.
            recordError("The value '%s' could not be represented as a 'double' due to %s.", text.c_str(),
                        std::abs(v) < DBL_MIN ? "underflow" : "overflow");
            return false;
        }
    } else if (first[0] == '-') {
        t.valueType = ValueLongLong;
        // Takes integers of 19 digits or more, down to -9223372036854775808; one less is out of
        // range.
        r = std::from_chars(first, last, t.ll);
        if (r.ec == std::errc::result_out_of_range) {
            recordError("The value '%s' exceeded the minimum value that could be represented: %lld.",
                        std::string(first, n).c_str(), LLONG_MIN);
            return false;
        }
        t.ull = static_cast<unsigned long long>(t.ll);
    } else {
        t.valueType = ValueUnsignedLongLong;
        r = std::from_chars(first, last, t.ull);
        if (r.ec == std::errc::result_out_of_range) {
            recordError("The value '%s' exceeded the maximum value that could be represented: %llu.",
                        std::string(first, n).c_str(), ULLONG_MAX);
            return false;
        }
        // Above LLONG_MAX this value turns negative, so for an unsigned token ull is the one to
        // read.
        t.ll = static_cast<long long>(t.ull);
    }
    if (r.ec != std::errc() || r.ptr != last) {
        recordError("The conversion function did not consume all of the number tokens characters.");
        return false;
    }
    // The type is part of the seed, so numbers of different types start from different values. A
    // double adds nothing more: 1.0 and 1.00 are hashed by their differing text.
    uint32_t h = kHashStart + static_cast<uint32_t>(t.valueType);
    if (t.valueType != ValueDouble) h += static_cast<uint32_t>(t.ull);
    t.hash = jsonscan::hash33(t.value, n, h);
    return true;
}
