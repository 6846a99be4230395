#include "engine/base/VCodePage.h"

#include <cstdint>
#include <cstring>

#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/base/VMem.h"

namespace zazengine {

namespace {

const CVCMMap* codeMap() {
    CVGlobalMan* g = VGetGlobalMan();
    return g ? g->m_pCMMap : nullptr;
}

uint16_t lookup(const CVCMMap* m, uint16_t code, int direction) { return m ? m->Map(code, direction) : 0xFFFF; }

int wideToGbk(const char16_t* src, int n, char* dst) {
    const CVCMMap* m = codeMap();
    int out = 0;
    for (int i = 0; (n < 0 || i < n) && src[i]; ++i) {
        char16_t u = src[i];
        if (u < 0x80) {
            if (dst) dst[out] = static_cast<char>(u);
            ++out;
            continue;
        }
        uint16_t v = lookup(m, u, CVCMMap::kUnicodeToGbk);
        if (v == 0xFFFF || (v >= 0x80 && v <= 0xFF)) continue;
        if (dst) {
            dst[out] = static_cast<char>(v & 0xFF);    // lead byte
            dst[out + 1] = static_cast<char>(v >> 8);  // trail byte
        }
        out += 2;
    }
    return out;
}

int utf8Length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

int wideToUtf8(const char16_t* src, int n, char* dst) {
    int out = 0;
    for (int i = 0; (n < 0 || i < n) && src[i]; ++i) {
        uint32_t cp = src[i];
        // A high surrogate followed by a low one is one code point; a lone surrogate is written as is.
        if (cp >= 0xD800 && cp <= 0xDBFF && (n < 0 || i + 1 < n) && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i + 1] - 0xDC00);
            ++i;
        }
        int len = utf8Length(cp);
        if (dst) {
            unsigned char* d = reinterpret_cast<unsigned char*>(dst + out);
            switch (len) {
                case 1:
                    d[0] = cp;
                    break;
                case 2:
                    d[0] = 0xC0 | (cp >> 6), d[1] = 0x80 | (cp & 0x3F);
                    break;
                case 3:
                    d[0] = 0xE0 | (cp >> 12), d[1] = 0x80 | ((cp >> 6) & 0x3F), d[2] = 0x80 | (cp & 0x3F);
                    break;
                default:
                    d[0] = 0xF0 | (cp >> 18), d[1] = 0x80 | ((cp >> 12) & 0x3F);
                    d[2] = 0x80 | ((cp >> 6) & 0x3F), d[3] = 0x80 | (cp & 0x3F);
            }
        }
        out += len;
    }
    return out ? out + 1 : 0;
}

int gbkToWide(const char* s, int n, char16_t* dst) {
    const auto* src = reinterpret_cast<const unsigned char*>(s);
    const CVCMMap* m = codeMap();
    int out = 0;
    int i = 0;
    while (i < n && src[i]) {
        unsigned char b = src[i];
        if (b < 0x80 || b == 0x80) {
            if (dst) dst[out] = b == 0x80 ? u'\u20AC' : b;
            ++out, ++i;
            continue;
        }
        if (b == 0xFF) {
            ++i;
            continue;
        }
        if (i + 1 >= n || !src[i + 1]) break;  // a lead byte cut off: dropped, and the input ends
        uint16_t v = lookup(m, static_cast<uint16_t>(b << 8 | src[i + 1]), CVCMMap::kGbkToUnicode);
        i += 2;
        if (v == 0xFFFF) continue;
        if (dst) dst[out] = v;
        ++out;
    }
    return out;
}

// One UTF-8 sequence at src[i] (i < n, src[i] not zero): its byte length and its code point in *cp, or 0
// when the end of the input or a zero byte cuts it off.
int decodeUtf8(const unsigned char* src, int i, int n, uint32_t* cp) {
    unsigned char b = src[i];
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    int len = b >= 0xFC ? 6 : b >= 0xF8 ? 5 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (len > n - i) return 0;  // cut off by the end of the input
    for (int k = 1; k < len; ++k)
        if (!src[i + k]) return 0;  // cut off by the terminating zero
    const unsigned char* q = src + i;
    if (len == 1) {
        *cp = b;
    } else if (len == 2) {
        *cp = ((q[0] & 0x1F) << 6) | (q[1] & 0x3F);
    } else if (len == 4 && b <= 0xF4) {
        *cp = ((q[0] & 0x07) << 18) | ((q[1] & 0x3F) << 12) | ((q[2] & 0x3F) << 6) | (q[3] & 0x3F);
        if (*cp > 0x10FFFF) *cp &= 0xFFFF;
    } else {
        const unsigned char* x = q + len - 3;
        *cp = ((x[0] & 0x0F) << 12) | ((x[1] & 0x3F) << 6) | (x[2] & 0x3F);
    }
    return len;
}

int utf8ToWide(const char* s, int n, char16_t* dst) {
    const auto* src = reinterpret_cast<const unsigned char*>(s);
    int out = 0;
    int i = 0;
    while (i < n && src[i]) {
        uint32_t cp = 0;
        int len = decodeUtf8(src, i, n, &cp);
        if (!len) break;
        if (cp > 0xFFFF) {
            if (dst) {
                cp -= 0x10000;
                dst[out] = static_cast<char16_t>(0xD800 + (cp >> 10));
                dst[out + 1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            }
            out += 2;
        } else {
            if (dst) dst[out] = static_cast<char16_t>(cp);
            ++out;
        }
        i += len;
    }
    return i;
}

// UTF-8 straight to GBK, exactly as utf8ToWide followed by wideToGbk (which stops at a zero unit), without
// the UTF-16 buffer in between. Returns the GBK bytes; dst (null: count only) needs at most 2n bytes.
int utf8ToGbk(const char* s, int n, char* dst) {
    const auto* src = reinterpret_cast<const unsigned char*>(s);
    const CVCMMap* m = codeMap();
    const uint16_t* index = m ? m->Index(CVCMMap::kUnicodeToGbk) : nullptr;
    int out = 0;
    // False at a zero unit, where the UTF-16 text would have ended.
    auto unit = [&](char16_t u) {
        if (!u) return false;
        if (u < 0x80) {
            if (dst) dst[out] = static_cast<char>(u);
            ++out;
            return true;
        }
        uint16_t v = index ? index[u] : lookup(m, u, CVCMMap::kUnicodeToGbk);
        if (v == 0xFFFF || (v >= 0x80 && v <= 0xFF)) return true;
        if (dst) {
            dst[out] = static_cast<char>(v & 0xFF);
            dst[out + 1] = static_cast<char>(v >> 8);
        }
        out += 2;
        return true;
    };
    int i = 0;
    while (i < n && src[i]) {
        if (src[i] < 0x80) {
            // A run of ASCII (JSON is mostly keys, numbers and point strings) is copied as it stands.
            int j = i + 1;
            while (j < n && src[j] && src[j] < 0x80) ++j;
            if (dst) std::memcpy(dst + out, src + i, size_t(j - i));
            out += j - i;
            i = j;
            continue;
        }
        uint32_t cp = 0;
        int len = 0;
        unsigned char b = src[i];
        if (b >= 0xE0 && b < 0xF0 && n - i >= 3 && src[i + 1] && src[i + 2]) {
            // The common three-byte case (CJK), decoded as decodeUtf8 does.
            cp = ((b & 0x0F) << 12) | ((src[i + 1] & 0x3F) << 6) | (src[i + 2] & 0x3F);
            len = 3;
        } else {
            len = decodeUtf8(src, i, n, &cp);
        }
        if (!len) break;
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            if (!unit(static_cast<char16_t>(0xD800 + (cp >> 10))) ||
                !unit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF))))
                break;
        } else if (!unit(static_cast<char16_t>(cp))) {
            break;
        }
        i += len;
    }
    return out;
}

}  // namespace

int VWideCharToMultiByte(unsigned codePage, const char16_t* src, int n, char* dst) {
    if (!src) return 0;
    return codePage == kCodePageGbk ? wideToGbk(src, n, dst) : wideToUtf8(src, n, dst);
}

int VMultiByteToWideChar(unsigned codePage, const char* src, int n, char16_t* dst) {
    if (!src || n < 1) return 0;
    return codePage == kCodePageGbk ? gbkToWide(src, n, dst) : utf8ToWide(src, n, dst);
}

int VUtf8ToGbk(const char* src, int n, char** out) {
    if (out) *out = nullptr;
    if (!src || n < 1) {
        if (!out) return 0;
        *out = static_cast<char*>(VMalloc(1));
        if (!*out) return -1;
        **out = 0;
        return 0;
    }
    if (!out) return utf8ToGbk(src, n, nullptr);
    // Every input byte gives at most two output bytes.
    *out = static_cast<char*>(VMalloc(2 * size_t(n) + 1));
    if (!*out) return -1;
    int len = utf8ToGbk(src, n, *out);
    (*out)[len] = 0;
    return len;
}

}  // namespace zazengine
