// The engine's URL encoder: the text's UTF-8 bytes with ASCII letters and digits kept and every other byte
// written as "%" and two upper-case hex digits. The relay query and POST form fields are built with it, and
// the relay decodes them byte for byte, so the follow-byte rule below is part of the format. Any thread.
#pragma once

#include <string>

#include "engine/base/CVString.h"

namespace zazengine {

/// Percent-encodes the UTF-8 form of text. After a byte 0x82 to 0xFD the next byte, when it is 0x42 or
/// above, is encoded too (even a letter) and skipped.
CVString UrlEncode(const CVString& text);

/// The same over bytes, for callers that already hold 8-bit text.
std::string UrlEncodeBytes(const unsigned char* bytes, size_t n);

}  // namespace zazengine
