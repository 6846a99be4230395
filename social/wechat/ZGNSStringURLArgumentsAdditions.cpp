/*
 * Turns text into URL arguments and back through the ns percent-escape functions. The two escapers
 * differ only in their character lists, while the two unescapers first rewrite the text with
 * replaceAll.
 */
#include "social/wechat/ZGNSStringURLArgumentsAdditions.h"

#include "platform/ns/PercentEscapes.h"

namespace {

// The text in from must not be empty: it would match without moving i, and the loop would not end.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, from.size()) == from) {
            out += to;
            i += from.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> zg_stringByEscapingForURLArgument(std::string_view text) {
    return ns::escapeWithLegalCharacters(text, "", "!*'();:@&=+$,/?%#[]", ns::UTF8StringEncoding);
}

std::optional<std::string> zg_stringByEscapingForURLArgumentOnly(std::string_view text) {
    return ns::escapeWithLegalCharacters(text, ";/?:@=&$-_.+!*'(),%", "", ns::UTF8StringEncoding);
}

std::optional<std::string> zg_stringByUnescapingFromURLArgument(std::string_view text) {
    // The plus signs go first: "a%2Bb+c" becomes "a+b c", whereas decoding first would turn the
    // escaped plus into a space too.
    return ns::stringByReplacingPercentEscapesUsingEncoding(replaceAll(text, "+", " "), ns::UTF8StringEncoding);
}

std::optional<std::string> zg_stringByEncodeByJsonAndUrlEncode(std::string_view text) {
    std::string s = replaceAll(text, "+", " ");
    // "\x26" becomes "%26" here, which the last step decodes to "&".
    s = replaceAll(s, "\\x", "%");
    s = replaceAll(s, "\\X", "%");
    return ns::stringByReplacingPercentEscapesUsingEncoding(s, ns::UTF8StringEncoding);
}
