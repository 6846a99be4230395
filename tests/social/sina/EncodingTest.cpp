/*
 * Checks the microblog client's text helpers against fixed answers: percent escaping and its
 * reverse, query parsing, address completion, digests, Base64, UUIDs and picking the authorisation
 * code out of a redirect address. Most tests run a table of inputs through one function, with a
 * null or empty optional standing for input that must be refused. The tests share no state and
 * touch neither server nor run loop, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/ns/String.h"
#include "social/sina/NSData+WBEncode.h"
#include "social/sina/NSString+WBEncode.h"
#include "social/sina/NSString+WBUtil.h"
#include "social/sina/SinaLoginViewController.h"

namespace {

// Writes two lower-case digits for a byte, high half first: 0xEF gives 14 and 15, so "ef". The
// HMAC helpers return raw bytes, which this turns into comparable text.
std::string hex(const ns::Ref<ns::Data>& d) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < d->length(); ++i) {
        out += kHex[d->bytes()[i] >> 4];
        out += kHex[d->bytes()[i] & 15];
    }
    return out;
}

TEST(SinaEncoding, URLEncodedStringEscapesTheListedCharactersAndKeepsUnreserved) {
    struct Case {
        std::string in, out;
    };
    // The first row opens with U+FFFC, whose three UTF-8 bytes are escaped one by one. A space
    // becomes %20 and a plus %2B, so neither can be taken for the other. Text that is not UTF-8
    // gives an empty string, the same result as empty input.
    const Case cases[] = {
        {"\xEF\xBF\xBC=,!$&'()*+;@?\n\"<>#\t :/",
         "%EF%BF%BC%3D%2C%21%24%26%27%28%29%2A%2B%3B%40%3F%0A%22%3C%3E%23%09%20%3A%2F"},
        {"~-_.azAZ09", "~-_.azAZ09"},
        {"中文", "%E4%B8%AD%E6%96%87"},
        {"100%[x]", "100%25%5Bx%5D"},  // the legacy escaping's own characters
        {"", ""},
        {"\xFF", ""},  // not UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(URLEncodedString(c.in), c.out) << c.in;
}

// Stricter than URLEncodedString, which keeps "." and "~". It also works byte by byte, so 0xFF
// becomes %FF where the other function gives up on the text; the explicit length 2 keeps the
// leading zero byte in the input.
TEST(SinaEncoding, EncodeAsURIComponentKeepsOnlyLettersDigitsDashAndUnderscore) {
    EXPECT_EQ(encodeAsURIComponent("aZ09-_"), "aZ09-_");
    EXPECT_EQ(encodeAsURIComponent("a.b~c 中"), "a%2Eb%7Ec%20%E4%B8%AD");
    EXPECT_EQ(encodeAsURIComponent(std::string("\0\xff", 2)), "%00%FF");
}

// A plus stays a plus and is not read as a space. One bad escape refuses the whole text: %E4%B8 is
// only the first two of the three bytes of "中".
TEST(SinaEncoding, URLDecodedString) {
    EXPECT_EQ(URLDecodedString("%E4%B8%AD%20x+y"), "中 x+y");
    EXPECT_EQ(URLDecodedString("plain"), "plain");
    EXPECT_EQ(URLDecodedString("%zz"), std::nullopt);
    EXPECT_EQ(URLDecodedString("%E4%B8"), std::nullopt) << "a cut character";
}

TEST(SinaEncoding, ParseURLQueryString) {
    // Gives nullopt both for a missing key and for a value that is not a string.
    auto text = [](const ns::Ref<ns::MutableDictionary>& d, const char* key) -> std::optional<std::string> {
        auto* s = ns::as<ns::String>(d->objectForKey(ns::str(key)));
        return s ? std::optional<std::string>(s->str()) : std::nullopt;
    };
    // Eight pieces leave four entries: "b", "c=2=3" and "bad=%zz" are dropped and the two "a"
    // pieces share a key, so a, d, e and "k%20" remain.
    auto d = parseURLQueryString("a=1&b&c=2=3&d=%E4%B8%AD%20x&a=4&e=&k%20=v&bad=%zz");
    EXPECT_EQ(d->count(), 4u);
    EXPECT_EQ(text(d, "a"), "4") << "a later key replaces an earlier one";
    EXPECT_EQ(text(d, "b"), std::nullopt) << "no '='";
    EXPECT_EQ(text(d, "c"), std::nullopt) << "two '='";
    EXPECT_EQ(text(d, "d"), "中 x");
    EXPECT_EQ(text(d, "e"), "");
    EXPECT_EQ(text(d, "k%20"), "v") << "keys stay as written";
    EXPECT_EQ(text(d, "bad"), std::nullopt) << "a value that does not decode is left out";
    EXPECT_EQ(parseURLQueryString("")->count(), 0u);
    // Splitting at "&" gives two empty pieces, which are dropped, and "=", which has exactly one
    // equals sign and so counts.
    EXPECT_EQ(parseURLQueryString("&&=")->count(), 1u) << "the piece \"=\" is an empty key and value";
}

TEST(SinaEncoding, SmartURLForString) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"  example.com\t", "http://example.com"},
        {"example.com/a?b=c", "http://example.com/a?b=c"},
        {"http://x", "http://x"},
        {"HTTPS://x", "HTTPS://x"},
        {"ftp://x", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        // Pasted addresses often carry ideographic or no-break spaces; they are white space too.
        {"\u3000example.com\u00A0", "http://example.com"},
        {"\v\fhttp://x\u2028", "http://x"},
        {"\u3000", nullptr},
    };
    for (const auto& c : cases) {
        auto url = smartURLForString(c.in);
        if (!c.out) {
            EXPECT_FALSE(url) << c.in;
            continue;
        }
        ASSERT_TRUE(url) << c.in;
        EXPECT_EQ(url->absoluteString(), c.out);
    }
}

TEST(SinaEncoding, DigestsAndBase64) {
    // The explicit string_view chooses the text overload over the one taking ns::Data; both must
    // agree on "abc". MD5 comes back as upper-case hex text, unlike the HMAC.
    EXPECT_EQ(MD5EncodedString(std::string_view("")), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(MD5EncodedString(std::string_view("abc")), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(MD5EncodedString(ns::Data::withString("abc")), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(hex(HMACSHA1EncodedDataWithKey(std::string_view("what do ya want for nothing?"), "Jefe")),
              "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_EQ(
        hex(HMACSHA1EncodedDataWithKey(ns::Data::withString("The quick brown fox jumps over the lazy dog"), "key")),
        "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9");
    EXPECT_EQ(base64EncodedString(std::string_view("foobar")), "Zm9vYmFy");
    // The three UTF-8 bytes E4 B8 AD fill one Base64 group exactly, so there are four characters
    // and no padding.
    EXPECT_EQ(base64EncodedString(std::string_view("中")), "5Lit");
}

TEST(SinaEncoding, GUIDStringIsAFreshStandardUUID) {
    std::string a = GUIDString(), b = GUIDString();
    // 32 hex digits and four dashes, the first of them after eight digits.
    EXPECT_EQ(a.size(), 36u);
    EXPECT_EQ(a[8], '-');
    EXPECT_NE(a, b);
}

TEST(SinaEncoding, AuthorizeCodeCapture) {
    const std::string cb = "http://127.0.0.1:9/oauth2/default.html";
    struct Case {
        std::string address;
        std::optional<std::string> code;
    };
    // The address must start with the redirect address, and the value ends at the next "&" or "#".
    // An error_code is returned in place of a code, without "error" or "error_uri" being mistaken
    // for it. "verifycode=" ends in "code=" but must not match, and an empty value counts as none.
    const Case cases[] = {
        {cb + "?code=abc123", "abc123"},
        {cb + "?code=abc123&state=app", "abc123"},  // parameters after the code are not part of it
        {cb + "?state=x&code=abc#top", "abc"},
        {cb + "?error_uri=%2Foauth2&error=access_denied&error_code=21330", "21330"},
        {cb + "?error=server&error_code=21327", "21327"},
        {cb + "?code=", std::nullopt},
        {cb + "?error_code=", std::nullopt},
        {cb, std::nullopt},
        {cb + "?verifycode=4096", std::nullopt},
        {"http://127.0.0.1:9/oauth2/authorize/verify?verifycode=4096&code=1", std::nullopt},  // not the redirect
        {"http://other.example/oauth2/default.html?code=abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(authorizeCodeFromAddress(c.address, cb), c.code) << c.address;
    EXPECT_EQ(authorizeCodeFromAddress(cb + "?code=abc", ""), std::nullopt) << "no redirect address, no capture";
    EXPECT_EQ(authorizeCodeFromAddress("http://anything/?code=abc", "http://"), "abc") << "the default redirect";
}

}  // namespace
