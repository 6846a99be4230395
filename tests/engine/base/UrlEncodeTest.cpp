// The URL encoder: the relay and form bodies are decoded by this exact rule.
#include <gtest/gtest.h>

#include "engine/base/UrlEncode.h"
#include "tests/engine/base/EngineBaseFixture.h"

using namespace zazengine;

namespace {
std::string ascii(const CVString& s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) out += char(s.GetAt(i));
    return out;
}
}  // namespace

TEST_F(EngineBase, UrlEncodeKeepsOnlyLettersAndDigits) {
    struct Case {
        const char16_t* text;
        const char* encoded;
    } cases[] = {
        {u"abcXYZ019", "abcXYZ019"},
        {u"a b", "a%20b"},
        {u"-_.~!*'()", "%2D%5F%2E%7E%21%2A%27%28%29"},
        {u"http://h/p?q=1&r=2", "http%3A%2F%2Fh%2Fp%3Fq%3D1%26r%3D2"},
        {u"\u4e2d", "%E4%B8%AD"},
        // After a byte 0x82-0xFD, a following byte of 0x42 or above is encoded even when it is a letter.
        {u"\u4e2dB", "%E4%B8%AD%42"},
        {u"\u4e2dz", "%E4%B8%AD%7A"},
        {u"\u4e2dA", "%E4%B8%ADA"},
        {u"\u4e2d9", "%E4%B8%AD9"},
        {u"\u00e9t\u00e9", "%C3%A9t%C3%A9"},
        {u"\u00e9\u00e9", "%C3%A9%C3%A9"},
        {u"\u00c0", "%C3%80"},
        {u"\u00c0b", "%C3%80b"},
        {u"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ascii(UrlEncode(CVString(c.text))), c.encoded);
    }
}

TEST(UrlEncodeBytes, FollowByteRuleOverRawBytes) {
    struct Case {
        std::string bytes;
        const char* encoded;
    } cases[] = {
        {"\x81"
         "B",
         "%81B"},
        {"\x82"
         "B",
         "%82%42"},
        {"\xFD"
         "B",
         "%FD%42"},
        {"\xFE"
         "B",
         "%FEB"},
        {"\x82"
         "A",
         "%82A"},
        {"\x82", "%82"},
        {"\x82\x82\x82", "%82%82%82"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlEncodeBytes(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()), c.encoded);
    }
}
