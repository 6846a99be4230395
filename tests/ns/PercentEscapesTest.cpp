/*
 * Checks turning text into percent escapes and back under several encodings. Escaping is tried
 * with the fixed legacy list, with extra lists of characters to leave or escape, and with explicit
 * allowed sets. Text that the encoding cannot hold, or escapes that do not decode, must give no
 * value at all, not a partial string. The last test joins both directions.
 */
#include <gtest/gtest.h>

#include "platform/ns/PercentEscapes.h"

using namespace ns;

namespace {
// Compared with an optional result, this tells a failure apart from a successful empty string.
const std::optional<std::string> nil = std::nullopt;
}  // namespace

TEST(PercentEscapes, LegacyEscapingOfEachCharacter) {
    // Every printable ASCII character outside this list is kept.
    const std::pair<char, const char*> escaped[] = {
        {' ', "%20"},  {'"', "%22"},  {'%', "%25"},  {'<', "%3C"},  {'>', "%3E"},    {'[', "%5B"},
        {'\\', "%5C"}, {']', "%5D"},  {'^', "%5E"},  {'`', "%60"},  {'{', "%7B"},    {'|', "%7C"},
        {'}', "%7D"},  {'\0', "%00"}, {'\t', "%09"}, {'\n', "%0A"}, {'\x1f', "%1F"}, {'\x7f', "%7F"},
    };
    for (const auto& [c, expected] : escaped) {
        // Traced as a number, since control characters would not show in a failure message.
        SCOPED_TRACE(int(c));
        // Built with a length of one so that the NUL case really passes a NUL. A C string would be
        // empty there.
        EXPECT_EQ(stringByAddingPercentEscapesUsingEncoding(std::string(1, c), UTF8StringEncoding), expected);
    }
    // URL delimiters such as "/", "?" and "&" stay, so a whole URL keeps its structure.
    const std::string kept = "#!$&'()*+,-./:;=?@_~ABCXYZabcxyz0123456789";
    EXPECT_EQ(stringByAddingPercentEscapesUsingEncoding(kept, UTF8StringEncoding), kept);
    EXPECT_EQ(stringByAddingPercentEscapesUsingEncoding("", UTF8StringEncoding), "");
}

TEST(PercentEscapes, NonASCIIAsBytesOfTheEncoding) {
    // Each byte of the encoded text becomes one escape: the first character is E4 B8 AD in UTF-8,
    // hence three escapes. In GB18030 it is D6 D0 and gives two.
    EXPECT_EQ(stringByAddingPercentEscapesUsingEncoding("中文", UTF8StringEncoding), "%E4%B8%AD%E6%96%87");
    EXPECT_EQ(stringByAddingPercentEscapesUsingEncoding("a é/😀", UTF8StringEncoding), "a%20%C3%A9/%F0%9F%98%80");
    EXPECT_EQ(stringByAddingPercentEscapesUsingEncoding("中文 a", GB18030StringEncoding), "%D6%D0%CE%C4%20a");
    EXPECT_EQ(stringByAddingPercentEscapesUsingEncoding("é", ISOLatin1StringEncoding), "%E9");
    // Text that has no form in the encoding, or is not UTF-8 to begin with, gives nil.
    EXPECT_EQ(stringByAddingPercentEscapesUsingEncoding("中", ISOLatin1StringEncoding), nil);
    EXPECT_EQ(stringByAddingPercentEscapesUsingEncoding("é", ASCIIStringEncoding), nil);
    EXPECT_EQ(stringByAddingPercentEscapesUsingEncoding("a\xff", UTF8StringEncoding), nil);
    EXPECT_EQ(stringByAddingPercentEscapesUsingEncoding("\xed\xa0\x80", UTF8StringEncoding), nil);  // lone surrogate
    EXPECT_EQ(stringByAddingPercentEscapesUsingEncoding("a", static_cast<StringEncoding>(12345)),
              nil);  // an encoding we do not know
    EXPECT_EQ(stringByReplacingPercentEscapesUsingEncoding("a", static_cast<StringEncoding>(12345)), nil);
}

TEST(PercentEscapes, ExtraCharactersToEscapeOrLeave) {
    // Value escaping of a form body: the reserved characters too, and a typographic apostrophe (U+2019).
    const char* reserved = "!*\u2019();:@&=+$,/?%#[]";
    // The plain apostrophe stays because the reserved list holds only the typographic one, which
    // comes out as its three UTF-8 bytes.
    EXPECT_EQ(escapeWithLegalCharacters("a b!*'();:@&=+$,/?%#[]\u2019~中", "", reserved, UTF8StringEncoding),
              "a%20b%21%2A'%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%E2%80%99~%E4%B8%AD");
    // Leaving characters unescaped; the extra list wins over it.
    EXPECT_EQ(escapeWithLegalCharacters("100% [a]", "%[]", "", UTF8StringEncoding), "100%%20[a]");
    EXPECT_EQ(escapeWithLegalCharacters("a%b", "%", "%", UTF8StringEncoding), "a%25b");
    // The lists work on whole characters, not bytes: the first character is kept while the second,
    // which shares its lead-byte range, is escaped.
    EXPECT_EQ(escapeWithLegalCharacters("中文", "中", "", UTF8StringEncoding), "中%E6%96%87");
    EXPECT_EQ(escapeWithLegalCharacters("a:中", "", ":", GB18030StringEncoding), "a%3A%D6%D0");
    EXPECT_EQ(escapeWithLegalCharacters("中", "", "", ASCIIStringEncoding), nil);
}

TEST(PercentEscapes, AllowedSets) {
    // Space and all ASCII punctuation, so each expected string shows exactly what its set lets
    // through.
    const std::string all = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
    struct Case {
        const URLCharacterSet& set;
        const char* expected;
    };
    // Query and fragment agree. Path also escapes "?". Host escapes "/", "?" and "@" but keeps the
    // brackets, which IPv6 literals need. User escapes ":" as well, the separator before a
    // password.
    const Case cases[] = {
        {URLCharacterSet::queryAllowed(), "%20!%22%23$%25&'()*+,-./:;%3C=%3E?@%5B%5C%5D%5E_%60%7B%7C%7D~"},
        {URLCharacterSet::fragmentAllowed(), "%20!%22%23$%25&'()*+,-./:;%3C=%3E?@%5B%5C%5D%5E_%60%7B%7C%7D~"},
        {URLCharacterSet::pathAllowed(), "%20!%22%23$%25&'()*+,-./:;%3C=%3E%3F@%5B%5C%5D%5E_%60%7B%7C%7D~"},
        {URLCharacterSet::hostAllowed(), "%20!%22%23$%25&'()*+,-.%2F:;%3C=%3E%3F%40[%5C]%5E_%60%7B%7C%7D~"},
        {URLCharacterSet::userAllowed(), "%20!%22%23$%25&'()*+,-.%2F%3A;%3C=%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(stringByAddingPercentEncodingWithAllowedCharacters(all, c.set), c.expected);
    }
    EXPECT_EQ(stringByAddingPercentEncodingWithAllowedCharacters("中a", URLCharacterSet::unreserved()), "%E4%B8%ADa");
    EXPECT_EQ(stringByAddingPercentEncodingWithAllowedCharacters("a=b", URLCharacterSet::withCharacters("ab")),
              "a%3Db");
    EXPECT_EQ(stringByAddingPercentEncodingWithAllowedCharacters("\xc3", URLCharacterSet::unreserved()), nil);
}

TEST(PercentEscapes, Unescaping) {
    // The expected values are optional because "" is a valid result of "", while a malformed
    // escape or invalid text gives none.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"%E4%B8%AD%E6%96%87", "中文"},
        {"a%20b+c", "a b+c"},  // "+" is not a space here
        {"%e4%b8%ad", "中"},   // lower-case hex too
        {"%2520", "%20"},      // one level only
        {"%00", std::string(1, '\0')},
        {"中%20", "中 "},
        {"", ""},
        {"%", nil},
        {"a%2", nil},
        {"%zz", nil},
        {"%2g", nil},
        {"%E4%B8", nil},      // a cut character
        {"%E4%B8x%AD", nil},  // split by a literal
        {"%FF", nil},
        {"%C0%80", nil},     // overlong
        {"%ED%A0%80", nil},  // surrogate
        {"\xff%20", nil},    // the text itself is not UTF-8
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(stringByReplacingPercentEscapesUsingEncoding(text, UTF8StringEncoding), expected);
        // Without an encoding argument the escapes are read as UTF-8, so both functions must agree
        // on each row.
        EXPECT_EQ(stringByRemovingPercentEncoding(text), expected);
    }
    EXPECT_EQ(stringByReplacingPercentEscapesUsingEncoding("%D6%D0%CE%C4", GB18030StringEncoding), "中文");
    // D6 is only the first half of a two-byte character, so nothing can be decoded.
    EXPECT_EQ(stringByReplacingPercentEscapesUsingEncoding("%D6", GB18030StringEncoding), nil);
    EXPECT_EQ(stringByReplacingPercentEscapesUsingEncoding("%E9", ISOLatin1StringEncoding), "é");
    // The byte E9 is a letter in Latin-1 but lies above 7F, where ASCII ends.
    EXPECT_EQ(stringByReplacingPercentEscapesUsingEncoding("%E9", ASCIIStringEncoding), nil);
}

TEST(PercentEscapes, EscapeThenUnescapeGivesTheTextBack) {
    // The text with "%20" in it checks that a "%" is itself escaped: "a b%20c" becomes
    // "a%20b%2520c", and one round of unescaping restores it.
    const char* texts[] = {"", "plain", "a b%20c", "中文 & 😀 \"quoted\" <tag> {x|y} ^`\\", "\x01\x7f#?"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        for (auto enc : {UTF8StringEncoding, GB18030StringEncoding}) {
            auto e = stringByAddingPercentEscapesUsingEncoding(t, enc);
            // Stops before the result is dereferenced below, which would be undefined without a
            // value.
            ASSERT_TRUE(e);
            EXPECT_EQ(stringByReplacingPercentEscapesUsingEncoding(*e, enc), t);
        }
    }
}
