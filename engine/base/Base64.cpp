/*
 * Turns a C string into Base64 text, three bytes at a time into four characters, stopping at the
 * first zero byte.
 */
#include "engine/base/Base64.h"

namespace zazengine {

void Base64Encode(char* out, const char* input) {
    if (!out || !input) return;
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = reinterpret_cast<const unsigned char*>(input);
    char* d = out;
    while (in[0]) {
        // The third byte is read only when the second is nonzero, so nothing past the terminator
        // is touched; "A" gives "QQ==".
        unsigned b0 = in[0], b1 = in[1], b2 = b1 ? in[2] : 0;
        d[0] = kAlphabet[b0 >> 2];
        d[1] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        d[2] = b1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        d[3] = b1 && b2 ? kAlphabet[b2 & 63] : '=';
        d += 4;
        if (!b1 || !b2) break;
        in += 3;
    }
    *d = 0;
}

}  // namespace zazengine
