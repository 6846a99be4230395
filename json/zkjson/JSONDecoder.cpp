#include "json/zkjson/JSONDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "json/JsonScan.h"
#include "json/zkjson/ZKArray.h"
#include "json/zkjson/ZKDictionary.h"
#include "platform/ns/Exception.h"
#include "platform/ns/Null.h"
#include "platform/ns/Number.h"
#include "platform/ns/SmallObjectPool.h"
#include "platform/ns/Unicode.h"

namespace {

enum TokenType {
    TokenNone = 0,
    TokenNumber = 1,
    TokenString = 2,
    TokenObjectBegin = 3,
    TokenObjectEnd = 4,
    TokenArrayBegin = 5,
    TokenArrayEnd = 6,
    TokenSeparator = 7,
    TokenComma = 8,
    TokenTrue = 9,
    TokenFalse = 10,
    TokenNull = 11,
};

enum ValueType { ValueString = 5, ValueLongLong = 7, ValueUnsignedLongLong = 11, ValueDouble = 13 };

// Container states: which token kinds may come next.
constexpr unsigned kValue = 1, kComma = 2, kEnd = 4;

constexpr uint32_t kHashStart = 1402737925u;

bool startsValue(int t) {
    switch (t) {
        case TokenNumber:
        case TokenString:
        case TokenObjectBegin:
        case TokenArrayBegin:
        case TokenTrue:
        case TokenFalse:
        case TokenNull:
            return true;
        default:
            return false;
    }
}

int hexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Compact documents have nothing to skip: a printable ASCII byte other than '/' starts no
// whitespace, line break or comment.
inline bool startsNoWhitespace(const uint8_t* bytes, std::size_t i, std::size_t length) {
    return i < length && bytes[i] > ' ' && bytes[i] < 0x7F && bytes[i] != '/';
}

const ns::Ref<ns::String>& emptyString() {
    static const ns::Ref<ns::String> s = ns::String::make("");
    return s;
}

}  // namespace

ZKUTF8Result ZKConvertUTF8CodePoint(const uint8_t* p, const uint8_t* end, char32_t& cp, std::size_t& length) {
    uint8_t c = p[0];
    std::size_t n;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, cp = c & 0x07;
    else {
        length = 1;
        return ZKUTF8Result::Illegal;
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (p + i >= end) {
            length = i;
            return ZKUTF8Result::Truncated;
        }
        uint8_t b = p[i];
        bool ok = b >= 0x80 && b <= 0xBF;
        if (i == 1) {
            if (c == 0xE0)
                ok = ok && b >= 0xA0;
            else if (c == 0xED)
                ok = ok && b <= 0x9F;
            else if (c == 0xF0)
                ok = ok && b >= 0x90;
            else if (c == 0xF4)
                ok = ok && b <= 0x8F;
        }
        if (!ok) {
            length = i;
            return ZKUTF8Result::Illegal;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    length = n;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp >= 0x110000) return ZKUTF8Result::Illegal;
    if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) return ZKUTF8Result::NonCharacter;
    return ZKUTF8Result::OK;
}

struct JSONDecoder::Token {
    int type = TokenNone;
    std::size_t start = 0, end = 0;  // the token's bytes
    const uint8_t* value = nullptr;  // a string's decoded bytes or a number's text
    std::size_t valueLength = 0;
    int valueType = 0;
    uint32_t hash = 0;
    long long ll = 0;
    unsigned long long ull = 0;
    double dbl = 0;
};

JSONDecoder::JSONDecoder(unsigned parseOptions) : options_(parseOptions), token_(std::make_unique<Token>()) {
    if (parseOptions > ZKParseOptionValidFlags)
        throw ns::Exception(ns::kInvalidArgumentException, "Invalid parse options.");
}

JSONDecoder::~JSONDecoder() = default;

void JSONDecoder::clearCache() {
    for (auto& e : cache_) e = CacheEntry{};
    tags_.fill(0);
    age_.fill(0);
}

ns::Id JSONDecoder::cachedObjectForString(std::string_view text) const {
    for (const auto& e : cache_)
        if (e.type == ValueString && e.object && static_cast<const ns::String&>(*e.object).view() == text)
            return e.object;
    return nullptr;
}

void JSONDecoder::recordError(const char* format, ...) {
    if (error_) return;  // only the first error of a parse counts
    va_list ap, ap2;
    va_start(ap, format);
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string message(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    std::vsnprintf(message.data(), message.size() + 1, format, ap2);
    va_end(ap2);
    auto info = ns::Dictionary::withStringPairs({{ns::kLocalizedDescriptionKey, ns::str(message)},
                                                 {kZKAtIndexKey, ns::num(static_cast<unsigned long long>(index_))},
                                                 {kZKLineNumberKey, ns::num(static_cast<unsigned long long>(line_))}});
    error_ = ns::Error::make(kZKErrorDomain, -1, info);
}

ns::Id JSONDecoder::objectWithUTF8String(const char* bytes, std::size_t length, ns::Ref<ns::Error>* error) {
    if (!bytes) throw ns::Exception(ns::kInvalidArgumentException, "The string argument is NULL.");
    return decode(bytes, length, error, false);
}

ns::Id JSONDecoder::objectWithData(const ns::Ref<ns::Data>& data, ns::Ref<ns::Error>* error) {
    if (!data) throw ns::Exception(ns::kInvalidArgumentException, "The jsonData argument is NULL.");
    return decode(reinterpret_cast<const char*>(data->bytes()), data->length(), error, false);
}

ns::Id JSONDecoder::mutableObjectWithUTF8String(const char* bytes, std::size_t length, ns::Ref<ns::Error>* error) {
    if (!bytes) throw ns::Exception(ns::kInvalidArgumentException, "The string argument is NULL.");
    return decode(bytes, length, error, true);
}

ns::Id JSONDecoder::mutableObjectWithData(const ns::Ref<ns::Data>& data, ns::Ref<ns::Error>* error) {
    if (!data) throw ns::Exception(ns::kInvalidArgumentException, "The jsonData argument is NULL.");
    return decode(reinterpret_cast<const char*>(data->bytes()), data->length(), error, true);
}

ns::Id JSONDecoder::decode(const char* bytes, std::size_t length, ns::Ref<ns::Error>* error, bool mutableResult) {
    static const uint8_t kEmpty = 0;
    bytes_ = length ? reinterpret_cast<const uint8_t*>(bytes) : &kEmpty;
    length_ = length;
    index_ = 0;
    line_ = 1;
    lineStart_ = 0;
    depth_ = 0;
    error_ = nullptr;
    mutableResult_ = mutableResult;
    if (error) *error = nullptr;

    ns::Id result;
    bool ok = false;
    if (nextToken()) {
        if (token_->type != TokenArrayBegin && token_->type != TokenObjectBegin) {
            recordError("Expected either '[' or '{'.");
        } else if ((result = objectForToken())) {
            skipWhitespace();
            if (!(options_ & ZKParseOptionPermitTextAfterValidJSON) && index_ < length_) {
                recordError(
                    "A valid JSON object was parsed but there were additional non-white-space characters remaining.");
                result = nullptr;
            }
            ok = true;
        }
    }
    if (!ok) {
        if (index_ >= length_) recordError("Reached the end of the buffer.");
        recordError("Unable to parse JSON.");
        result = nullptr;
    }
    if (error && error_) *error = error_;
    stack_.clear();
    keys_.clear();
    if (stack_.capacity() > 65536) std::vector<ns::Id>().swap(stack_);
    if (keys_.capacity() > 65536) std::vector<StackKey>().swap(keys_);
    if (tokenBuffer_.capacity() > 65536) std::string().swap(tokenBuffer_);
    bytes_ = nullptr;
    length_ = index_ = 0;
    error_ = nullptr;
    return result;
}

void JSONDecoder::skipWhitespace() {
    if (startsNoWhitespace(bytes_, index_, length_)) return;
    const bool comments = options_ & ZKParseOptionComments;
    const bool unicodeBreaks = options_ & ZKParseOptionUnicodeNewlines;
    // The length of a line break at i (0 when there is none).
    auto lineBreak = [&](std::size_t i) -> std::size_t {
        uint8_t c = bytes_[i];
        if (c == '\n') return 1;
        if (c == '\r') return i + 1 < length_ && bytes_[i + 1] == '\n' ? 2 : 1;
        if (unicodeBreaks) {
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
            index_ += 2;
            while (index_ < length_ && !lineBreak(index_)) ++index_;
            continue;
        }
        return;
    }
}

bool JSONDecoder::nextToken() {
    Token& t = *token_;
    if (!startsNoWhitespace(bytes_, index_, length_)) skipWhitespace();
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
    if (c >= 0xC2 && c <= 0xDF) return p + 1 < end && cont(p[1]) ? 2 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE) return p + 2 < end && cont(p[1]) && cont(p[2]) ? 3 : 0;
    if (c == 0xEF && p + 2 < end && cont(p[1]) && cont(p[2])) {
        bool nonCharacter = (p[1] == 0xB7 && p[2] >= 0x90 && p[2] <= 0xAF) || (p[1] == 0xBF && p[2] >= 0xBE);
        return nonCharacter ? 0 : 3;
    }
    return 0;
}

}  // namespace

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
        if (!slow) {
            slow = true;
            tokenBuffer_.clear();
        }
        tokenBuffer_.append(reinterpret_cast<const char*>(bytes_ + run), i - run);
    };

    while (i < length_) {
        uint8_t c = bytes_[i];
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            i = static_cast<std::size_t>(jsonscan::skipPlainASCII(bytes_ + i + 1, end) - bytes_);
            continue;
        }
        if (c >= 0x80) {
            std::size_t n = plainUTF8(bytes_ + i, end);
            if (n == 3) {
                // CJK text: whole blocks of three-byte sequences at once where they allow.
                const uint8_t* q = jsonscan::skipThreeByteRuns(bytes_ + i, end, false);
                i = q != bytes_ + i ? static_cast<std::size_t>(q - bytes_) : i + 3;
                continue;
            }
            if (n) {
                i += n;
                continue;
            }
            char32_t cp;
            ZKUTF8Result r = ZKConvertUTF8CodePoint(bytes_ + i, end, cp, n);
            if (r == ZKUTF8Result::OK) {
                i += n;
                continue;
            }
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
            flush();
            appendCodePoint(0xFFFD);
            i += n;
            run = i;
            continue;
        }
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
        if (c < 0x20) {
            index_ = i;
            recordError("Invalid character < 0x20 found in string: 0x%2.2x.", c);
            return false;
        }
        // A backslash: decode into the token buffer from here on.
        flush();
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
                unit = unit * 16 + static_cast<char32_t>(v);
            }
            return 1;
        };
        char32_t u1;
        int q = readQuad(i, u1);
        if (q == 0) break;
        if (q < 0) return false;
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
        appendCodePoint(0x10000 + ((u1 - 0xD800) << 10) + (u2 - 0xDC00));
        i = run = j + 6;
    }
    index_ = length_;
    recordError("Invalid string.");
    return false;
}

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
        if (digits < 19) mantissa = mantissa * 10 + (bytes_[k] - '0');
        ++digits;
    };
    bool isDouble = false;
    bool negative = bytes_[i] == '-';
    if (negative) ++i;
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
            ++fraction;
            ++i;
        }
        isDouble = true;
    }
    if (i < length_ && (bytes_[i] == 'e' || bytes_[i] == 'E')) {
        ++i;
        bool minus = false;
        if (i < length_ && (bytes_[i] == '+' || bytes_[i] == '-')) minus = bytes_[i++] == '-';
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
    if (n == 2 && first[0] == '-' && first[1] == '0') isDouble = true;
    t.value = bytes_ + index_;
    t.valueLength = n;
    index_ = i;
    t.end = i;

    // Exact without conversion: a mantissa that a double holds exactly, scaled by a power of ten
    // that a double also holds exactly, rounds once, as the full conversion would.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    long scale = exponent - fraction;
    std::from_chars_result r{last, std::errc()};
    if (isDouble && digits <= 19 && mantissa <= (uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
        t.valueType = ValueDouble;
        double v = static_cast<double>(mantissa);
        v = scale < 0 ? v / kPow10[-scale] : v * kPow10[scale];
        t.dbl = negative ? -v : v;
    } else if (!isDouble && digits <= 18) {
        if (negative) {
            t.valueType = ValueLongLong;
            t.ll = -static_cast<long long>(mantissa);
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
            std::string text(first, n);
            double v = std::strtod(text.c_str(), nullptr);
            // Results too small to be normal were rounded toward zero: that is an underflow too.
            recordError("The value '%s' could not be represented as a 'double' due to %s.", text.c_str(),
                        std::abs(v) < DBL_MIN ? "underflow" : "overflow");
            return false;
        }
    } else if (first[0] == '-') {
        t.valueType = ValueLongLong;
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
        t.ll = static_cast<long long>(t.ull);
    }
    if (r.ec != std::errc() || r.ptr != last) {
        recordError("The conversion function did not consume all of the number tokens characters.");
        return false;
    }
    uint32_t h = kHashStart + static_cast<uint32_t>(t.valueType);
    if (t.valueType != ValueDouble) h += static_cast<uint32_t>(t.ull);
    t.hash = jsonscan::hash33(t.value, n, h);
    return true;
}

ns::Id JSONDecoder::atomObject(std::size_t* platformHash) {
    const Token& t = *token_;
    if (t.valueType == ValueString && t.valueLength == 0) {
        if (platformHash) *platformHash = emptyString()->hash();
        return emptyString();
    }
    const std::size_t n = t.valueLength;
    auto matches = [&](const CacheEntry& e) {
        if (e.hash != t.hash || e.length != n || e.type != t.valueType) return false;
        const char* have =
            t.valueType == ValueString ? static_cast<const ns::String&>(*e.object).str().data() : e.bytes.data();
        return std::memcmp(have, t.value, n) == 0;
    };
    const uint64_t tag = t.hash | static_cast<uint64_t>(t.valueType) << 32 |
                         static_cast<uint64_t>(std::min<std::size_t>(n, 0xFFFFFF)) << 40;
    long place = -1;
    for (std::size_t k = 0; k < 4; ++k) {
        std::size_t at = (t.hash + (n + static_cast<std::size_t>(t.valueType) + 3) * k) % kCacheSize;
        if (!tags_[at]) {
            if (place < 0) place = static_cast<long>(at);
            break;
        }
        CacheEntry& e = cache_[at];
        if (tags_[at] == tag && matches(e)) {
            age_[at] = static_cast<uint8_t>((age_[at] << 1) | 1);
            if (platformHash) {
                if (e.platformHash == 0) e.platformHash = e.object->hash();
                *platformHash = e.platformHash;
            }
            return e.object;
        }
        if (place >= 0) continue;
        if (age_[at] == 0) {
            place = static_cast<long>(at);
        } else {
            age_[at] >>= 1;
            for (int step = 0; step < 2; ++step) {
                prng_ = (prng_ >> 1) ^ ((prng_ & 1) ? 0x80200003u : 0u);
                age_[prng_ % kCacheSize] >>= 1;
            }
        }
    }

    ns::Id object;
    switch (t.valueType) {
        case ValueString:
            object = ns::makePooled<ns::String>(std::string(reinterpret_cast<const char*>(t.value), n));
            break;
        case ValueLongLong:
            object = ns::Number::numberWithLongLong(t.ll);
            break;
        case ValueUnsignedLongLong:
            object = t.ull <= static_cast<unsigned long long>(LLONG_MAX)
                         ? ns::Number::numberWithLongLong(t.ll)
                         : ns::Number::numberWithUnsignedLongLong(t.ull);
            break;
        default:
            object = ns::Number::numberWithDouble(t.dbl);
            break;
    }
    std::size_t ph = 0;
    if (platformHash) *platformHash = ph = object->hash();
    if (place >= 0) {
        CacheEntry& e = cache_[static_cast<std::size_t>(place)];
        e.object = object;
        e.hash = t.hash;
        e.length = n;
        e.type = t.valueType;
        if (t.valueType == ValueString)
            e.bytes.clear();
        else
            e.bytes.assign(reinterpret_cast<const char*>(t.value), n);
        e.platformHash = ph;
        tags_[static_cast<std::size_t>(place)] = tag;
        age_[static_cast<std::size_t>(place)] = 0;
    }
    return object;
}

ns::Id JSONDecoder::objectForToken() {
    switch (token_->type) {
        case TokenNumber:
        case TokenString:
            return atomObject(nullptr);
        case TokenTrue:
            return ns::Number::numberWithBool(true);
        case TokenFalse:
            return ns::Number::numberWithBool(false);
        case TokenNull:
            return ns::Null::null();
        case TokenArrayBegin:
        case TokenObjectBegin: {
            if (depth_ >= kMaxDepth) {
                recordError("Arrays and objects nest deeper than %u levels.", kMaxDepth);
                return nullptr;
            }
            ++depth_;
            ns::Id v = parseContainer();
            --depth_;
            return v;
        }
        default:
            return nullptr;
    }
}

std::string JSONDecoder::tokenText() const {
    return std::string(reinterpret_cast<const char*>(bytes_ + token_->start), token_->end - token_->start);
}

void JSONDecoder::expectedMessage(unsigned state, bool object) {
    const char* alternatives[3];
    int n = 0;
    if (state & kValue) alternatives[n++] = object ? "a \"STRING\"" : "a value";
    if (state & kComma) alternatives[n++] = "a comma";
    if (state & kEnd) alternatives[n++] = object ? "a '}'" : "a ']'";
    std::string text = tokenText();
    int len = static_cast<int>(text.size());
    if (n == 1)
        recordError("Expected %s, not '%*.*s'", alternatives[0], len, len, text.c_str());
    else if (n == 2)
        recordError("Expected %s or %s, not '%*.*s'", alternatives[0], alternatives[1], len, len, text.c_str());
    else
        recordError("Expected %s, %s, or %s, not '%*.*s", alternatives[0], alternatives[1], alternatives[2], len, len,
                    text.c_str());
}

// Reads the container whose opening token is current, and every container inside it, without
// recursing: each open container is a level of its own on the heap, its items on stack_.
ns::Id JSONDecoder::parseContainer() {
    struct Level {
        bool object;
        std::size_t base;     // where its items start on stack_
        std::size_t keyBase;  // and an object's keys on keys_
        unsigned state;
        ns::Id key;  // an object's key whose value is being read
        std::size_t keyHash;
    };
    std::vector<Level> levels;
    const unsigned entryDepth = depth_;
    auto open = [&](bool object) { levels.push_back({object, stack_.size(), keys_.size(), kValue | kEnd, nullptr, 0}); };
    // Every open level fails; the messages are those of a value that could not be read.
    auto fail = [&]() -> ns::Id {
        for (std::size_t i = levels.size(); i-- > 1;) {
            if (index_ >= length_) recordError("Reached the end of the buffer.");
            recordError(levels[i - 1].object ? "Internal error: Object == NULL." : "Internal error: Object == NULL");
        }
        stack_.resize(levels.front().base);
        keys_.resize(levels.front().keyBase);
        depth_ = entryDepth;
        return nullptr;
    };
    open(token_->type == TokenObjectBegin);
    ns::Id done;  // a value read for the innermost level
    for (;;) {
        if (done) {
            Level& level = levels.back();
            stack_.push_back(std::move(done));
            if (level.object) keys_.push_back({std::move(level.key), level.keyHash});
            level.key = nullptr;
            level.state = kComma | kEnd;
            done = nullptr;
        }
        if (!nextToken()) return fail();
        Level& level = levels.back();
        int type = token_->type;
        if (type == (level.object ? TokenObjectEnd : TokenArrayEnd)) {
            if (!(level.state & kEnd)) {
                recordError(level.object ? "Unexpected '}'." : "Unexpected ']'.");
                return fail();
            }
            if (level.object) {
                std::size_t count = stack_.size() - level.base;
                auto dict = ns::makePooled<ZKDictionary>(ZKDictionary::Key{}, ZKDictionaryCapacityForCount(count),
                                                           mutableResult_);
                for (std::size_t i = 0; i < count; ++i) {
                    StackKey& k = keys_[level.keyBase + i];
                    dict->addStringKey(k.keyHash, std::move(k.key), std::move(stack_[level.base + i]));
                }
                keys_.resize(level.keyBase);
                done = dict;
            } else {
                ZKArray::Storage items;
                items.reserve(stack_.size() - level.base);
                for (std::size_t i = level.base; i < stack_.size(); ++i) items.push_back(std::move(stack_[i]));
                done = ZKArray::make(ZKArray::Key{}, std::move(items), mutableResult_);
            }
            stack_.resize(level.base);
            if (levels.size() == 1) return done;
            levels.pop_back();
            --depth_;
            continue;
        }
        if (type == TokenComma) {
            if (!(level.state & kComma)) {
                recordError("Unexpected ','.");
                return fail();
            }
            level.state = kValue;
            continue;
        }
        if (!level.object) {
            if (!startsValue(type)) {
                expectedMessage(level.state, false);
                return fail();
            }
            if (!(level.state & kValue)) {
                recordError("Unexpected value.");
                return fail();
            }
        } else {
            if (type != TokenString) {
                expectedMessage(level.state, true);
                return fail();
            }
            if (!(level.state & kValue)) {
                recordError("Unexpected string.");
                return fail();
            }
            level.key = atomObject(&level.keyHash);
            if (!level.key) {
                recordError("Internal error: Key == NULL.");
                return fail();
            }
            if (!nextToken()) return fail();
            if (token_->type != TokenSeparator) {
                recordError("Expected ':'.");
                return fail();
            }
            if (!nextToken()) return fail();
            if (!startsValue(token_->type)) {
                // The message names what the state allowed before the key.
                const char* alternatives[3];
                int n = 0;
                if (level.state & kValue) alternatives[n++] = "a value";
                if (level.state & kComma) alternatives[n++] = "a comma";
                if (level.state & kEnd) alternatives[n++] = "a '}'";
                std::string text = tokenText();
                int len = static_cast<int>(text.size());
                if (n == 1)
                    recordError("Expected %s, not '%*.*s'", alternatives[0], len, len, text.c_str());
                else
                    recordError("Expected %s or %s, not '%*.*s'", alternatives[0], alternatives[1], len, len,
                                text.c_str());
                return fail();
            }
        }
        // A value starts here: a container opens a level, anything else is read at once.
        if (token_->type == TokenArrayBegin || token_->type == TokenObjectBegin) {
            if (depth_ >= kMaxDepth) {
                recordError("Arrays and objects nest deeper than %u levels.", kMaxDepth);
                return fail();
            }
            ++depth_;
            open(token_->type == TokenObjectBegin);
            continue;
        }
        done = objectForToken();
        if (!done) {
            if (index_ >= length_) recordError("Reached the end of the buffer.");
            recordError(level.object ? "Internal error: Object == NULL." : "Internal error: Object == NULL");
            return fail();
        }
    }
}
