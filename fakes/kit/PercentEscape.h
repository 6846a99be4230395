// A value as the fakes put it into an address or sign it: every byte but the unreserved ASCII letters, digits
// and "-._~" as %XX (upper-case hex), so that any text, Chinese included, stays one value.
#pragma once

#include <string>

namespace fakes {

inline std::string percentEscape(const std::string& s) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace fakes
