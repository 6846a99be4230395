/*
 * Checks conversion between UTF-8 text and the bytes of other encodings, in both directions, along
 * with the lookup of encodings by charset name. Decoding and encoding return an empty optional
 * when the input does not fit, and nothing of the valid part is kept. Encoding with a third
 * argument of true puts a question mark in place of each character that cannot be written. Most
 * tests compare against known bytes and then convert back, using the two small helpers to move
 * between strings and byte vectors.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "platform/ns/StringEncoding.h"

using namespace ns;
using namespace std::string_literals;

namespace {

// A plain literal turns into a view that ends at its first NUL, so expected bytes containing \x00
// need the s suffix, as in the UTF-16 tests.
std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::string str(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

const std::string kEmoji = "\xF0\x9F\x98\x80";      // U+1F600
const std::string kAstralHan = "\xF0\xA0\x80\x80";  // U+20000
// U+D83D, the first half of the surrogate pair for U+1F600, written as three bytes in the UTF-8
// pattern. Strict UTF-8 does not allow it, so it stands for broken text below.
const std::string kLoneHigh = "\xED\xA0\xBD";

}  // namespace

TEST(StringEncoding, UTF8BytesMustBeValid) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"中文" + kEmoji + "abc", true},
        {"\xC3", false},              // cut short
        {"abc\x80", false},           // stray continuation byte
        {"\xC0\x80", false},          // overlong NUL
        {"\xE0\x80\xAF", false},      // overlong slash
        {"\xED\xA0\x80", false},      // an encoded surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xFF", false},
    };
    // One bad sequence refuses the whole input: "abc\x80" gives nothing, not "abc". Valid input
    // comes back byte for byte.
    for (const auto& c : cases) {
        auto s = stringWithBytes(c.bytes, UTF8StringEncoding);
        EXPECT_EQ(s.has_value(), c.valid) << c.bytes;
        if (s) {
            EXPECT_EQ(*s, c.bytes);
        }
    }
}

TEST(StringEncoding, GB18030KnownBytesAndRoundTrips) {
    // The mixed bytes are split into adjacent literals because a \x escape takes in every hex
    // digit after it: "\xD0a" would be read as a single escape.
    struct Case {
        std::string text;
        std::string gb;
    } cases[] = {
        {"中文", "\xD6\xD0\xCE\xC4"},
        {kEmoji, "\x94\x39\xFC\x36"},
        {kAstralHan, "\x95\x32\x82\x36"},
        {"中a" + kEmoji + "b",
         "\xD6\xD0"
         "a"
         "\x94\x39\xFC\x36"
         "b"},
        {"\xE2\x82\xAC", "\xA2\xE3"},  // euro sign
        {"abc", "abc"},
        {"", ""},
    };
    // Characters beyond U+FFFF take four bytes, numbered in order from U+10000. For 94 39 FC 36
    // that is 4 * 12600 + 9 * 1260 + 123 * 10 + 6 = 62976, or 0xF600, which gives U+1F600.
    for (const auto& c : cases) {
        auto out = dataUsingEncoding(c.text, GB18030StringEncoding);
        ASSERT_TRUE(out) << c.text;
        EXPECT_EQ(str(*out), c.gb) << c.text;
        EXPECT_EQ(stringWithBytes(c.gb, GB18030StringEncoding), c.text);
    }
    // A long mixed text survives the trip unchanged.
    std::string text;
    // Mixes characters of one, two and four bytes over a long text, so a conversion that works in
    // pieces would meet characters lying across its boundaries.
    for (int i = 0; i < 200; ++i) text += "贸易目录，供应商 supplier " + kEmoji + "、" + kAstralHan + "\n";
    auto gb = dataUsingEncoding(text, GB18030StringEncoding);
    ASSERT_TRUE(gb);
    EXPECT_EQ(stringWithBytes(str(*gb), GB18030StringEncoding), text);
    // Broken double-byte sequences are not text.
    EXPECT_EQ(stringWithBytes("\xD6", GB18030StringEncoding), std::nullopt);
    // These are the first three bytes of the emoji's four.
    EXPECT_EQ(stringWithBytes("\x94\x39\xFC", GB18030StringEncoding), std::nullopt);
    // A lone surrogate has no GB 18030 form.
    EXPECT_EQ(dataUsingEncoding("a" + kLoneHigh, GB18030StringEncoding), std::nullopt);
    // The surrogate's three bytes count as one character and give one question mark.
    EXPECT_EQ(dataUsingEncoding("a" + kLoneHigh, GB18030StringEncoding, true), bytes("a?"));
}

TEST(StringEncoding, GBKAndGB2312) {
    // U+5570 is in GBK but not in GB 2312: a page labelled gb2312 may still carry it.
    const std::string luo = "\xE5\x95\xB0";
    EXPECT_EQ(stringWithBytes("\x86\xAA", GBKStringEncoding), luo);
    // Reading under the GB 2312 label accepts the wider GBK bytes, but writing is strict: the same
    // character is refused below when encoded as GB 2312.
    EXPECT_EQ(stringWithBytes("\x86\xAA", GB2312StringEncoding), luo);
    EXPECT_EQ(dataUsingEncoding(luo, GBKStringEncoding), bytes("\x86\xAA"));
    EXPECT_EQ(dataUsingEncoding(luo, GB2312StringEncoding), std::nullopt);
    EXPECT_EQ(dataUsingEncoding("中文", GB2312StringEncoding), bytes("\xD6\xD0\xCE\xC4"));
    EXPECT_EQ(dataUsingEncoding(kEmoji, GBKStringEncoding), std::nullopt);
    EXPECT_EQ(dataUsingEncoding("a" + kEmoji, GBKStringEncoding, true), bytes("a?"));
}

TEST(StringEncoding, Latin1) {
    EXPECT_EQ(dataUsingEncoding("café", ISOLatin1StringEncoding), bytes("caf\xE9"));
    EXPECT_EQ(stringWithBytes("caf\xE9", ISOLatin1StringEncoding), "café");
    EXPECT_EQ(dataUsingEncoding("中", ISOLatin1StringEncoding), std::nullopt);
    EXPECT_EQ(dataUsingEncoding("a中b", ISOLatin1StringEncoding, true), bytes("a?b"));
    // Every byte is a character, and each comes back as itself.
    std::string all;
    // The counter is an int so that it can reach 256 and end the loop. The bytes include NUL, so
    // the string is built byte by byte and its length is kept.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    auto text = stringWithBytes(all, ISOLatin1StringEncoding);
    ASSERT_TRUE(text);
    EXPECT_EQ(dataUsingEncoding(*text, ISOLatin1StringEncoding), bytes(all));
    // The UTF-8 bytes of Chinese read as Latin-1: one character per byte.
    auto reread = stringWithBytes("中", ISOLatin1StringEncoding);
    // The character's UTF-8 bytes E4 B8 AD become U+00E4, U+00B8 and U+00AD, each of which takes
    // two bytes in UTF-8: three bytes turn into six.
    EXPECT_EQ(reread, "\xC3\xA4\xC2\xB8\xC2\xAD");
}

TEST(StringEncoding, ASCIIRefusesOtherCharacters) {
    EXPECT_EQ(stringWithBytes("plain text", ASCIIStringEncoding), "plain text");
    EXPECT_EQ(stringWithBytes("abc\x80", ASCIIStringEncoding), std::nullopt);
    // Valid UTF-8 for one character, but ASCII refuses any byte above 7F.
    EXPECT_EQ(stringWithBytes("\xC3\xA9", ASCIIStringEncoding), std::nullopt);
    EXPECT_EQ(dataUsingEncoding("é", ASCIIStringEncoding), std::nullopt);
    // One mark per character, not per byte: the two bytes of the first and the four of the emoji
    // give two marks.
    EXPECT_EQ(dataUsingEncoding("é" + kEmoji + "x", ASCIIStringEncoding, true), bytes("??x"));
    // A length of 0 is the answer when the text cannot be converted without loss.
    EXPECT_EQ(lengthOfBytesUsingEncoding("中文", ASCIIStringEncoding), 0u);
    EXPECT_EQ(lengthOfBytesUsingEncoding("中文", UTF8StringEncoding), 6u);
    EXPECT_EQ(lengthOfBytesUsingEncoding("中文", GB18030StringEncoding), 4u);
}

TEST(StringEncoding, UTF16Forms) {
    const std::string text = "中" + kEmoji;
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, added to D800 give D83D, and its
    // lower ten, 0x200, added to DC00 give DE00.
    EXPECT_EQ(dataUsingEncoding(text, UTF16BigEndianStringEncoding), bytes("\x4E\x2D\xD8\x3D\xDE\x00"s));
    EXPECT_EQ(dataUsingEncoding(text, UTF16LittleEndianStringEncoding), bytes("\x2D\x4E\x3D\xD8\x00\xDE"s));
    auto withMark = dataUsingEncoding(text, UnicodeStringEncoding);
    ASSERT_TRUE(withMark);
    // Two bytes of byte order mark, two for the first character and four for the surrogate pair.
    ASSERT_EQ(withMark->size(), 8u);
    // The mark follows the machine's own byte order, so FF comes first only on a little-endian
    // one.
    if constexpr (std::endian::native == std::endian::little) {
        EXPECT_EQ(withMark->at(0), 0xFF);
    }
    EXPECT_EQ(stringWithBytes(str(*withMark), UnicodeStringEncoding), text);

    // The mark selects the byte order and is not part of the resulting text.
    EXPECT_EQ(stringWithBytes("\xFE\xFF\x4E\x2D", UnicodeStringEncoding), "中");
    EXPECT_EQ(stringWithBytes("\xFF\xFE\x2D\x4E", UnicodeStringEncoding), "中");
    EXPECT_EQ(stringWithBytes("\x4E\x2D", UnicodeStringEncoding), "中");  // no mark: big-endian
    EXPECT_EQ(stringWithBytes("\x2D\x4E", UTF16LittleEndianStringEncoding), "中");
    EXPECT_EQ(stringWithBytes("\x4E\x2D\x00"s, UTF16BigEndianStringEncoding), std::nullopt);  // odd count
    // A lone surrogate is carried through UTF-16 both ways.
    auto lone = dataUsingEncoding(kLoneHigh, UTF16BigEndianStringEncoding);
    EXPECT_EQ(lone, bytes("\xD8\x3D"));
    // UTF-16 lets the lone half through, whereas the UTF-8 and GB 18030 conversions refuse it.
    EXPECT_EQ(stringWithBytes("\xD8\x3D", UTF16BigEndianStringEncoding), kLoneHigh);
}

TEST(StringEncoding, UTF8OutputOfBrokenText) {
    EXPECT_EQ(dataUsingEncoding("中文", UTF8StringEncoding), bytes("中文"));
    EXPECT_EQ(dataUsingEncoding("a" + kLoneHigh, UTF8StringEncoding), std::nullopt);
    // The three bytes of the surrogate give one mark and the stray FF another.
    EXPECT_EQ(dataUsingEncoding("a" + kLoneHigh + "\xFF", UTF8StringEncoding, true), bytes("a??"));
    // The replacement character is valid text in its own right and must not be taken as a sign of
    // a failed conversion.
    EXPECT_EQ(dataUsingEncoding("\xEF\xBF\xBD", UTF8StringEncoding), bytes("\xEF\xBF\xBD"));  // a real U+FFFD
}

TEST(StringEncoding, UnknownEncodingGivesNil) {
    auto unknown = static_cast<StringEncoding>(0x12345);
    EXPECT_FALSE(isSupportedEncoding(unknown));
    EXPECT_EQ(dataUsingEncoding("a", unknown), std::nullopt);
    EXPECT_EQ(stringWithBytes("a", unknown), std::nullopt);
    EXPECT_EQ(IANACharsetNameForEncoding(unknown), std::nullopt);
}

TEST(StringEncoding, GetCStringWritesWholeCharacters) {
    // The size includes the closing NUL. Two characters of two bytes each need 5; with 4 only
    // three bytes are free, so one character is written and the result is false. A character the
    // encoding lacks becomes a question mark and still counts as fitting.
    struct Case {
        std::string text;
        StringEncoding enc;
        std::size_t size;
        bool fits;
        std::string written;
    } cases[] = {
        {"中文", GB18030StringEncoding, 16, true, "\xD6\xD0\xCE\xC4"},
        {"中文", GB18030StringEncoding, 5, true, "\xD6\xD0\xCE\xC4"},
        {"中文", GB18030StringEncoding, 4, false, "\xD6\xD0"},  // never half a character
        {"中文", UTF8StringEncoding, 6, false, "中"},
        {"中文", UTF8StringEncoding, 3, false, ""},
        {"é!", ASCIIStringEncoding, 8, true, "?!"},
        {"abc", UTF8StringEncoding, 1, false, ""},
    };
    for (const auto& c : cases) {
        char buffer[32];
        // The filler makes a missing NUL visible, since stray X characters would then follow the
        // expected text.
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(getCString(c.text, buffer, c.size, c.enc), c.fits) << c.text << " " << c.size;
        EXPECT_EQ(std::string(buffer), c.written) << c.text << " " << c.size;
    }
    char untouched = 'X';
    // With size 0 there is no room even for the NUL, so nothing may be written.
    EXPECT_FALSE(getCString("a", &untouched, 0, UTF8StringEncoding));
    EXPECT_EQ(untouched, 'X');
}

TEST(StringEncoding, CharsetNames) {
    struct Case {
        const char* name;
        std::optional<StringEncoding> enc;
    } cases[] = {
        {"utf-8", UTF8StringEncoding},
        {"UTF-8", UTF8StringEncoding},
        {"utf8", UTF8StringEncoding},
        {"gb2312", GB2312StringEncoding},
        {"GBK", GBKStringEncoding},
        {"cp936", GBKStringEncoding},
        {"gb18030", GB18030StringEncoding},
        {"GB18030", GB18030StringEncoding},
        {"iso-8859-1", ISOLatin1StringEncoding},
        {"ISO-8859-1", ISOLatin1StringEncoding},
        {"latin1", ISOLatin1StringEncoding},
        {"us-ascii", ASCIIStringEncoding},
        {"utf-16", UnicodeStringEncoding},
        {"utf-16le", UTF16LittleEndianStringEncoding},
        {"UTF-16BE", UTF16BigEndianStringEncoding},
        {"big5", Big5StringEncoding},
        {"shift_jis", ShiftJISStringEncoding},
        {"windows-1252", WindowsCP1252StringEncoding},
        {"x-no-such-charset", std::nullopt},
        {"", std::nullopt},
        {"utf-8,swaplfnl", std::nullopt},
        {"\"utf-8\"", std::nullopt},
    };
    // Names match in any letter case, but only as a whole: quotes or trailing text make a name
    // unknown, so a caller has to cut it out of a header first.
    for (const auto& c : cases) EXPECT_EQ(encodingForIANACharsetName(c.name), c.enc) << c.name;

    // A caller keeps its encoding when the name is unknown.
    StringEncoding responseEncoding = ISOLatin1StringEncoding;
    if (auto e = encodingForIANACharsetName("x-unknown")) responseEncoding = *e;
    EXPECT_EQ(responseEncoding, ISOLatin1StringEncoding);

    // The returned spelling is compared exactly, although lookup ignores case.
    EXPECT_EQ(IANACharsetNameForEncoding(UTF8StringEncoding), "utf-8");
    EXPECT_EQ(IANACharsetNameForEncoding(ISOLatin1StringEncoding), "iso-8859-1");
    EXPECT_EQ(IANACharsetNameForEncoding(GB18030StringEncoding), "GB18030");
    for (auto enc : {ASCIIStringEncoding,          UTF8StringEncoding,
                     ISOLatin1StringEncoding,      UnicodeStringEncoding,
                     UTF16BigEndianStringEncoding, UTF16LittleEndianStringEncoding,
                     GB18030StringEncoding,        GBKStringEncoding,
                     GB2312StringEncoding,         Big5StringEncoding,
                     EUCKRStringEncoding,          JapaneseEUCStringEncoding,
                     ShiftJISStringEncoding,       ISO2022JPStringEncoding,
                     ISOLatin2StringEncoding,      WindowsCP1250StringEncoding,
                     WindowsCP1251StringEncoding,  WindowsCP1252StringEncoding,
                     WindowsCP1253StringEncoding,  WindowsCP1254StringEncoding,
                     MacOSRomanStringEncoding}) {
        auto name = IANACharsetNameForEncoding(enc);
        ASSERT_TRUE(name) << enc;
        // Each encoding's name must lead back to that same encoding, so two encodings in this list
        // cannot share a name.
        EXPECT_EQ(encodingForIANACharsetName(*name), enc) << *name;
        EXPECT_EQ(stringWithBytes(str(*dataUsingEncoding("abc", enc)), enc), "abc") << *name;
    }
    EXPECT_EQ(GB18030StringEncoding, encodingFromFamilyValue(0x0632));
}
