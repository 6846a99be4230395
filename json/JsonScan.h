// Wide steps over string contents for the JSON parsers and writers: they only skip bytes that the
// byte-by-byte rules would accept anyway (for a writer: bytes that need no escape), and stop at
// anything else, which those rules then judge. SSE2 where the compiler targets it (every x86-64),
// a scalar form elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jsonscan {

/// True when none of the eight bytes ends a plain run: each is 0x20..0x7F and neither '"' nor '\\'.
inline bool plainASCII8(uint64_t x) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto hasZero = [&](uint64_t v) { return (v - ones) & ~v & highs; };
    uint64_t below20 = (x - 0x2020202020202020ull) & ~x & highs;
    return !((x & highs) | below20 | hasZero(x ^ 0x2222222222222222ull) | hasZero(x ^ 0x5C5C5C5C5C5C5C5Cull));
}

/// The first byte at or after p (before end) that is not plain ASCII string content (0x20..0x7F
/// other than '"' and '\\'), or end.
inline const uint8_t* skipPlainASCII(const uint8_t* p, const uint8_t* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed: bytes of 0x80 and above are negative, so "below space" takes them too.
        __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, space),
                                    _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        if (int m = _mm_movemask_epi8(stop)) return p + __builtin_ctz(static_cast<unsigned>(m));
        p += 16;
    }
#endif
    while (end - p >= 8) {
        uint64_t x;
        std::memcpy(&x, p, 8);
        if (!plainASCII8(x)) break;
        p += 8;
    }
    while (p < end) {
        uint8_t c = *p;
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
        ++p;
    }
    return p;
}

/// The first byte at or after p (before end) that a writer must escape (below 0x20, '"' or '\\'), or end.
inline const uint8_t* skipUnescaped(const uint8_t* p, const uint8_t* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Unsigned: v <= 0x1F exactly when min(v, 0x1F) == v.
        __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, control), v),
                                    _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        if (int m = _mm_movemask_epi8(stop)) return p + __builtin_ctz(static_cast<unsigned>(m));
        p += 16;
    }
#endif
    while (p < end && *p >= 0x20 && *p != '"' && *p != '\\') ++p;
    return p;
}

/// From p, which stands on the lead byte of a three-byte sequence, whole blocks of five well-formed
/// three-byte sequences (CJK text) whose lead bytes need no check of their second byte: E1..EC
/// and EE, and EF when allowEF. Returns where such blocks stop (p itself when none does); the
/// caller judges the rest byte by byte.
inline const uint8_t* skipThreeByteRuns(const uint8_t* p, const uint8_t* end, bool allowEF) {
#if defined(__SSE2__)
    const __m128i contLimit = _mm_set1_epi8(static_cast<char>(0xC0)), leadLow = _mm_set1_epi8(static_cast<char>(0xE0)),
                  leadHigh = _mm_set1_epi8(static_cast<char>(allowEF ? 0xF0 : 0xEF)),
                  ed = _mm_set1_epi8(static_cast<char>(0xED));
    // Of the first fifteen bytes: leads at 0, 3, 6, 9 and 12, continuations everywhere else.
    constexpr int kLeads = 0x1249, kConts = 0x7FFF & ~kLeads;
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed compares: 0x80..0xBF are below 0xC0; E1..EF (or E1..EE) lie between the limits.
        __m128i cont = _mm_cmplt_epi8(v, contLimit);
        __m128i lead = _mm_andnot_si128(_mm_cmpeq_epi8(v, ed),
                                        _mm_and_si128(_mm_cmpgt_epi8(v, leadLow), _mm_cmplt_epi8(v, leadHigh)));
        if ((_mm_movemask_epi8(lead) & 0x7FFF) != kLeads || (_mm_movemask_epi8(cont) & 0x7FFF) != kConts) break;
        p += 15;
    }
#else
    (void)end;
    (void)allowEF;
#endif
    return p;
}

/// A hash of a string's or number's bytes for the decoder's cache of recent values: a word at a
/// time, and for long text only its first 32 and last 8 bytes with its length, as the cache
/// compares the whole text anyway.
inline uint32_t atomHash(const uint8_t* p, std::size_t n, uint32_t seed) {
    uint64_t h = seed ^ (static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ull);
    auto mix = [&h](uint64_t w) {
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    };
    if (n >= 8) {
        for (std::size_t k = 0; k + 8 <= n && k < 32; k += 8) {
            uint64_t w;
            std::memcpy(&w, p + k, 8);
            mix(w);
        }
        uint64_t w;
        std::memcpy(&w, p + n - 8, 8);
        mix(w);
    } else {
        uint64_t w = 0;
        if (n) std::memcpy(&w, p, n);
        mix(w);
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace jsonscan
