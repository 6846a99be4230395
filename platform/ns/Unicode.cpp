#include "platform/ns/Unicode.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ns {

namespace {

// Reads the sequence at p (p < end): its length in bytes and its code point, or 0 for a malformed one (a
// bad lead, a cut or broken sequence, an overlong form, above U+10FFFF). Surrogate forms are read.
int readSequence(const unsigned char* p, const unsigned char* end, char32_t& cp) {
    const unsigned char c = *p;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    int n;
    if (c >= 0xC2 && c <= 0xDF)
        n = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 3, cp = c & 0x07;
    else
        return 0;
    if (end - p <= n) return 0;
    for (int i = 1; i <= n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    return n + 1;
}

}  // namespace

bool utf8IsValid(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        char32_t cp;
        const int length = readSequence(p, end, cp);
        if (length == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += length;
    }
    return true;
}

char32_t decodeUTF8(const unsigned char*& p, const unsigned char* end) {
    char32_t cp;
    const int length = readSequence(p, end, cp);
    if (length == 0) {
        ++p;
        return 0xFFFD;
    }
    p += length;
    return cp;
}

void appendUTF8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool utf16LengthIfWellFormed(std::string_view s, std::size_t& units) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t count = 0;
    unsigned bad = 0;
    // A byte must be a continuation exactly when one of the three bytes before it is a lead whose
    // sequence reaches it. Counting: every byte but a continuation is one unit, a 4-byte lead one more.
    auto scalar = [&](std::size_t from, std::size_t to) {
        unsigned b1 = from >= 1 ? p[from - 1] : 0, b2 = from >= 2 ? p[from - 2] : 0, b3 = from >= 3 ? p[from - 3] : 0;
        for (std::size_t i = from; i < to; ++i) {
            const unsigned b = p[i];
            const unsigned cont = (b & 0xC0) == 0x80;
            const unsigned expected = (b1 >= 0xC0) | (b2 >= 0xE0) | (b3 >= 0xF0);
            bad |= cont ^ expected;
            bad |= (b == 0xC0) | (b == 0xC1) | (b >= 0xF5);
            bad |= ((b1 == 0xE0) & (b < 0xA0)) | ((b1 == 0xF0) & (b < 0x90)) | ((b1 == 0xF4) & (b > 0x8F));
            count += (1 - cont) + (b >= 0xF0);
            b3 = b2;
            b2 = b1;
            b1 = b;
        }
    };
    std::size_t i = n < 3 ? n : 3;
    scalar(0, i);
#if defined(__SSE2__)
    // The same rules on 16 bytes at a time; signed byte compares stand in for unsigned ranges.
    const __m128i cContMax = _mm_set1_epi8(-64);  // below 0xC0 (and above 0x7F): continuation
    const __m128i cLead2 = _mm_set1_epi8(-65);    // above: at least 0xC0
    const __m128i cLead3 = _mm_set1_epi8(-33);    // above: at least 0xE0
    const __m128i cLead4 = _mm_set1_epi8(-17);    // above: at least 0xF0
    const __m128i cTooHigh = _mm_set1_epi8(-12);  // above: at least 0xF5
    const __m128i zero = _mm_setzero_si128();
    // Bytes from 0x80 up compare as negative: x at least the byte after `above`, and not ASCII.
    auto atLeast = [zero](__m128i x, __m128i above) {
        return _mm_and_si128(_mm_cmpgt_epi8(x, above), _mm_cmplt_epi8(x, zero));
    };
    __m128i vbad = _mm_setzero_si128();
    // Per-lane tallies of continuations and 4-byte leads, summed before a lane can overflow.
    __m128i conts = zero, leads4 = zero;
    unsigned blocks = 0;
    auto flush = [&] {
        const __m128i c = _mm_sad_epu8(conts, zero), l = _mm_sad_epu8(leads4, zero);
        count -= static_cast<std::size_t>(_mm_cvtsi128_si32(c) + _mm_extract_epi16(c, 4));
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(l) + _mm_extract_epi16(l, 4));
        conts = leads4 = zero;
        blocks = 0;
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 2));
        const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 3));
        const __m128i cont = _mm_cmplt_epi8(v, cContMax);
        const __m128i expected =
            _mm_or_si128(_mm_or_si128(atLeast(v1, cLead2), atLeast(v2, cLead3)), atLeast(v3, cLead4));
        __m128i b = _mm_xor_si128(cont, expected);
        b = _mm_or_si128(b, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC0))));
        b = _mm_or_si128(b, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC1))));
        b = _mm_or_si128(b, atLeast(v, cTooHigh));
        b = _mm_or_si128(b, _mm_and_si128(_mm_cmpeq_epi8(v1, _mm_set1_epi8(static_cast<char>(0xE0))),
                                          _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xA0)))));
        b = _mm_or_si128(b, _mm_and_si128(_mm_cmpeq_epi8(v1, _mm_set1_epi8(static_cast<char>(0xF0))),
                                          _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0x90)))));
        b = _mm_or_si128(b, _mm_and_si128(_mm_cmpeq_epi8(v1, _mm_set1_epi8(static_cast<char>(0xF4))),
                                          _mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0x8F)))));
        vbad = _mm_or_si128(vbad, b);
        conts = _mm_sub_epi8(conts, cont);  // a true lane is -1
        leads4 = _mm_sub_epi8(leads4, atLeast(v, cLead4));
        count += 16;
        if (++blocks == 255) flush();
    }
    flush();
    bad |= static_cast<unsigned>(_mm_movemask_epi8(vbad));
#endif
    scalar(i, n);
    // A sequence cut by the end.
    for (std::size_t k = 1; k <= 3 && k <= n; ++k) bad |= p[n - k] >= (k == 1 ? 0xC0u : k == 2 ? 0xE0u : 0xF0u);
    if (bad) return false;
    units = count;
    return true;
}

std::size_t utf16Length(std::string_view s) {
    std::size_t n = 0;
    if (utf16LengthIfWellFormed(s, n)) return n;
    // Malformed text: count as decodeUTF8 reads it, one unit per replaced byte.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p, ++n;
            continue;
        }
        n += decodeUTF8(p, end) >= 0x10000 ? 2 : 1;
    }
    return n;
}

std::u16string toUTF16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        char32_t cp = decodeUTF8(p, end);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string fromUTF16(std::u16string_view u) {
    std::string out;
    out.reserve(u.size());
    for (std::size_t i = 0; i < u.size(); ++i) {
        char32_t c = u[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        }
        appendUTF8(out, c);
    }
    return out;
}

int compareUTF16(std::string_view a, std::string_view b) {
    const auto* p = reinterpret_cast<const unsigned char*>(a.data());
    const auto* pe = p + a.size();
    const auto* q = reinterpret_cast<const unsigned char*>(b.data());
    const auto* qe = q + b.size();
    // UTF-8 byte order equals code point order; it differs from UTF-16 order only where a code
    // point at or above U+E000 meets one above U+FFFF, so decode only where bytes differ.
    while (p < pe && q < qe && *p == *q) ++p, ++q;
    if (p == pe || q == qe) return p == pe ? (q == qe ? 0 : -1) : 1;
    const auto* start = reinterpret_cast<const unsigned char*>(a.data());
    while (p > start && (*p & 0xC0) == 0x80) --p, --q;
    auto unit = [](char32_t cp) -> char32_t { return cp >= 0x10000 ? 0xD800 + ((cp - 0x10000) >> 10) : cp; };
    while (p < pe && q < qe) {
        char32_t x = decodeUTF8(p, pe), y = decodeUTF8(q, qe);
        if (x == y) continue;
        char32_t ux = unit(x), uy = unit(y);
        if (ux != uy) return ux < uy ? -1 : 1;
        return x < y ? -1 : 1;  // same high surrogate: the low ones order as the code points
    }
    if (p < pe) return 1;
    if (q < qe) return -1;
    return 0;
}

}  // namespace ns
