/*
 * Works on zero-terminated UTF-16 strings unit by unit, and formats into UTF-16 by a detour
 * through GBK and the C library's printf. The string functions allocate nothing and write in place
 * or into the caller's array, which must be large enough. Formatting takes temporary heap buffers
 * and cuts its result to the size given.
 */
#include "engine/base/VString.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/base/VCodePage.h"
#include "engine/base/VMem.h"

namespace zazengine {

namespace {
char16_t lower(char16_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
char16_t upper(char16_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
bool isLetter(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

int vwtoi(const char16_t* s) {
    if (!s) return 0;
    bool neg = *s == '-';
    if (neg) ++s;
    uint32_t v = 0;
    // Unsigned arithmetic makes long input wrap modulo 2^32 instead of overflowing: "4294967297"
    // gives 1. Parsing stops at the first non-digit, so "-12a" gives -12 and a leading space gives
    // 0.
    for (; *s >= '0' && *s <= '9'; ++s) v = v * 10 + (*s - '0');
    return static_cast<int>(neg ? 0u - v : v);
}

int vwcscmp(const char16_t* a, const char16_t* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a < *b ? -1 : *a > *b ? 1 : 0;
}

int vwcsicmp(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        char16_t x = *a, y = *b;
        if (x != y) {
            // Folded only when both are letters: a letter against "[" or "_" keeps its own order.
            if (isLetter(x) && isLetter(y)) x = lower(x), y = lower(y);
            if (x != y) return int(x) - int(y);
        }
        if (!x) return 0;
    }
}

int vwcsncmp(const char16_t* a, const char16_t* b, int n) {
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i]) return int(a[i]) - int(b[i]);
        if (!a[i]) return 0;
    }
    return 0;
}

char16_t* vwcscpy(char16_t* dst, const char16_t* src) {
    char16_t* d = dst;
    while ((*d++ = *src++)) {
    }
    return dst;
}

char16_t* vwcscat(char16_t* dst, const char16_t* src) {
    vwcscpy(dst + vwcslen(dst), src);
    return dst;
}

int vwcslen(const char16_t* s) {
    if (!s) return 0;
    int n = 0;
    while (s[n]) ++n;
    return n;
}

char16_t* vwcsupr(char16_t* s) {
    for (char16_t* p = s; p && *p; ++p) *p = upper(*p);
    return s;
}

char16_t* vwcslwr(char16_t* s) {
    for (char16_t* p = s; p && *p; ++p) *p = lower(*p);
    return s;
}

char16_t* vwcschr(const char16_t* s, char16_t c) {
    for (; *s; ++s)
        if (*s == c) return const_cast<char16_t*>(s);
    return nullptr;
}

char16_t* vwcsrchr(const char16_t* s, char16_t c) {
    const char16_t* found = nullptr;
    for (; *s; ++s)
        if (*s == c) found = s;
    return const_cast<char16_t*>(found);
}

char16_t* vwcsstr(const char16_t* s, const char16_t* needle) {
    // An empty needle matches at the start of a non-empty string, but an empty string yields null
    // for every needle.
    if (!*needle) return *s ? const_cast<char16_t*>(s) : nullptr;
    for (; *s; ++s) {
        int i = 0;
        while (needle[i] && s[i] == needle[i]) ++i;
        if (!needle[i]) return const_cast<char16_t*>(s);
    }
    return nullptr;
}

char* vstrlwr(char* s) {
    for (char* p = s; p && *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p += 32;
    return s;
}

char* VFormatToGbk(const char16_t* format, va_list args, int* length) {
    if (length) *length = 0;
    if (!format) return nullptr;
    int fmtLen = VWideCharToMultiByte(kCodePageGbk, format, -1, nullptr);
    char* fmt = static_cast<char*>(VMalloc(size_t(fmtLen) + 1));
    if (!fmt) return nullptr;
    VWideCharToMultiByte(kCodePageGbk, format, -1, fmt);
    fmt[fmtLen] = 0;
    va_list measure;
    // Measuring consumes a va_list, so it runs on a copy and leaves args for the real formatting
    // pass. The caller cannot reuse args afterwards.
    va_copy(measure, args);
    int need = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    // A negative result means the format failed; text then stays null and length keeps its 0.
    char* text = need < 0 ? nullptr : static_cast<char*>(VMalloc(size_t(need) + 1));
    if (text) std::vsnprintf(text, size_t(need) + 1, fmt, args);
    VFree(fmt);
    if (text && length) *length = need;
    return text;
}

int vwvsprintf(char16_t* out, int outUnits, const char16_t* format, va_list args) {
    if (!out || outUnits < 1) return 0;
    out[0] = 0;
    int len = 0;
    char* text = VFormatToGbk(format, args, &len);
    if (!text) return 0;
    int units = VMultiByteToWideChar(kCodePageGbk, text, len, nullptr);
    int written = 0;
    // Strictly less, to leave room for the terminator. With outUnits 8, a 7-unit result is
    // converted directly, while 8 units go through the scratch buffer and lose the last one.
    // Cutting after conversion also keeps a two-byte GBK character from being split.
    if (units < outUnits) {
        written = VMultiByteToWideChar(kCodePageGbk, text, len, out);
    } else {
        // Cut at the caller's buffer: convert into a full-size scratch buffer and copy the head.
        auto* all = static_cast<char16_t*>(VMalloc(size_t(units) * sizeof(char16_t)));
        // If the scratch buffer cannot be had, written stays 0 and the caller gets an empty
        // string.
        if (all) {
            VMultiByteToWideChar(kCodePageGbk, text, len, all);
            written = outUnits - 1;
            std::memcpy(out, all, size_t(written) * sizeof(char16_t));
            VFree(all);
        }
    }
    out[written] = 0;
    VFree(text);
    return written;
}

}  // namespace zazengine
