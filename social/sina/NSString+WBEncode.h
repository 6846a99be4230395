// Text encodings of the microblog client: digests of the UTF-8 bytes, the two escapings of request
// parameters, query-string parsing and the address guesser that the app shell shares.
// Pure functions: any thread may call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/StringEncoding.h"
#include "platform/ns/URL.h"

std::string MD5EncodedString(std::string_view text);
ns::Ref<ns::Data> HMACSHA1EncodedDataWithKey(std::string_view text, const std::string& key);
std::optional<std::string> base64EncodedString(std::string_view text);

/// The legacy whole-address escaping in the encoding, with U+FFFC and "=,!$&'()*+;@?", line feed,
/// double quote, "<>#", tab, space, ":" and "/" escaped as well; "~-_." stay. Nil when the text has
/// no form in the encoding.
std::optional<std::string> URLEncodedStringWithCFStringEncoding(std::string_view text, ns::StringEncoding encoding);
/// The same in UTF-8; text that is not valid UTF-8 gives the empty string.
std::string URLEncodedString(std::string_view text);
/// Every percent escape replaced (UTF-8); nil when an escape is malformed or decodes to invalid text.
std::optional<std::string> URLDecodedString(std::string_view text);
/// Pieces split at "&", each at "="; only pieces with exactly one "=" count, the key as written, the
/// value percent-unescaped; a later key replaces an earlier one. A value whose escapes do not decode
/// is left out rather than stored as nil.
ns::Ref<ns::MutableDictionary> parseURLQueryString(std::string_view text);
/// White space trimmed; "" gives nil; with "://" the scheme must be http or https in any case (else
/// nil); without, "http://" goes in front.
ns::Ref<ns::URL> smartURLForString(std::string_view text);
