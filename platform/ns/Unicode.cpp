#include "platform/ns/Unicode.h"

namespace ns {

bool utf8IsValid(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int n;
        char32_t cp;
        if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07;
        else return false;
        if (end - p <= n) return false;
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        p += n + 1;
    }
    return true;
}

char32_t decodeUTF8(const unsigned char*& p, const unsigned char* end) {
    unsigned char c = *p;
    if (c < 0x80) {
        ++p;
        return c;
    }
    int n;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07;
    else {
        ++p;
        return 0xFFFD;
    }
    if (end - p <= n) {
        ++p;
        return 0xFFFD;
    }
    for (int i = 1; i <= n; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            ++p;
            return 0xFFFD;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
        ++p;
        return 0xFFFD;
    }
    p += n + 1;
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

std::size_t utf16Length(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    std::size_t n = 0;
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
