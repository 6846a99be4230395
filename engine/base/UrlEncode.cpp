#include "engine/base/UrlEncode.h"

#include <vector>

#include "engine/base/VCodePage.h"

namespace zazengine {

namespace {

bool isAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void escape(std::string& out, unsigned char c) {
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
}

}  // namespace

std::string UrlEncodeBytes(const unsigned char* bytes, size_t n) {
    std::string out;
    out.reserve(n * 3);
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = bytes[i];
        if (isAsciiAlnum(c)) {
            out += char(c);
            continue;
        }
        escape(out, c);
        if (c >= 0x82 && c <= 0xFD && i + 1 < n && bytes[i + 1] >= 0x42) escape(out, bytes[++i]);
    }
    return out;
}

CVString UrlEncode(const CVString& text) {
    int units = text.GetLength();
    if (units <= 0) return CVString();
    int bytes = VWideCharToMultiByte(kCodePageUtf8, text.GetData(), units, nullptr);
    if (bytes <= 0) return CVString();
    std::vector<char> utf8(size_t(bytes) + 1, 0);
    int n = VWideCharToMultiByte(kCodePageUtf8, text.GetData(), units, utf8.data());
    // The count includes room for a terminator that is not part of the text.
    while (n > 0 && utf8[size_t(n) - 1] == 0) --n;
    std::string encoded = UrlEncodeBytes(reinterpret_cast<const unsigned char*>(utf8.data()), size_t(n));
    // The encoded form is plain ASCII: its GBK reading is the same characters.
    return CVString(encoded.c_str());
}

}  // namespace zazengine
