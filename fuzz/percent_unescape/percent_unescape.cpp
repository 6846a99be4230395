// Percent unescaping of any text, and escaping then unescaping valid UTF-8. Input: one byte choosing the
// encoding, then the text. Never crashes; every escape of valid text unescapes to that text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ns/PercentEscapes.h"
#include "platform/ns/Unicode.h"

using namespace ns;

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

// Expects valid UTF-8. A literal "%41" must come back as "%41" and not "A", so the percent sign
// has to be escaped too.
void roundTrip(const std::string& text, StringEncoding encoding) {
    auto e = stringByAddingPercentEscapesUsingEncoding(text, encoding);
    // These two encodings cover all of Unicode, so escaping must succeed. Latin-1 and ASCII may
    // have no bytes for a character such as U+2019, and then there is nothing to compare.
    if (encoding == UTF8StringEncoding || encoding == GB18030StringEncoding) require(e.has_value());
    if (!e) return;
    require(stringByReplacingPercentEscapesUsingEncoding(*e, encoding) == text);
    auto strict = escapeWithLegalCharacters(text, "", "!*'();:@&=+$,/?%#[]\u2019", encoding);
    require(strict.has_value());
    require(stringByReplacingPercentEscapesUsingEncoding(*strict, encoding) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const StringEncoding kEncodings[] = {UTF8StringEncoding, GB18030StringEncoding, ISOLatin1StringEncoding,
                                                ASCIIStringEncoding};
    // The divisor must match the number of entries in the table: byte 5 gives index 1, GB18030.
    const StringEncoding encoding = kEncodings[data[0] % 4];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    // The raw text may be malformed, so no result is acceptable here. A result must be valid UTF-8
    // whichever encoding was chosen, which roundTrip relies on.
    auto plain = stringByReplacingPercentEscapesUsingEncoding(text, encoding);
    (void)stringByRemovingPercentEncoding(text);
    if (plain) {
        require(utf8IsValid(*plain));
        roundTrip(*plain, encoding);
    }
    if (utf8IsValid(text)) {
        roundTrip(text, encoding);
        // These character-set calls take no encoding, so the chosen one plays no part.
        for (auto* set : {&URLCharacterSet::queryAllowed(), &URLCharacterSet::hostAllowed()}) {
            auto e = stringByAddingPercentEncodingWithAllowedCharacters(text, *set);
            require(e && stringByRemovingPercentEncoding(*e) == text);
        }
    }
    return 0;
}
