// Text encodings with the platform's numeric values, conversion between UTF-8 text and the bytes of an
// encoding, and IANA charset names. Pure functions: any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

/// The platform's encoding numbers (values over 0x80000000 are the converted numbers of the wider
/// encoding family, as stored settings and request properties carry them).
enum StringEncoding : uint32_t {
    ASCIIStringEncoding = 1,
    JapaneseEUCStringEncoding = 3,
    UTF8StringEncoding = 4,
    ISOLatin1StringEncoding = 5,
    ShiftJISStringEncoding = 8,
    ISOLatin2StringEncoding = 9,
    UnicodeStringEncoding = 10,  // UTF-16: written with a byte-order mark in host order
    WindowsCP1251StringEncoding = 11,
    WindowsCP1252StringEncoding = 12,
    WindowsCP1253StringEncoding = 13,
    WindowsCP1254StringEncoding = 14,
    WindowsCP1250StringEncoding = 15,
    ISO2022JPStringEncoding = 21,
    MacOSRomanStringEncoding = 30,
    UTF16StringEncoding = UnicodeStringEncoding,
    UTF16BigEndianStringEncoding = 0x90000100,
    UTF16LittleEndianStringEncoding = 0x94000100,
    GB18030StringEncoding = 0x80000632,  // from family value 0x0632
    GBKStringEncoding = 0x80000631,      // from family value 0x0631
    GB2312StringEncoding = 0x80000930,   // EUC-CN, from family value 0x0930
    Big5StringEncoding = 0x80000A03,     // from family value 0x0A03
    EUCKRStringEncoding = 0x80000940,    // from family value 0x0940
};

/// The number of the wider encoding family's value, as the platform converts it (family | 0x80000000).
constexpr StringEncoding encodingFromFamilyValue(uint32_t family) {
    return static_cast<StringEncoding>(family | 0x80000000u);
}

/// True for the encodings this build can convert.
bool isSupportedEncoding(StringEncoding enc);

/// The text's bytes in enc. A character enc cannot represent makes the result nil unless allowLossy,
/// which writes "?" for it. A lone surrogate is representable only in the UTF-16 encodings; malformed
/// UTF-8 bytes in the text never are. Unknown encodings give nil.
std::optional<std::vector<uint8_t>> dataUsingEncoding(std::string_view utf8, StringEncoding enc,
                                                      bool allowLossy = false);
/// UTF-8 text from bytes in enc; nil when the bytes are not valid in enc (invalid UTF-8, a byte of 0x80
/// or more for ASCII, an odd count for UTF-16, a broken multi-byte sequence) or enc is unknown.
/// UTF-16 without a byte-order mark is read as big-endian.
std::optional<std::string> stringWithBytes(std::string_view bytes, StringEncoding enc);
/// Bytes in enc, without a terminator; 0 when the text cannot be converted without loss.
std::size_t lengthOfBytesUsingEncoding(std::string_view utf8, StringEncoding enc);

/// Writes the text in enc into buffer as a zero-terminated C string of at most maxBufferCount bytes
/// (terminator included), "?" standing for characters enc cannot represent. Only whole characters are
/// written. Returns false when the text did not fit (the buffer then holds the part that did) or when
/// maxBufferCount is 0 or enc unknown (the buffer, if it has room, holds "").
bool getCString(std::string_view utf8, char* buffer, std::size_t maxBufferCount, StringEncoding enc);

/// The encoding of an IANA charset name ("utf-8", "GBK", "gb2312", "ISO-8859-1", "latin1", ...), in any
/// case; nil for a name this build does not know, so that a caller keeps the encoding it had.
std::optional<StringEncoding> encodingForIANACharsetName(std::string_view name);
/// The IANA name of an encoding ("utf-8", "iso-8859-1", "GB18030", ...); nil for an unknown encoding.
std::optional<std::string> IANACharsetNameForEncoding(StringEncoding enc);

}  // namespace ns
