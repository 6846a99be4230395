// Bytes of any kind through the text decoders and the UTF-16 indexing: nothing may crash, decoded text
// must come back unchanged through its encoding, the fast UTF-16 count must match decoding, and strict
// validity must accept exactly what decoding reads whole, surrogate forms aside.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ns/StringEncoding.h"
#include "platform/ns/StringUtils.h"
#include "platform/ns/Unicode.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// The UTF-16 length as decoding reads the text, and whether strict validity should accept it: no byte
// replaced and no surrogate form.
std::size_t decodedLength(std::string_view s, bool& strictlyValid) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    std::size_t n = 0;
    strictlyValid = true;
    while (p < end) {
        const auto* start = p;
        const char32_t c = ns::decodeUTF8(p, end);
        if ((c == 0xFFFD && p - start == 1) || (c >= 0xD800 && c <= 0xDFFF)) strictlyValid = false;
        n += c >= 0x10000 ? 2 : 1;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static constexpr ns::StringEncoding kEncodings[] = {
        ns::UTF8StringEncoding,           ns::GB18030StringEncoding, ns::ISOLatin1StringEncoding,
        ns::UTF16BigEndianStringEncoding, ns::UnicodeStringEncoding, ns::GBKStringEncoding,
        ns::ASCIIStringEncoding,
    };
    const ns::StringEncoding enc = kEncodings[data[0] % std::size(kEncodings)];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::size_t units = ns::utf16Length(bytes);
    bool strictlyValid = false;
    check(units == decodedLength(bytes, strictlyValid));
    check(ns::utf8IsValid(bytes) == strictlyValid);
    if (units > 0) {
        const std::size_t mid = units / 2;
        check(ns::toUTF16(ns::substringToIndex(bytes, mid)) + ns::toUTF16(ns::substringFromIndex(bytes, mid)) ==
              ns::toUTF16(bytes));
        check(ns::length(ns::safeSubstringToIndex(bytes, mid)) <= mid);
    }

    if (auto text = ns::stringWithBytes(bytes, enc)) {
        check(ns::utf8IsValid(*text) || enc == ns::UnicodeStringEncoding || enc == ns::UTF16BigEndianStringEncoding);
        if (auto again = ns::dataUsingEncoding(*text, enc)) {
            auto back = ns::stringWithBytes({reinterpret_cast<const char*>(again->data()), again->size()}, enc);
            check(back && *back == *text);
        }
        ns::uppercaseString(*text);
        ns::stringByTrimmingCharactersInSet(*text, ns::CharacterSet::whitespaceAndNewlineCharacterSet());
    }
    char buffer[16];
    ns::getCString(bytes, buffer, sizeof buffer, enc);
    return 0;
}
