// Percent escaping of text for URLs: the legacy whole-address escaping, its form where callers choose
// extra characters to escape or to keep, escaping of one component by an allowed set, and the reverse.
// Pure functions: any thread may call.
//
// Text is UTF-8. A character is escaped as the bytes it becomes in the chosen encoding (UTF-8, GB 18030,
// ISO Latin-1 or ASCII), upper-case hex ("中" in UTF-8 is "%E4%B8%AD"). nullopt means the platform's nil:
// the encoding is not one of those four, the text is not valid UTF-8, a character has no form in the
// encoding, or (unescaping) an escape is malformed or its bytes are not valid text in the encoding.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ns/StringEncoding.h"

namespace ns {

/// ASCII characters a URL component may keep unescaped. Non-ASCII characters are never in a set.
class URLCharacterSet {
  public:
    URLCharacterSet() = default;
    /// The ASCII characters of the text.
    static URLCharacterSet withCharacters(std::string_view chars);

    /// Letters, digits and "-._~".
    static const URLCharacterSet& unreserved();
    /// unreserved, "!$&'()*+,;=", ":@/?".
    static const URLCharacterSet& queryAllowed();
    /// The same as the query set.
    static const URLCharacterSet& fragmentAllowed();
    /// unreserved, "!$&'()*+,;=", ":@/".
    static const URLCharacterSet& pathAllowed();
    /// unreserved, "!$&'()*+,;=", ":[]".
    static const URLCharacterSet& hostAllowed();
    /// unreserved, "!$&'()*+,;=".
    static const URLCharacterSet& userAllowed();
    static const URLCharacterSet& passwordAllowed();

    bool contains(char32_t c) const { return c < 128 && bits_[c]; }
    URLCharacterSet& add(std::string_view chars);
    URLCharacterSet& remove(std::string_view chars);

  private:
    std::bitset<128> bits_;
};

/// The legacy escaping of a whole address: escapes space, `"`, `%`, `<`, `>`, `[`, `\`, `]`, `^`, back
/// quote, `{`, `|`, `}`, the control characters and every non-ASCII character; keeps `#` and every other
/// reserved and unreserved character.
std::optional<std::string> stringByAddingPercentEscapesUsingEncoding(std::string_view text, StringEncoding encoding);

/// The same escaping, adjusted: characters in `charactersToLeaveUnescaped` stay as they are even when
/// the legacy escaping would escape them; characters in `legalURLCharactersToBeEscaped` are escaped too
/// (this wins over the first list). Either list may hold non-ASCII characters.
std::optional<std::string> escapeWithLegalCharacters(std::string_view text, std::string_view charactersToLeaveUnescaped,
                                                     std::string_view legalURLCharactersToBeEscaped,
                                                     StringEncoding encoding);

/// Escapes, as UTF-8, every character not in `allowed` ("%" included, since no set holds it).
std::optional<std::string> stringByAddingPercentEncodingWithAllowedCharacters(std::string_view text,
                                                                              const URLCharacterSet& allowed);

/// Replaces every escape; each run of escapes must decode to valid text in the encoding. A "%" that is
/// not followed by two hex digits makes the whole result nil.
std::optional<std::string> stringByReplacingPercentEscapesUsingEncoding(std::string_view text, StringEncoding encoding);

/// The UTF-8 form of the above, with the same errors.
std::optional<std::string> stringByRemovingPercentEncoding(std::string_view text);

}  // namespace ns
