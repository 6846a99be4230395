/*
 * Encodes bytes as Base64 text and decodes it again, with the alphabet given by the caller. The
 * encoder takes the alphabet as 64 characters, the decoder as the reverse table that
 * base64DecodingTable() builds from them. The buffer functions return the number of bytes written,
 * and 0 both for empty input and for failure.
 */
#include "platform/ns/Base64.h"

namespace ns {

namespace {

constexpr uint8_t kPad = '=';

// White space as the decoder skips it: ASCII space and controls, and the bytes 0xA0 and 0xFF, which
// mail and old editors leave in wrapped text.
bool isSpace(uint8_t c) {
    return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32 || c == 160 || c == 255;
}

}  // namespace

std::size_t base64EncodedLength(std::size_t length, bool padded) {
    // Divides first to count whole groups: 5 bytes make one group of 4 characters and leave 2
    // bytes, so 8 characters with padding and 4 + 3 = 7 without.
    std::size_t whole = length / 3 * 4;
    std::size_t rest = length % 3;
    if (rest == 0) return whole;
    return whole + (padded ? 4 : rest + 1);
}

std::size_t base64Encode(const uint8_t* src, std::size_t srcLen, uint8_t* dest, std::size_t destLen,
                         const char* alphabet, bool padded) {
    if (!src || !dest || !alphabet || srcLen == 0 || destLen == 0) return 0;
    // The whole output must fit before the first byte is written, so the loops below need no
    // checks of their own.
    if (base64EncodedLength(srcLen, padded) > destLen) return 0;
    std::size_t out = 0;
    std::size_t i = 0;
    for (; i + 3 <= srcLen; i += 3) {
        uint8_t b0 = src[i], b1 = src[i + 1], b2 = src[i + 2];
        // Three bytes become four 6-bit indexes: 77, 97, 110 give 19, 22, 5, 46.
        dest[out++] = alphabet[b0 >> 2];
        dest[out++] = alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        dest[out++] = alphabet[((b1 & 15) << 2) | (b2 >> 6)];
        dest[out++] = alphabet[b2 & 63];
    }
    std::size_t left = srcLen - i;
    if (left == 2) {
        uint8_t b0 = src[i], b1 = src[i + 1];
        dest[out++] = alphabet[b0 >> 2];
        dest[out++] = alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        // The low bits that no input byte fills are zero, as the decoder's final check expects.
        dest[out++] = alphabet[(b1 & 15) << 2];
        if (padded) dest[out++] = kPad;
    } else if (left == 1) {
        uint8_t b0 = src[i];
        dest[out++] = alphabet[b0 >> 2];
        dest[out++] = alphabet[(b0 & 3) << 4];
        if (padded) {
            dest[out++] = kPad;
            dest[out++] = kPad;
        }
    }
    return out;
}

std::string base64Encode(const void* bytes, std::size_t length, const char* alphabet, bool padded) {
    std::string text(base64EncodedLength(length, padded), '\0');
    std::size_t n = base64Encode(static_cast<const uint8_t*>(bytes), length, reinterpret_cast<uint8_t*>(text.data()),
                                 text.size(), alphabet, padded);
    // Cuts the text to what was written, so a refused call gives an empty string and not a run of
    // zero bytes.
    text.resize(n);
    return text;
}

std::array<uint8_t, 256> base64DecodingTable(const char* alphabet) {
    std::array<uint8_t, 256> table;
    table.fill(kBase64NotInAlphabet);
    // The alphabet must hold at least 64 characters; if one occurs twice, its later position wins.
    for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(alphabet[i])] = i;
    return table;
}

std::size_t base64Decode(const uint8_t* src, std::size_t srcLen, uint8_t* dest, std::size_t destLen,
                         const uint8_t* table, bool requirePadding, bool alwaysCheckSpareBits) {
    if (!src || !dest || !table || srcLen == 0 || destLen == 0) return 0;
    // Counts the characters of the current group of four, while pending holds the bits not yet
    // written out, already shifted to the top of the next byte.
    int state = 0;
    std::size_t out = 0;
    uint8_t pending = 0;
    auto put = [&](uint8_t byte) {
        if (out >= destLen) return false;  // never past the buffer
        dest[out++] = byte;
        return true;
    };
    std::size_t i = 0;
    bool sawPad = false;
    for (; i < srcLen; ++i) {
        uint8_t c = src[i];
        if (c == 0) break;
        if (isSpace(c)) continue;
        if (c == kPad) {
            sawPad = true;
            ++i;
            break;
        }
        uint8_t v = table[c];
        // Bytes decoded before a failure stay in dest, so its content means nothing when 0 is
        // returned.
        if (v == kBase64NotInAlphabet) return 0;
        switch (state) {
            case 0:
                pending = static_cast<uint8_t>(v << 2);
                break;
            case 1:
                if (!put(pending | (v >> 4))) return 0;
                pending = static_cast<uint8_t>((v << 4) & 255);
                break;
            case 2:
                if (!put(pending | (v >> 2))) return 0;
                pending = static_cast<uint8_t>((v << 6) & 255);
                break;
            case 3:
                if (!put(pending | v)) return 0;
                pending = 0;
                break;
        }
        state = (state + 1) % 4;
    }
    if (sawPad) {
        // Padding can follow only two or three characters of a group.
        if (state == 0 || state == 1) return 0;
        if (i >= srcLen) {
            // Two characters need two pads, and the input ended after the first. After three
            // characters one pad is enough.
            if (state == 2) return 0;
        } else {
            if (state == 2) {
                while (i < srcLen && src[i] != 0 && isSpace(src[i])) ++i;
                if (i >= srcLen || src[i] != kPad) return 0;
                ++i;
            }
            // After the padding only white space may follow, up to the end or a zero byte.
            for (; i < srcLen && src[i] != 0; ++i)
                if (!isSpace(src[i])) return 0;
        }
    } else {
        // Without padding a single left-over character is refused in either mode, as its 6 bits
        // cannot fill a byte.
        if (requirePadding ? state != 0 : state == 1) return 0;
    }
    // Bits below the last whole byte must be zero.
    if ((alwaysCheckSpareBits || out < destLen) && pending != 0) return 0;
    return out;
}

}  // namespace ns
