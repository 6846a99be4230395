/*
 * Converts between UTF-8 text and the bytes of an encoding, driven by one table that ties an
 * encoding number to its charset name, codec and converter names. dataUsingEncoding and
 * stringWithBytes look up the row, then do the work here (ASCII, Latin-1, UTF-8, UTF-16) or pass
 * it to ICU, with UTF-16 as the form in between. Byte counting and C strings are built on
 * dataUsingEncoding and so share its rules. Name lookup tries the table, the extra names, then
 * ICU's aliases. Shared data is constant, and a converter lives only for one conversion.
 */
#include "platform/ns/StringEncoding.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/ns/Unicode.h"

namespace ns {

namespace {

// Every value but icu is handled by code in this file. A new value needs a branch in
// stringWithBytes and a look at encodeBuiltin, which writes a codec it does not recognise as one
// byte per character.
enum class Codec { ascii, utf8, latin1, utf16, utf16be, utf16le, icu };

// The order of rows matters to name lookup, which returns the first match. That lookup also reads
// icuEncode on rows of the built-in codecs, so the name must be one ICU knows there too.
struct EncodingInfo {
    StringEncoding enc;
    const char* iana;  // the name we write
    Codec codec;
    const char* icuEncode;  // converter for text to bytes (icu codec only)
    const char* icuDecode;  // converter for bytes to text (icu codec only)
};

// The GB 2312 and GBK encodings read bytes with the GBK converter, a superset of both: text labelled
// gb2312 very often carries GBK characters, and reading it strictly would lose the whole text. They
// write strictly, so what we send can be read by a strict reader of the named charset.
constexpr EncodingInfo kEncodings[] = {
    {ASCIIStringEncoding, "us-ascii", Codec::ascii, "US-ASCII", "US-ASCII"},
    {UTF8StringEncoding, "utf-8", Codec::utf8, "UTF-8", "UTF-8"},
    {ISOLatin1StringEncoding, "iso-8859-1", Codec::latin1, "ISO-8859-1", "ISO-8859-1"},
    {UnicodeStringEncoding, "utf-16", Codec::utf16, "UTF-16", "UTF-16"},
    {UTF16BigEndianStringEncoding, "utf-16be", Codec::utf16be, "UTF-16BE", "UTF-16BE"},
    {UTF16LittleEndianStringEncoding, "utf-16le", Codec::utf16le, "UTF-16LE", "UTF-16LE"},
    {GB18030StringEncoding, "GB18030", Codec::icu, "GB18030", "GB18030"},
    {GBKStringEncoding, "GBK", Codec::icu, "GBK", "GBK"},
    {GB2312StringEncoding, "GB2312", Codec::icu, "GB2312", "GBK"},
    {Big5StringEncoding, "Big5", Codec::icu, "Big5", "Big5"},
    {EUCKRStringEncoding, "EUC-KR", Codec::icu, "EUC-KR", "EUC-KR"},
    {JapaneseEUCStringEncoding, "euc-jp", Codec::icu, "EUC-JP", "EUC-JP"},
    {ShiftJISStringEncoding, "shift_jis", Codec::icu, "Shift_JIS", "Shift_JIS"},
    {ISO2022JPStringEncoding, "iso-2022-jp", Codec::icu, "ISO-2022-JP", "ISO-2022-JP"},
    {ISOLatin2StringEncoding, "iso-8859-2", Codec::icu, "ISO-8859-2", "ISO-8859-2"},
    {WindowsCP1250StringEncoding, "windows-1250", Codec::icu, "windows-1250", "windows-1250"},
    {WindowsCP1251StringEncoding, "windows-1251", Codec::icu, "windows-1251", "windows-1251"},
    {WindowsCP1252StringEncoding, "windows-1252", Codec::icu, "windows-1252", "windows-1252"},
    {WindowsCP1253StringEncoding, "windows-1253", Codec::icu, "windows-1253", "windows-1253"},
    {WindowsCP1254StringEncoding, "windows-1254", Codec::icu, "windows-1254", "windows-1254"},
    {MacOSRomanStringEncoding, "macintosh", Codec::icu, "macintosh", "macintosh"},
};

// Common names that the converter library files under other converters than ours.
constexpr std::pair<const char*, StringEncoding> kExtraNames[] = {
    {"cp936", GBKStringEncoding},
    {"x-gbk", GBKStringEncoding},
    {"windows-936", GBKStringEncoding},
    {"ms936", GBKStringEncoding},
};

// The pointer leads into the constant table, so it stays good for the whole run. Null means the
// encoding is unknown, which the public functions turn into nil or false.
const EncodingInfo* infoFor(StringEncoding enc) {
    for (const auto& e : kEncodings)
        if (e.enc == enc) return &e;
    return nullptr;
}

// The converter library counts in 32-bit integers; its output for this many units or bytes still fits.
constexpr std::size_t kMaxConverterUnits = 0x07FFFFFF;

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(const char* name) {
    UErrorCode err = U_ZERO_ERROR;
    // The owner takes the converter before the error is checked, so it is closed on either return.
    // On failure ICU gives a null pointer, for which unique_ptr does not call the closer.
    Converter c(ucnv_open(name, &err));
    if (U_FAILURE(err)) return nullptr;
    return c;
}

// One code point of the text; valid is false for a malformed byte (which decodes as U+FFFD from a
// single byte; a real U+FFFD takes three).
char32_t next(const unsigned char*& p, const unsigned char* end, bool& valid) {
    const unsigned char* start = p;
    char32_t c = decodeUTF8(p, end);
    // The number of bytes used tells the two cases apart: EF BF BD moves p by three and is a real
    // U+FFFD, while a stray 80 moves it by one and is malformed.
    valid = !(c == 0xFFFD && p - start == 1);
    return c;
}

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Splits by shifting, so the result does not depend on the host's byte order: U+20AC gives 20 AC
// when bigEndian is set and AC 20 when it is not.
void putUnit(std::vector<uint8_t>& out, char16_t u, bool bigEndian) {
    uint8_t hi = static_cast<uint8_t>(u >> 8), lo = static_cast<uint8_t>(u & 0xFF);
    if (bigEndian)
        out.push_back(hi), out.push_back(lo);
    else
        out.push_back(lo), out.push_back(hi);
}

constexpr bool kHostBigEndian = std::endian::native == std::endian::big;

// Takes the text one code point at a time: first decides whether the codec can hold it, then
// writes it. In strict mode the first character that does not fit ends the whole conversion with
// nil.
std::optional<std::vector<uint8_t>> encodeBuiltin(std::string_view utf8, Codec codec, bool lossy) {
    std::vector<uint8_t> out;
    // The two extra bytes are for the byte-order mark. This is only a starting size, as ASCII text
    // doubles in UTF-16 and the vector then grows.
    out.reserve(utf8.size() + 2);
    const bool utf16 = codec == Codec::utf16 || codec == Codec::utf16be || codec == Codec::utf16le;
    const bool bigEndian = codec == Codec::utf16be || (codec == Codec::utf16 && kHostBigEndian);
    // The mark is written before any text, so even an empty string gives two bytes in this codec.
    // The explicit big- and little-endian codecs write none.
    if (codec == Codec::utf16) putUnit(out, 0xFEFF, bigEndian);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const unsigned char* start = p;
        bool valid;
        char32_t c = next(p, end, valid);
        // A malformed byte is refused by every codec, UTF-16 included. In lossy mode each such
        // byte becomes its own question mark.
        bool representable = valid;
        if (valid) {
            switch (codec) {
                case Codec::ascii:
                    representable = c < 0x80;
                    break;
                case Codec::latin1:
                    representable = c <= 0xFF;
                    break;
                case Codec::utf8:
                    representable = !isSurrogate(c);
                    break;
                default:
                    break;  // UTF-16 carries every unit, lone surrogates included
            }
        }
        if (!representable) {
            if (!lossy) return std::nullopt;
            if (utf16)
                putUnit(out, u'?', bigEndian);
            else
                out.push_back('?');
            continue;
        }
        if (codec == Codec::utf8) {
            // The sequence was just found valid, so its source bytes are copied as they stand
            // instead of being encoded again.
            out.insert(out.end(), start, p);
        } else if (!utf16) {
            // Only ASCII and Latin-1 get here, and the checks above have limited c to 0xFF, so the
            // cast loses nothing.
            out.push_back(static_cast<uint8_t>(c));
        } else if (c >= 0x10000) {
            // U+10437 less 0x10000 is 0x437: the upper part is 1 and the low ten bits are 0x37,
            // giving D801 DC37.
            putUnit(out, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)), bigEndian);
            putUnit(out, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)), bigEndian);
        } else {
            putUnit(out, static_cast<char16_t>(c), bigEndian);
        }
    }
    return out;
}

// Works in two steps, UTF-8 to UTF-16 here and UTF-16 to the target in ICU. Malformed UTF-8 is
// dealt with in the first step, characters the charset lacks in the second, and both follow the
// lossy flag.
std::optional<std::vector<uint8_t>> encodeICU(std::string_view utf8, const char* name, bool lossy) {
    // To UTF-16 ourselves, so that lone surrogates reach the converter as what they are.
    std::u16string u;
    // UTF-16 needs no more units than the UTF-8 has bytes: one unit for one to three bytes, two
    // for four, and one question mark for a malformed byte. The string therefore does not have to
    // grow.
    u.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        bool valid;
        char32_t c = next(p, end, valid);
        if (!valid) {
            if (!lossy) return std::nullopt;
            u += u'?';
        } else if (c >= 0x10000) {
            u += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            u += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            u += static_cast<char16_t>(c);
        }
    }
    if (u.size() > kMaxConverterUnits) return std::nullopt;  // beyond what the converter's counts can hold
    Converter cnv = openConverter(name);
    if (!cnv) return std::nullopt;
    UErrorCode err = U_ZERO_ERROR;
    if (lossy) {
        // Replaces the converter's own substitute, so lossy output uses the same question mark as
        // the built-in codecs. ICU calls do nothing once err holds a failure, which is why one
        // check after both branches is enough.
        ucnv_setSubstChars(cnv.get(), "?", 1, &err);
        ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
    } else {
        // Makes the first character the charset lacks an error, which the check after the
        // conversion turns into nil. ICU would otherwise substitute it silently.
        ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    }
    if (U_FAILURE(err)) return std::nullopt;
    const auto units = static_cast<int32_t>(u.size());
    // Sized for the worst case, so a single call finishes the job. The limit on u.size() above
    // keeps this product within 32 bits, and the buffer is cut to the n bytes really written
    // afterwards.
    std::vector<uint8_t> out(
        static_cast<std::size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(units, ucnv_getMaxCharSize(cnv.get()))));
    int32_t n = ucnv_fromUChars(cnv.get(), reinterpret_cast<char*>(out.data()), static_cast<int32_t>(out.size()),
                                u.data(), units, &err);
    if (U_FAILURE(err)) return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The bigEndian argument is the order to assume, and with detectBOM a leading mark overrides it
// and is dropped. FF FE 41 00 thus reads as little-endian "A". Without detectBOM a leading mark
// stays in the text as U+FEFF.
std::optional<std::string> decodeUTF16(std::string_view bytes, bool bigEndian, bool detectBOM) {
    if (bytes.size() % 2) return std::nullopt;
    auto unitAt = [&](std::size_t i) {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    std::size_t i = 0;
    if (detectBOM && bytes.size() >= 2) {
        auto a = static_cast<unsigned char>(bytes[0]), b = static_cast<unsigned char>(bytes[1]);
        if (a == 0xFE && b == 0xFF)
            bigEndian = true, i = 2;
        else if (a == 0xFF && b == 0xFE)
            bigEndian = false, i = 2;
    }
    std::u16string u;
    u.reserve(bytes.size() / 2);
    for (; i < bytes.size(); i += 2) u += unitAt(i);
    return fromUTF16(u);
}

std::optional<std::string> decodeICU(std::string_view bytes, const char* name) {
    if (bytes.size() > kMaxConverterUnits) return std::nullopt;
    Converter cnv = openConverter(name);
    if (!cnv) return std::nullopt;
    UErrorCode err = U_ZERO_ERROR;
    // By default ICU puts U+FFFD in place of a broken sequence. Stopping makes it an error
    // instead, so the caller gets nil and not damaged text.
    ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err)) return std::nullopt;
    // Room for two units per byte and two more, so 10 bytes get 22 units. A result that needed
    // more would come back as an error, not cut short.
    std::u16string u(bytes.size() * 2 + 2, u'\0');
    int32_t n = ucnv_toUChars(cnv.get(), u.data(), static_cast<int32_t>(u.size()), bytes.data(),
                              static_cast<int32_t>(bytes.size()), &err);
    if (U_FAILURE(err)) return std::nullopt;
    u.resize(static_cast<std::size_t>(n));
    return fromUTF16(u);
}

// Folds only A to Z, independent of locale, which is enough for charset names. Other bytes have to
// match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

bool isSupportedEncoding(StringEncoding enc) { return infoFor(enc) != nullptr; }

std::optional<std::vector<uint8_t>> dataUsingEncoding(std::string_view utf8, StringEncoding enc, bool allowLossy) {
    const EncodingInfo* info = infoFor(enc);
    if (!info) return std::nullopt;
    if (info->codec == Codec::icu) return encodeICU(utf8, info->icuEncode, allowLossy);
    return encodeBuiltin(utf8, info->codec, allowLossy);
}

std::optional<std::string> stringWithBytes(std::string_view bytes, StringEncoding enc) {
    const EncodingInfo* info = infoFor(enc);
    if (!info) return std::nullopt;
    switch (info->codec) {
        case Codec::ascii:
            // The cast matters because char may be signed: a byte such as 0xE9 would then be
            // negative and pass a plain comparison with 0x80.
            if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
                return std::nullopt;
            return std::string(bytes);
        case Codec::utf8:
            if (!utf8IsValid(bytes)) return std::nullopt;
            return std::string(bytes);
        case Codec::latin1: {
            std::string out;
            out.reserve(bytes.size() * 2);
            // A Latin-1 byte is its own code point, so E9 becomes U+00E9, written as C3 A9. Two
            // bytes is the most one input byte can take, hence the reserve above.
            for (char c : bytes) appendUTF8(out, static_cast<unsigned char>(c));
            return out;
        }
        case Codec::utf16:
            return decodeUTF16(bytes, true, true);
        case Codec::utf16be:
            return decodeUTF16(bytes, true, false);
        case Codec::utf16le:
            return decodeUTF16(bytes, false, false);
        case Codec::icu:
            return decodeICU(bytes, info->icuDecode);
    }
    return std::nullopt;
}

std::size_t lengthOfBytesUsingEncoding(std::string_view utf8, StringEncoding enc) {
    // Does the full strict conversion just to count it, so it costs as much as converting. For "a"
    // in UnicodeStringEncoding the answer is 4, as the byte-order mark counts. A result of 0 can
    // also mean empty text.
    auto bytes = dataUsingEncoding(utf8, enc, false);
    return bytes ? bytes->size() : 0;
}

bool getCString(std::string_view utf8, char* buffer, std::size_t maxBufferCount, StringEncoding enc) {
    if (!buffer || maxBufferCount == 0) return false;
    // Comes before the conversion so that a failure leaves an empty string and not the buffer's
    // old contents.
    buffer[0] = '\0';
    auto whole = dataUsingEncoding(utf8, enc, true);
    if (!whole) return false;
    auto write = [&](const std::vector<uint8_t>& bytes) {
        std::memcpy(buffer, bytes.data(), bytes.size());
        buffer[bytes.size()] = '\0';
    };
    // Strictly less, because one byte must remain for the terminating zero.
    if (whole->size() < maxBufferCount) {
        write(*whole);
        return true;
    }
    // Too long: the longest run of whole characters that fits. Converting prefixes (rather than cutting
    // the bytes) keeps multi-byte and stateful encodings whole.
    std::vector<std::size_t> starts;  // byte offset where each character of the text ends
    const auto* begin = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* p = begin;
    const auto* end = p + utf8.size();
    while (p < end) {
        decodeUTF8(p, end);
        starts.push_back(static_cast<std::size_t>(p - begin));
    }
    // Counts characters, not bytes; starts[mid - 1] is the byte length of the first mid
    // characters. For "aéb" in UTF-8 with room for 3, starts is 1, 3, 4: one character takes 1
    // byte and fits, two take 3 and leave no room for the zero, so "a" is written.
    std::size_t lo = 0, hi = starts.size();  // characters [0, lo) fit; [0, hi) do not
    std::vector<uint8_t> best;
    while (hi - lo > 1) {
        std::size_t mid = lo + (hi - lo) / 2;
        auto part = dataUsingEncoding(utf8.substr(0, starts[mid - 1]), enc, true);
        if (part && part->size() < maxBufferCount) {
            lo = mid;
            best = std::move(*part);
        } else {
            hi = mid;
        }
    }
    // When not even the first character fits, the buffer keeps the empty string set at the top.
    if (lo > 0) write(best);
    return false;
}

std::optional<StringEncoding> encodingForIANACharsetName(std::string_view name) {
    if (name.empty() || name.size() > 64) return std::nullopt;
    // Exact names go first, so a name in our table gives its own row whatever ICU files it under.
    // This also makes the names from IANACharsetNameForEncoding map back to the encoding they came
    // from.
    for (const auto& e : kEncodings)
        if (equalsIgnoringCase(name, e.iana)) return e.enc;
    for (const auto& [alias, enc] : kExtraNames)
        if (equalsIgnoringCase(name, alias)) return enc;
    // Other spellings ("latin1", "utf8", "cp1252", "x-sjis", ...) through the converter library's alias
    // table, matched by the converter they name. Only the characters of registered names are let
    // through: the library's loose matching would otherwise take quoted names or option syntax.
    auto nameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-_.:+()").find(c) != std::string_view::npos;
    };
    if (!std::all_of(name.begin(), name.end(), nameChar)) return std::nullopt;
    // The view need not end in a zero byte, and ucnv_getAlias expects a C string.
    std::string n(name);
    UErrorCode err = U_ZERO_ERROR;
    const char* canonical = ucnv_getAlias(n.c_str(), 0, &err);  // alias 0 is the converter's own name
    if (U_FAILURE(err) || !canonical) return std::nullopt;
    for (const auto& e : kEncodings) {
        UErrorCode e2 = U_ZERO_ERROR;
        // Both sides are reduced to ICU's own converter name before comparing. If ICU does not
        // know a row's name, the row is passed over and the search goes on.
        const char* ours = ucnv_getAlias(e.icuEncode, 0, &e2);
        if (U_SUCCESS(e2) && ours && std::strcmp(ours, canonical) == 0) return e.enc;
    }
    return std::nullopt;
}

std::optional<std::string> IANACharsetNameForEncoding(StringEncoding enc) {
    const EncodingInfo* info = infoFor(enc);
    if (!info) return std::nullopt;
    return std::string(info->iana);
}

}  // namespace ns
