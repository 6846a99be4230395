// A wide step over string contents for the JSON writers: it skips only bytes that need no escape and
// stops at anything else, which the byte-by-byte rules then judge. SSE2 where the compiler targets it
// (every x86-64), a scalar form elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jsonscan {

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

}  // namespace jsonscan
