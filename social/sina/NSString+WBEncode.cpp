/*
 * Offers the digests and Base64 for text, and helpers for escaping, query strings and typed
 * addresses. Text becomes UTF-8 data first and then goes to the overloads that take data.
 */
#include <algorithm>

#include "platform/ns/CharacterSet.h"
#include "platform/ns/PercentEscapes.h"
#include "platform/ns/String.h"
#include "platform/ns/StringUtils.h"
#include "social/sina/NSData+WBEncode.h"
#include "social/sina/NSString+WBEncode.h"

namespace {

ns::Ref<ns::Data> utf8(std::string_view text) { return ns::Data::withString(text); }

std::string lowerASCII(std::string_view s) {
    std::string out(s);
    // The parameter is unsigned because tolower is undefined for negative values, which a plain
    // char can hold for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

}  // namespace

std::string MD5EncodedString(std::string_view text) { return MD5EncodedString(utf8(text)); }

ns::Ref<ns::Data> HMACSHA1EncodedDataWithKey(std::string_view text, const std::string& key) {
    return HMACSHA1EncodedDataWithKey(utf8(text), key);
}

std::optional<std::string> base64EncodedString(std::string_view text) { return base64EncodedString(utf8(text)); }

std::optional<std::string> URLEncodedStringWithCFStringEncoding(std::string_view text, ns::StringEncoding encoding) {
    // Separators are escaped as well, so a value cannot split the query it is placed in: "a&b=c"
    // becomes "a%26b%3Dc".
    static const std::string kAlsoEscaped = "\xEF\xBF\xBC=,!$&'()*+;@?\n\"<>#\t :/";
    return ns::escapeWithLegalCharacters(text, "", kAlsoEscaped, encoding);
}

std::string URLEncodedString(std::string_view text) {
    // A failed escape also gives "", so callers cannot tell it from empty text.
    return URLEncodedStringWithCFStringEncoding(text, ns::UTF8StringEncoding).value_or("");
}

std::optional<std::string> URLDecodedString(std::string_view text) {
    return ns::stringByReplacingPercentEscapesUsingEncoding(text, ns::UTF8StringEncoding);
}

ns::Ref<ns::MutableDictionary> parseURLQueryString(std::string_view text) {
    auto result = ns::MutableDictionary::dictionary();
    std::size_t start = 0;
    // The last piece sets start to size + 1, which ends the loop. A trailing "&" yields one empty
    // piece, which is skipped for having no "=".
    while (start <= text.size() && !text.empty()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        std::size_t eq = piece.find('=');
        // Exactly one "=" is required: "a=1&b=2=3&c" keeps only a.
        if (eq != std::string_view::npos && piece.find('=', eq + 1) == std::string_view::npos) {
            // A value that cannot be decoded drops its pair. The key is stored as written, without
            // decoding, and a repeated key keeps its last value.
            if (auto value = URLDecodedString(piece.substr(eq + 1)))
                result->setObject(ns::str(std::move(*value)), piece.substr(0, eq));
        }
        start = end + 1;
    }
    return result;
}

ns::Ref<ns::URL> smartURLForString(std::string_view text) {
    // The whole white-space set: pasted addresses often carry ideographic or no-break spaces.
    std::string trimmed =
        ns::stringByTrimmingCharactersInSet(text, ns::CharacterSet::whitespaceAndNewlineCharacterSet());
    if (trimmed.empty()) return nullptr;
    std::size_t sep = trimmed.find("://");
    // Text without "://" is taken as an address that lacks its scheme.
    if (sep == std::string::npos) return ns::URL::withString("http://" + trimmed);
    std::string scheme = lowerASCII(std::string_view(trimmed).substr(0, sep));
    // The comparison uses the lower-case copy, so "HTTP" is accepted, while the URL is built from
    // the text as typed. Other schemes, such as ftp, give null.
    if (scheme != "http" && scheme != "https") return nullptr;
    return ns::URL::withString(trimmed);
}
