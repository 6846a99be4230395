/*
 * Escapes text byte by byte for use as a URI component and produces new identifier strings.
 */
#include "platform/ns/UUID.h"
#include "social/sina/NSString+WBUtil.h"

std::string encodeAsURIComponent(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (keep) {
            out += char(c);
        } else {
            out += '%';
            // The high four bits come first, so a byte 0xE4 becomes "%E4" and a space "%20".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string GUIDString() { return ns::UUID::uuid()->UUIDString(); }
