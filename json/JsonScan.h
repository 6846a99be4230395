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

/// A hash of a short string's bytes for the first parser's cache of recent short strings: a word
/// at a time, and for long text only its first 32 and last 8 bytes with its length, as the cache
/// compares the whole text anyway.
inline uint32_t wordHash(const uint8_t* p, std::size_t n, uint32_t seed) {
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
        // Fixed-size loads (overlapping when n < 8): a copy of n bytes would be a call and a stall.
        uint64_t w = 0;
        if (n >= 4) {
            uint32_t a, b;
            std::memcpy(&a, p, 4);
            std::memcpy(&b, p + n - 4, 4);
            w = a | static_cast<uint64_t>(b) << 32;
        } else if (n) {
            w = p[0] | static_cast<uint64_t>(p[n / 2]) << 8 | static_cast<uint64_t>(p[n - 1]) << 16;
        }
        mix(w);
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
}

/// h = h * 33 + byte for each of the n bytes at p (32 bits, wrapping), sixteen or eight bytes per
/// step: the step's bytes are folded pairwise in lanes (b0*33 + b1, then pairs of those times
/// 33^2, then times 33^4 and so on), which gives the same value as the byte-by-byte form.
inline uint32_t hash33(const uint8_t* p, std::size_t n, uint32_t h) {
    constexpr uint32_t k33p4 = 33u * 33u * 33u * 33u, k33p8 = k33p4 * k33p4;
    std::size_t i = 0;
#if defined(__SSE2__)
    constexpr uint32_t k33p12 = k33p8 * k33p4, k33p16 = k33p8 * k33p8;
    // 16-bit lane pairs (33, 1) and (33^2, 1); 32-bit lanes 0 and 2 for the last step's products.
    const __m128i pairK = _mm_set1_epi32(0x00010021), quadK = _mm_set1_epi32(0x00010441),
                  evenK = _mm_set_epi32(0, static_cast<int>(k33p4), 0, static_cast<int>(k33p12)),
                  oddK = _mm_set_epi32(0, 1, 0, static_cast<int>(k33p8)), zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // b[2k]*33 + b[2k+1] (at most 8670, so the signed 16-bit pack keeps it), then four sums of
        // four bytes each (at most 9450300).
        __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), pairK),
                                        _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), pairK));
        __m128i quads = _mm_madd_epi16(pairs, quadK);
        __m128i sums = _mm_add_epi64(_mm_mul_epu32(quads, evenK), _mm_mul_epu32(_mm_srli_epi64(quads, 32), oddK));
        uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(sums)) +
                        static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        h = h * k33p16 + word;
    }
#endif
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, p + i, 8);  // little-endian: p[i] is the low byte
        constexpr uint64_t bytes = 0x00FF00FF00FF00FFull, halves = 0x0000FFFF0000FFFFull;
        // 16-bit lanes b[2k]*33 + b[2k+1] (at most 8670), then 32-bit lanes of two of them (at most
        // 9442230): no lane overflows into the next.
        uint64_t pairs = (x & bytes) * 33u + ((x >> 8) & bytes);
        uint64_t quads = (pairs & halves) * (33u * 33u) + ((pairs >> 16) & halves);
        uint32_t word = static_cast<uint32_t>(quads) * k33p4 + static_cast<uint32_t>(quads >> 32);
        h = h * k33p8 + word;
    }
    for (; i < n; ++i) h = h * 33u + p[i];
    return h;
}

}  // namespace jsonscan
