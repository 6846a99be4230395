/*
 * Checks conversion between GBK, UTF-8 and UTF-16, and the range tables behind the GBK side. The
 * table tests read the fixture's loaded map, where direction 1 leads from GBK to Unicode and 2
 * leads back; a small hand-made image then exercises loading on its own. Most conversion tests go
 * through toWide and toBytes, which call the converter once without a buffer for the size and
 * again to fill it. The last test needs the opposite of the fixture: no global object, and so no
 * tables.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineBaseFixture.h"
#include "engine/base/VCodePage.h"
#include "engine/base/VMem.h"

using namespace zazengine;

namespace {

std::u16string toWide(unsigned cp, const std::string& bytes) {
    // An exact-size heap copy: any read past the input's end shows under ASan.
    std::unique_ptr<char[]> in(new char[bytes.size() ? bytes.size() : 1]);
    std::memcpy(in.get(), bytes.data(), bytes.size());
    int n = VMultiByteToWideChar(cp, in.get(), int(bytes.size()), nullptr);
    // One extra zeroed unit ends the text even when nothing was converted. The result is read up
    // to the first zero, so units after a zero in the output are not compared.
    std::vector<char16_t> out(size_t(n) + 1, 0);
    int m = VMultiByteToWideChar(cp, in.get(), int(bytes.size()), out.data());
    EXPECT_EQ(n, m) << "counting must walk the input as the conversion does";
    return std::u16string(out.data());
}

// An n of -1 means the text runs to its terminating zero; otherwise n is the number of UTF-16
// units to read.
std::string toBytes(unsigned cp, const std::u16string& text, int n = -1) {
    int need = VWideCharToMultiByte(cp, text.c_str(), n, nullptr);
    std::string out(size_t(need), '\0');
    int got = VWideCharToMultiByte(cp, text.c_str(), n, out.data());
    EXPECT_EQ(need, got);
    // For two Chinese-free letters "ab" in UTF-8 the count is 3 and the string is cut to 2, while
    // GBK counts text bytes alone. The test for got keeps a count of 0 from wrapping round in the
    // subtraction.
    if (cp != kCodePageGbk && got) out.resize(size_t(got) - 1);  // the UTF-8 count has room for a zero
    return out;
}

}  // namespace

using CodePageTables = EngineBase;

TEST_F(CodePageTables, GbkToUnicodeHasTheProgramsRangesAndValues) {
    const CVCMMap& m = *man.m_pCMMap;
    ASSERT_EQ(m.RangeCount(CVCMMap::kGbkToUnicode), 127);
    size_t values = 0;
    // Sums the stored slots, including those holding 0xFFFF for codes without a character, so it
    // exceeds the number of mapped codes.
    for (int i = 0; i < 127; ++i) values += m.Range(CVCMMap::kGbkToUnicode, i)->count;
    EXPECT_EQ(values, 22175u);
    EXPECT_EQ(m.Range(1, 0)->first, 0x8140);
    EXPECT_EQ(m.Range(1, 126)->first, 0xFE40);
}

TEST_F(CodePageTables, UnicodeToGbkStoresLeadByteLowAndSkipsEuroAndPrivateUse) {
    const CVCMMap& m = *man.m_pCMMap;
    int n = m.RangeCount(CVCMMap::kUnicodeToGbk);
    ASSERT_GT(n, 0);
    EXPECT_GE(m.Range(2, 0)->first, 0x00A2);
    for (int i = 0; i < n; ++i) {
        const tagCMRange* r = m.Range(2, i);
        for (int k = 0; k < r->count; ++k) {
            uint16_t v = r->values[k];
            if (v == 0xFFFF) continue;
            // A value from 0x80 to 0xFF would be one non-ASCII byte, not a lead and trail pair.
            ASSERT_FALSE(v >= 0x80 && v <= 0xFF) << std::hex << r->first + k;
            ASSERT_GE(v & 0xFF, 0x81) << "lead byte in the low 8 bits, at U+" << std::hex << r->first + k;
        }
    }
    // The euro sign is one-way: the GBK byte 0x80 converts to U+20AC, but U+20AC has no entry
    // leading back.
    EXPECT_EQ(m.Map(0x20AC, 2), 0xFFFF);
    for (uint32_t u = 0xE000; u <= 0xF8FF; ++u) ASSERT_EQ(m.Map(uint16_t(u), 2), 0xFFFF) << std::hex << u;
}

TEST_F(CodePageTables, EveryGbkCodeRoundTrips) {
    const CVCMMap& m = *man.m_pCMMap;
    int mapped = 0;
    for (int i = 0; i < m.RangeCount(1); ++i) {
        const tagCMRange* r = m.Range(1, i);
        for (int k = 0; k < r->count; ++k) {
            uint16_t code = uint16_t(r->first + k);
            uint16_t u = r->values[k];
            if (u == 0xFFFF) continue;
            ++mapped;
            uint16_t back = m.Map(u, 2);
            // The reverse table keeps the lead byte low, so the bytes are swapped before
            // comparing. U+554A is stored as 0xA1B0 and becomes 0xB0A1, its GBK code.
            ASSERT_EQ(uint16_t((back & 0xFF) << 8 | back >> 8), code) << std::hex << code;
        }
    }
    // Unmapped slots are skipped above, so a table of nothing but 0xFFFF would pass the loop; this
    // floor rules that out.
    EXPECT_GT(mapped, 21000);
}

TEST_F(CodePageTables, FindRangeAtTheEdges) {
    const CVCMMap& m = *man.m_pCMMap;
    // The codes sit on and just beyond range ends: 0x81FE is still in range 0 and 0x8240 opens
    // range 1, while 0xFEA1 lies one past the last range. Directions 0 and 3 name no table and
    // give -1.
    struct Case {
        uint16_t code;
        int direction;
        int range;
    } cases[] = {
        {0x8140, 1, 0},  {0x81FE, 1, 0},  {0x813F, 1, -1}, {0x8240, 1, 1},  {0xFEA0, 1, 126},
        {0xFEA1, 1, -1}, {0xA1A1, 1, -1}, {0x0041, 3, -1}, {0x0041, 0, -1},
    };
    // Lead 0xA1 starts at trail 0xA1: find its range by walking.
    int a1 = -1;
    for (int i = 0; i < m.RangeCount(1); ++i)
        if (m.Range(1, i)->first == 0xA1A1) a1 = i;
    ASSERT_GE(a1, 0);
    // Entry 6 is the 0xA1A1 case; its -1 in the table above is filled in here, once the index is
    // known.
    cases[6].range = a1;
    for (const Case& c : cases) EXPECT_EQ(m.FindRange(c.code, c.direction), c.range) << std::hex << c.code;
}

TEST(CodePageTableImage, TruncatedOrUnsortedImagesAreRefused) {
    CVCMMap m;
    const unsigned char good[] = {'M', 'M', 0, 2, 2, 0, 0, 0, 0x10, 0, 2, 0, 0x20, 0, 1, 0, 1, 0, 2, 0, 3, 0};
    ASSERT_EQ(m.LoadTable(good, sizeof good, 1), 1);
    EXPECT_EQ(m.Map(0x11, 1), 2);
    EXPECT_EQ(m.Map(0x20, 1), 3);
    // 0x12 falls in the gap between the two ranges and gives the unmapped mark.
    EXPECT_EQ(m.Map(0x12, 1), 0xFFFF);
    // One byte short is enough for a refusal, and the refusal also drops the table loaded before,
    // leaving no ranges.
    EXPECT_EQ(m.LoadTable(good, sizeof good - 1, 1), 0);
    EXPECT_EQ(m.RangeCount(1), 0);
    unsigned char overlapping[sizeof good];
    std::memcpy(overlapping, good, sizeof good);
    overlapping[12] = 0x11;  // second range starts inside the first
    EXPECT_EQ(m.LoadTable(overlapping, sizeof overlapping, 1), 0);
    EXPECT_EQ(m.FindRange(0x10, 1), -1);
}

using CodePageConversion = EngineBase;

TEST_F(CodePageConversion, GbkToUtf16) {
    // Literals are split after a hex escape because letters such as a, b and c would be read as
    // more hex digits. The input with a zero inside gives its length, or the string would end
    // there.
    struct Case {
        std::string gbk;
        std::u16string wide;
    } cases[] = {
        {"\xB0\xA1", u"\u554A"},
        {"\xD6\xD0\xCE\xC4"
         "abc",
         u"\u4E2D\u6587abc"},
        {"\x80", u"\u20AC"},
        {"a\xFF"
         "b",
         u"ab"},                                  // 0xFF alone is skipped
        {"a\xFF\xB0\xA1", u"a\u554A"},            // and what follows it still converts
        {"ab\xB0", u"ab"},                        // lone lead byte at the end of the input
        {std::string("ab\xB0\0\xA1", 5), u"ab"},  // lead byte before the terminating zero
        {"\xA1\x40x", u"x"},                      // unmapped code: both bytes dropped
        {"", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(toWide(kCodePageGbk, c.gbk), c.wide) << c.gbk;
}

TEST_F(CodePageConversion, Utf16ToGbk) {
    struct Case {
        std::u16string wide;
        std::string gbk;
    } cases[] = {
        {u"\u554A", "\xB0\xA1"},
        {u"\u4E2D\u6587abc",
         "\xD6\xD0\xCE\xC4"
         "abc"},
        {u"\u20AC", ""},          // the euro sign has no two-byte code
        {u"a\uE000b", "ab"},      // private use: dropped
        {u"\u00E9", "\xA8\xA6"},  // Latin small e with acute lies in the GBK pinyin area
    };
    for (const Case& c : cases) EXPECT_EQ(toBytes(kCodePageGbk, c.wide), c.gbk);
    // An explicit n stops after three units, with no terminator needed at that point. Null text
    // counts as 0 whatever n says.
    EXPECT_EQ(toBytes(kCodePageGbk, u"abcdef", 3), "abc");
    EXPECT_EQ(VWideCharToMultiByte(kCodePageGbk, nullptr, 3, nullptr), 0);
}

TEST_F(CodePageConversion, Utf8ToUtf16) {
    struct Case {
        std::string utf8;
        std::u16string wide;
        // For UTF-8 the converter returns the bytes it read, not the units it wrote: the four-byte
        // character gives 4 but fills two units. As a sequence here never yields more units than
        // bytes, toWide can use the count as a buffer size. A sequence cut short is not counted,
        // so "a" with two bytes of a three-byte character gives 1.
        int consumed;
    } cases[] = {
        {"\xE4\xB8\xAD", u"\u4E2D", 3},
        {"abc", u"abc", 3},
        {"\xC3\xA9", u"\u00E9", 2},
        {"\xF0\x9F\x98\x80", u"\U0001F600", 4},    // above U+FFFF: a surrogate pair
        {"a\xE4\xB8", u"a", 1},                    // cut off by the end of the input
        {std::string("a\xE4\0\xAD", 4), u"a", 1},  // cut off by a zero byte
        {"\x80x", u"\u0080x", 2},                  // a stray continuation byte gives its own value
        {"\xFC\x80\x80\x84\xB8\xAD", u"\u4E2D", 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toWide(kCodePageUtf8, c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(VMultiByteToWideChar(kCodePageUtf8, c.utf8.data(), int(c.utf8.size()), nullptr), c.consumed);
    }
    EXPECT_EQ(VMultiByteToWideChar(kCodePageUtf8, "abc", 0, nullptr), 0);
    EXPECT_EQ(VMultiByteToWideChar(kCodePageUtf8, nullptr, 3, nullptr), 0);
}

TEST_F(CodePageConversion, Utf16ToUtf8) {
    // Three letters and the terminating zero make 4, but empty text gives 0, not 1.
    EXPECT_EQ(VWideCharToMultiByte(kCodePageUtf8, u"abc", -1, nullptr), 4);
    EXPECT_EQ(VWideCharToMultiByte(kCodePageUtf8, u"", -1, nullptr), 0);
    EXPECT_EQ(toBytes(kCodePageUtf8, u"\u4E2Da"),
              "\xE4\xB8\xAD"
              "a");
    EXPECT_EQ(toBytes(kCodePageUtf8, u"\U0001F600"), "\xF0\x9F\x98\x80");
    // A lone surrogate is written by itself; a pair cut by n is not joined.
    EXPECT_EQ(toBytes(kCodePageUtf8,
                      u"\xD83D"
                      "x"),
              "\xED\xA0\xBD"
              "x");
    // With n at 1 the converter sees just the high surrogate 0xD83D and writes it as three bytes,
    // without looking at the low one behind it.
    EXPECT_EQ(toBytes(kCodePageUtf8, u"\U0001F600", 1), "\xED\xA0\xBD");
}

TEST_F(CodePageConversion, Utf8ToGbkReturnsANewTerminatedBuffer) {
    const char* text =
        "\xE4\xB8\xAD"
        "x";
    // A null output pointer asks for the length alone. It is 3: two bytes for the Chinese
    // character and one for x, the terminating zero left out.
    EXPECT_EQ(VUtf8ToGbk(text, 4, nullptr), 3);
    char* out = nullptr;
    ASSERT_EQ(VUtf8ToGbk(text, 4, &out), 3);
    EXPECT_STREQ(out, "\xD6\xD0x");
    // The caller owns the buffer and gives it back through VFree.
    VFree(out);
}

TEST_F(CodePageConversion, Utf8ToGbkEqualsTheRoadThroughUtf16) {
    // Overlong zero, a character outside the BMP, a cut sequence, stray continuation and lead bytes.
    const std::string inputs[] = {
        "a\xC0\x80"
        "b",
        "\xF0\x9F\x98\x80"
        "x\xE4\xB8\xAD",
        "\xE4\xB8",
        "\x80\xBF"
        "c",
        "\xFF\xFE"
        "d\xE4\xB8\xAD",
        std::string("x\0y", 3),
    };
    for (const std::string& in : inputs) {
        // One unit per input byte is enough, and the extra zero ends the text for the -1 calls
        // below. Those stop at the first zero, so "x\0y" is expected to give just "x".
        std::vector<char16_t> wide(in.size() + 1, 0);
        VMultiByteToWideChar(kCodePageUtf8, in.data(), int(in.size()), wide.data());
        std::string expect(size_t(VWideCharToMultiByte(kCodePageGbk, wide.data(), -1, nullptr)), '\0');
        VWideCharToMultiByte(kCodePageGbk, wide.data(), -1, expect.data());
        char* out = nullptr;
        int len = VUtf8ToGbk(in.data(), int(in.size()), &out);
        // A buffer must come back even when nothing converts, as with the lone cut sequence, whose
        // expected text is empty.
        ASSERT_TRUE(out);
        EXPECT_EQ(std::string(out, size_t(len)), expect) << in;
        EXPECT_EQ(VUtf8ToGbk(in.data(), int(in.size()), nullptr), len) << in;
        VFree(out);
    }
}

TEST(CodePageWithoutTables, NonAsciiConvertsToNothing) {
    // Stops the test if a global object exists, since with its tables B0 A1 would become U+554A
    // and the count would be 2. Without them the pair is dropped and "a" alone remains.
    ASSERT_EQ(VGetGlobalMan(), nullptr);
    char16_t out[4] = {};
    EXPECT_EQ(VMultiByteToWideChar(kCodePageGbk, "a\xB0\xA1", 3, out), 1);
    EXPECT_EQ(out[0], u'a');
}
