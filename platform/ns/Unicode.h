// UTF-8 / UTF-16 primitives under every string operation. Text is UTF-8 in memory; lone
// surrogates that arrive in UTF-16 are kept as their 3-byte forms so that nothing is lost.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ns {

/// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool utf8IsValid(std::string_view bytes);

/// Decodes one code point and advances p. Accepts the 3-byte forms of surrogates; any other
/// malformed byte decodes as U+FFFD and advances by one.
char32_t decodeUTF8(const unsigned char*& p, const unsigned char* end);
/// Appends a code point (a surrogate is written in its 3-byte form).
void appendUTF8(std::string& out, char32_t cp);

std::size_t utf16Length(std::string_view utf8);
/// The UTF-16 length of text made only of whole sequences that decodeUTF8 reads without U+FFFD
/// replacement (3-byte surrogate forms included); false, with units untouched, for any other text.
/// One branch-free pass: the fast path under utf16Length and UTF-16 indexing.
bool utf16LengthIfWellFormed(std::string_view utf8, std::size_t& units);
std::u16string toUTF16(std::string_view utf8);
/// Pairs become one code point; a lone surrogate is kept in its 3-byte form.
std::string fromUTF16(std::u16string_view utf16);

/// Negative, zero or positive, ordering by UTF-16 code units.
int compareUTF16(std::string_view a, std::string_view b);

}  // namespace ns
