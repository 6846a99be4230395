/*
 * Converts bytes to Base64 text and back, in the standard alphabet and in the web-safe one. The
 * public calls narrow down to two private pairs: the Data-returning baseEncode and baseDecode size
 * a buffer, and the pointer versions below them do the bit work and return the number of bytes
 * written. A count of 0 means failure or nothing to do, and it becomes a null result on the way
 * up. Standard decoding insists on padding, while web-safe decoding takes text with or without it.
 * The only shared state is the two decoding tables, built once and then only read.
 */
#include "app/core/ZGBase64_ZEP.h"

#include <array>
#include <vector>

// A character's position is the 6-bit value it stands for, and makeTable relies on the same order.
// The two alphabets differ only at positions 62 and 63.
const char ZGBase64_ZEP::kStandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char ZGBase64_ZEP::kWebSafeAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

namespace {

// Any value above 63 would do as the mark, since real entries run from 0 to 63.
constexpr uint8_t kInvalid = 99;
constexpr uint8_t kPad = '=';

// Inverts an alphabet: the entry for 'A' (65) is 0 and the entry for '/' in the standard table is
// 63. With 256 entries, any byte can be used as an index without a range check.
std::array<uint8_t, 256> makeTable(const char* alphabet) {
    std::array<uint8_t, 256> t;
    t.fill(kInvalid);
    for (uint8_t i = 0; i < 64; ++i) t[static_cast<uint8_t>(alphabet[i])] = i;
    return t;
}

// baseDecode tests this before the table, so line breaks inside encoded text are skipped instead
// of failing as invalid.
bool isSpace(uint8_t c) { return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32 || c == 160 || c == 255; }

std::optional<std::string> asText(const ns::Ref<ns::Data>& d) {
    if (!d) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(d->bytes()), d->length());
}

// The string decoders refuse other text up front, so the bytes 160 and 255, which isSpace would
// skip, cannot reach baseDecode from a string.
bool isAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

const uint8_t* ZGBase64_ZEP::standardDecodingTable() {
    // Built on the first call, which the language makes once even with several threads; the
    // returned pointer stays valid until the program ends.
    static const auto table = makeTable(kStandardAlphabet);
    return table.data();
}

const uint8_t* ZGBase64_ZEP::webSafeDecodingTable() {
    static const auto table = makeTable(kWebSafeAlphabet);
    return table.data();
}

std::size_t ZGBase64_ZEP::baseEncode(const uint8_t* src, std::size_t srcLen, uint8_t* dest, std::size_t destLen,
                                     const char* charset, bool padded) {
    if (!src || !dest || !charset || srcLen == 0 || destLen == 0) return 0;
    // The whole output must fit: a short buffer fails rather than receiving a cut text.
    std::size_t need = padded ? ((srcLen + 2) / 3) * 4 : (srcLen * 8 + 5) / 6;
    // For 4 source bytes the need is ((4 + 2) / 3) * 4 = 8 characters with padding and (32 + 5) /
    // 6 = 6 without.
    if (need > destLen) return 0;
    std::size_t out = 0;
    std::size_t i = 0;
    // Three bytes give four characters of 6 bits each: "Man" is 77, 97, 110, which splits into 19,
    // 22, 5, 46 and comes out as "TWFu".
    for (; i + 3 <= srcLen; i += 3) {
        uint8_t b0 = src[i], b1 = src[i + 1], b2 = src[i + 2];
        dest[out++] = charset[b0 >> 2];
        dest[out++] = charset[((b0 & 3) << 4) | (b1 >> 4)];
        dest[out++] = charset[((b1 & 15) << 2) | (b2 >> 6)];
        dest[out++] = charset[b2 & 63];
    }
    std::size_t left = srcLen - i;
    // Two bytes left are 16 bits: three characters, the last filled up with two zero bits. "Ma"
    // gives "TWE" and, when padded, "TWE=".
    if (left == 2) {
        uint8_t b0 = src[i], b1 = src[i + 1];
        dest[out++] = charset[b0 >> 2];
        dest[out++] = charset[((b0 & 3) << 4) | (b1 >> 4)];
        dest[out++] = charset[(b1 & 15) << 2];
        if (padded) dest[out++] = kPad;
    } else if (left == 1) {
        // One byte left gives two characters, the second filled up with four zero bits: "M" gives
        // "TQ" or "TQ==".
        uint8_t b0 = src[i];
        dest[out++] = charset[b0 >> 2];
        dest[out++] = charset[(b0 & 3) << 4];
        if (padded) {
            dest[out++] = kPad;
            dest[out++] = kPad;
        }
    }
    return out;
}

std::size_t ZGBase64_ZEP::baseDecode(const uint8_t* src, std::size_t srcLen, uint8_t* dest, std::size_t destLen,
                                     const uint8_t* table, bool requirePadding) {
    if (!src || !dest || !table || srcLen == 0 || destLen == 0) return 0;
    // state is the position within the current group of four characters. pending holds the bits
    // not yet written, already shifted to the top of the next byte.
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
        // A zero byte ends the input like a terminator, even when srcLen goes further.
        if (c == 0) break;
        if (isSpace(c)) continue;
        if (c == kPad) {
            sawPad = true;
            // i steps past the first "=", so the checks after the loop start at the byte behind
            // it.
            ++i;
            break;
        }
        uint8_t v = table[c];
        // One foreign character fails the whole input; bytes already written to dest do not count,
        // because the result is 0.
        if (v == kInvalid) return 0;
        switch (state) {
            case 0:
                // "TWFu" traced: 19 leaves 76 pending; 22 completes 76 | 1 = 77 and leaves 96; 5
                // completes 96 | 1 = 97 and leaves 64; 46 completes 64 | 46 = 110.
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
        // Padding can only follow two or three characters of a group. After two a second "=" is
        // required, possibly behind white space; after three, one is enough.
        if (state == 0 || state == 1) return 0;
        if (i >= srcLen) {
            if (state == 2) return 0;
        } else {
            if (state == 2) {
                while (i < srcLen && src[i] != 0 && isSpace(src[i])) ++i;
                if (i >= srcLen || src[i] != kPad) return 0;
                ++i;
            }
            // Behind the padding only white space may follow, up to a zero byte or the end.
            for (; i < srcLen && src[i] != 0; ++i)
                if (!isSpace(src[i])) return 0;
        }
    } else {
        // Without any "=", strict mode accepts only whole groups. Otherwise two or three
        // characters may end the text, but a lone one fails: its 6 bits cannot fill a byte.
        if (requirePadding ? state != 0 : state == 1) return 0;
    }
    // Bits below the last whole byte must be zero.
    if (out < destLen && pending != 0) return 0;
    // "TQ==" gets here with 1 byte. "TR==" in a 3-byte buffer does not: R is 17, which leaves 16
    // pending.
    return out;
}

ns::Ref<ns::Data> ZGBase64_ZEP::baseEncode(const void* bytes, std::size_t length, const char* charset, bool padded) {
    // Gives the size the pointer version checks for: 4 bytes make (32 + 5) / 6 = 6, rounded up to
    // a multiple of four, 8, when padded.
    std::size_t size = padded ? (((length * 8 + 5) / 6 + 3) & ~std::size_t{3}) : (length * 8 + 5) / 6;
    std::vector<uint8_t> buffer(size);
    std::size_t n = baseEncode(static_cast<const uint8_t*>(bytes), length, buffer.data(), buffer.size(), charset, padded);
    // Empty input ends here too, so callers get null for it, just as for a failure.
    if (n == 0) return nullptr;
    buffer.resize(n);
    return ns::Data::make(std::move(buffer));
}

ns::Ref<ns::Data> ZGBase64_ZEP::baseDecode(const void* bytes, std::size_t length, const uint8_t* table,
                                           bool requirePadding) {
    // An upper bound: 6 characters get room for 6 bytes though they hold at most 4. White space
    // and padding only make the result shorter, and resize cuts the rest.
    std::vector<uint8_t> buffer(((length + 3) / 4) * 3);
    std::size_t n = baseDecode(static_cast<const uint8_t*>(bytes), length, buffer.data(), buffer.size(), table,
                               requirePadding);
    if (n == 0) return nullptr;
    buffer.resize(n);
    return ns::Data::make(std::move(buffer));
}

ns::Ref<ns::Data> ZGBase64_ZEP::encodeBytes(const void* bytes, std::size_t length) {
    return baseEncode(bytes, length, kStandardAlphabet, true);
}
ns::Ref<ns::Data> ZGBase64_ZEP::encodeData(const ns::Ref<ns::Data>& data) {
    return data ? encodeBytes(data->bytes(), data->length()) : nullptr;
}
std::optional<std::string> ZGBase64_ZEP::stringByEncodingBytes(const void* bytes, std::size_t length) {
    return asText(encodeBytes(bytes, length));
}
std::optional<std::string> ZGBase64_ZEP::stringByEncodingData(const ns::Ref<ns::Data>& data) {
    return asText(encodeData(data));
}
ns::Ref<ns::Data> ZGBase64_ZEP::decodeBytes(const void* bytes, std::size_t length) {
    // The true asks for padding: "TWE=" decodes, "TWE" gives null.
    return baseDecode(bytes, length, standardDecodingTable(), true);
}
ns::Ref<ns::Data> ZGBase64_ZEP::decodeData(const ns::Ref<ns::Data>& data) {
    return data ? decodeBytes(data->bytes(), data->length()) : nullptr;
}
ns::Ref<ns::Data> ZGBase64_ZEP::decodeString(const std::optional<std::string>& text) {
    // The check is on the whole text, so one character beyond ASCII rejects it before any
    // decoding.
    if (!text || !isAscii(*text)) return nullptr;
    return decodeBytes(text->data(), text->size());
}

ns::Ref<ns::Data> ZGBase64_ZEP::webSafeEncodeBytes(const void* bytes, std::size_t length, bool padded) {
    // Whoever encodes chooses the padding; webSafeDecodeBytes needs no hint about it, because it
    // accepts both forms.
    return baseEncode(bytes, length, kWebSafeAlphabet, padded);
}
ns::Ref<ns::Data> ZGBase64_ZEP::webSafeEncodeData(const ns::Ref<ns::Data>& data, bool padded) {
    return data ? webSafeEncodeBytes(data->bytes(), data->length(), padded) : nullptr;
}
std::optional<std::string> ZGBase64_ZEP::stringByWebSafeEncodingBytes(const void* bytes, std::size_t length,
                                                                      bool padded) {
    return asText(webSafeEncodeBytes(bytes, length, padded));
}
std::optional<std::string> ZGBase64_ZEP::stringByWebSafeEncodingData(const ns::Ref<ns::Data>& data, bool padded) {
    return asText(webSafeEncodeData(data, padded));
}
ns::Ref<ns::Data> ZGBase64_ZEP::webSafeDecodeBytes(const void* bytes, std::size_t length) {
    return baseDecode(bytes, length, webSafeDecodingTable(), false);
}
ns::Ref<ns::Data> ZGBase64_ZEP::webSafeDecodeData(const ns::Ref<ns::Data>& data) {
    return data ? webSafeDecodeBytes(data->bytes(), data->length()) : nullptr;
}
ns::Ref<ns::Data> ZGBase64_ZEP::webSafeDecodeString(const std::optional<std::string>& text) {
    if (!text || !isAscii(*text)) return nullptr;
    return webSafeDecodeBytes(text->data(), text->size());
}
