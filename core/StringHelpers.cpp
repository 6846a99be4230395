/*
 * Hashes text to hexadecimal MD5 and runs regular expressions over it. The three regex helpers
 * compile their pattern afresh at every call through compile, then apply it to the whole text; a
 * null regex becomes nullopt or false. Ranges going to and from the regex classes count UTF-16
 * units, not the bytes of std::string, so lengths and captures are converted at that border.
 */
#include "core/StringHelpers.h"

#include <cstring>

#include "platform/ns/Log.h"
#include "platform/ns/RegularExpression.h"
#include "platform/ns/StringEncoding.h"
#include "platform/ns/Unicode.h"
#include "platform/sec/Digest.h"

namespace {

ns::Ref<ns::RegularExpression> compile(const std::string& pattern, bool caseInsensitive, bool oneLine) {
    unsigned options = 0;
    if (caseInsensitive) options |= ns::RegularExpression::caseInsensitive;
    // Lets "." match line breaks too, so that "<b>.*</b>" can span lines.
    if (oneLine) options |= ns::RegularExpression::dotMatchesLineSeparators;
    ns::Ref<ns::Error> error;
    auto regex = ns::RegularExpression::regularExpressionWithPattern(pattern, options, &error);
    if (!regex) ns::log("Error creating Regex: " + (error ? error->description() : std::string("(null)")));
    return regex;
}

// The euro sign has length 1 here although it takes 3 bytes in UTF-8; a byte count would reach
// past the end.
ns::Range whole(const std::string& text) { return ns::Range{0, ns::utf16Length(text)}; }

}  // namespace

std::string md5(const std::string& text) {
    // The digest covers the text as a C string: up to its first zero byte.
    return sec::toHex(sec::md5(std::string_view(text.c_str(), std::strlen(text.c_str()))));
}

std::optional<std::string> md5_gb2312(const std::string& text) {
    auto bytes = ns::dataUsingEncoding(text, ns::GB18030StringEncoding);
    if (!bytes) return std::nullopt;
    // Unlike md5, this hashes the whole converted buffer and does not stop at a zero byte.
    return sec::toHex(sec::md5(std::span<const uint8_t>(bytes->data(), bytes->size())));
}

std::string TrimHTML(const std::string&) { return ""; }

std::optional<std::string> stringByReplacingRegexPattern(const std::string& text, const std::string& pattern,
                                                         const std::string& templ, bool caseInsensitive,
                                                         bool treatAsOneLine) {
    auto regex = compile(pattern, caseInsensitive, treatAsOneLine);
    if (!regex) return std::nullopt;
    return regex->stringByReplacingMatchesInString(text, 0, whole(text), templ);
}

std::optional<std::vector<std::string>> stringsByExtractingGroupsUsingRegexPattern(const std::string& text,
                                                                                   const std::string& pattern,
                                                                                   bool caseInsensitive,
                                                                                   bool treatAsOneLine) {
    auto regex = compile(pattern, caseInsensitive, treatAsOneLine);
    if (!regex) return std::nullopt;
    std::vector<std::string> groups;
    const std::u16string units = ns::toUTF16(text);
    for (const auto& match : regex->matchesInString(text, 0, whole(text))) {
        // Range 0 is the whole match, so groups start at 1. The pattern "(a)(b)?" on "ab a" gives
        // "a", "b", "a".
        for (std::size_t i = 1; i < match->numberOfRanges(); ++i) {
            ns::Range r = match->rangeAtIndex(i);
            // A group that took no part in the match adds nothing.
            if (r.location == ns::NotFound) continue;
            groups.push_back(ns::fromUTF16(std::u16string_view(units).substr(r.location, r.length)));
        }
    }
    // Without a match this is an empty list, which callers can tell from the nullopt of a bad
    // pattern.
    return groups;
}

bool matchesPatternRegexPattern(const std::string& text, const std::string& pattern, bool caseInsensitive,
                                bool treatAsOneLine) {
    auto regex = compile(pattern, caseInsensitive, treatAsOneLine);
    // One match anywhere is enough; a pattern that must cover the full text has to anchor itself.
    return regex && regex->numberOfMatchesInString(text, 0, whole(text)) > 0;
}
