/*
 * Checks the digest, hex, regular expression, AES and device helpers by calling them directly,
 * with no fixture between the tests. Results are compared with fixed strings where a known answer
 * exists, and otherwise by round trip, length or shape. Many of the helpers report failure with an
 * empty result, so the tests keep "nothing found" or "no bytes" apart from "failed". The hex
 * helper is tested alone and then used to read cipher blocks in the AES vectors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DataHelpers.h"
#include "core/DeviceHelpers.h"
#include "core/StringHelpers.h"
#include "platform/ns/Log.h"

namespace {

TEST(Md5, DigestsAsLowerCaseHex) {
    EXPECT_EQ(md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // ASCII letters have the same bytes in both encodings, so the digests agree.
    EXPECT_EQ(md5_gb2312("abc"), md5("abc"));
    // The length 7 is needed: built from the bare literal, the string would already end at the
    // zero byte and the check would prove nothing.
    EXPECT_EQ(md5(std::string("abc\0def", 7)), md5("abc")) << "up to the first zero byte";
    EXPECT_EQ(md5_gb2312("中文"), "bcce109775e8e1972e9f5fcda3e12895") << "the digest of D6 D0 CE C4";
    EXPECT_NE(md5_gb2312("中文"), md5("中文")) << "different bytes in the two encodings";
    // FF never occurs in UTF-8, so the conversion fails, and the result is empty rather than a
    // digest of the readable part.
    EXPECT_FALSE(md5_gb2312("a\xFFz")) << "bytes that are no text have no code-page form";
}

TEST(Hex, LowerCasePairs) {
    const uint8_t b[] = {0x00, 0xAB};
    // The zero byte must give two digits, "00"; dropping leading zeros would make the text
    // ambiguous.
    EXPECT_EQ(hexadecimalString(*ns::Data::withBytes(b, 2)), "00ab");
    EXPECT_EQ(hexadecimalString(*ns::Data::withBytes(b, 0)), "");
}

TEST(Regex, ReplaceExtractMatch) {
    EXPECT_EQ(stringByReplacingRegexPattern("a1b22c", "[0-9]+", "#"), "a#b#c");
    EXPECT_EQ(stringByReplacingRegexPattern("ab", "(a)(b)", "$2$1"), "ba");
    // The fourth argument ignores case and the fifth lets a dot match a line break. Both are off
    // by default, and text without a match comes back unchanged, as two lines down.
    EXPECT_EQ(stringByReplacingRegexPattern("ABC", "b", "x", true), "AxC");
    EXPECT_EQ(stringByReplacingRegexPattern("a\nb", "a.b", "x", false, true), "x");
    EXPECT_EQ(stringByReplacingRegexPattern("a\nb", "a.b", "x"), "a\nb");

    auto groups = stringsByExtractingGroupsUsingRegexPattern("k1=v1;k2=v2;键=值", "(\\w+)=(\\w+)");
    ASSERT_TRUE(groups);
    // The groups of all matches come in one flat list, two for each of three matches, so a caller
    // has to step by the pattern's group count. The last pair shows that \w takes Chinese
    // characters too.
    EXPECT_EQ(*groups, (std::vector<std::string>{"k1", "v1", "k2", "v2", "键", "值"}));
    // No match gives an empty list, not nil; nil is kept for a pattern that does not compile.
    EXPECT_EQ(stringsByExtractingGroupsUsingRegexPattern("abc", "\\d"), std::vector<std::string>{});

    // A match anywhere in the text is enough; the pattern need not cover all of it.
    EXPECT_TRUE(matchesPatternRegexPattern("hello", "l+"));
    EXPECT_FALSE(matchesPatternRegexPattern("hello", "x"));
}

TEST(Regex, BadPatternLogsAndGivesNil) {
    ns::captureLogForTesting();
    EXPECT_FALSE(stringByReplacingRegexPattern("abc", "(a", "x"));
    EXPECT_FALSE(stringsByExtractingGroupsUsingRegexPattern("abc", "[a"));
    EXPECT_FALSE(matchesPatternRegexPattern("abc", "(a"));
    // The first call's result is dropped, and this one must return exactly the lines logged since:
    // one for each of the three bad patterns.
    auto lines = ns::captureLogForTesting();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("Error creating Regex: "), std::string::npos);
}

TEST(Aes, RoundTripsAndPadsAFullBlock) {
    auto plain = ns::Data::withString("0123456789abcdef");
    struct Case {
        const char* name;
        ns::Ref<ns::Data> (*enc)(const ns::Data&, const std::string&);
        ns::Ref<ns::Data> (*dec)(const ns::Data&, const std::string&);
    };
    const Case cases[] = {{"AES-128", AES128EncryptWithKey, AES128DecryptWithKey},
                          {"AES-256", AES256EncryptWithKey, AES256DecryptWithKey}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Keys of 1, 16 and 100 bytes: too short for both ciphers, exact for AES-128 but short for
        // AES-256, and too long for both. None is refused.
        for (const std::string& key : {std::string("k"), std::string("sixteen-byte-key"), std::string(100, 'L')}) {
            auto e = c.enc(*plain, key);
            ASSERT_TRUE(e);
            // The text fills its 16-byte block exactly, so the padding takes a whole block more:
            // 16 + 16 = 32.
            EXPECT_EQ(e->length(), 32u);
            auto d = c.dec(*e, key);
            ASSERT_TRUE(d);
            EXPECT_TRUE(d->isEqual(*plain));
        }
        // Key texts longer than the key use its first bytes.
        auto e = c.enc(*plain, std::string(40, 'K') + "tail");
        // The endings differ only after byte 40, past the 16 or 32 bytes that the ciphers use, so
        // both texts give the same key.
        auto d = c.dec(*e, std::string(40, 'K') + "other");
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->isEqual(*plain));
        EXPECT_FALSE(c.dec(*ns::Data::withString("short"), "k")) << "ragged ciphertext";
    }
}

TEST(Aes, ModesAndKeysMatchTheStandardsVectors) {
    // Key bytes 00 01 02 ..., the standard's plaintext block twice: AES-128 is ECB, so equal blocks
    // give equal cipher blocks; AES-256 is CBC with a zero IV, so its first block is the plain cipher's
    // and the second differs.
    std::string key;
    // The first key byte is zero, so the helpers must go by the string's length; stopping at a
    // zero byte would leave an empty key and miss the vectors below.
    for (int i = 0; i < 32; ++i) key += static_cast<char>(i);
    const uint8_t block[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    std::vector<uint8_t> two(block, block + 16);
    two.insert(two.end(), block, block + 16);
    auto plain = ns::Data::withBytes(two.data(), two.size());
    auto hexBlock = [](const ns::Ref<ns::Data>& d, std::size_t i) {
        return hexadecimalString(*ns::Data::withBytes(static_cast<const uint8_t*>(d->bytes()) + 16 * i, 16));
    };

    auto ecb = AES128EncryptWithKey(*plain, key.substr(0, 16));
    ASSERT_TRUE(ecb);
    ASSERT_EQ(ecb->length(), 48u);
    EXPECT_EQ(hexBlock(ecb, 0), "69c4e0d86a7b0430d8cdb78070b4c55a");
    EXPECT_EQ(hexBlock(ecb, 1), hexBlock(ecb, 0));
    EXPECT_EQ(AES128EncryptWithKey(*plain, key)->isEqual(*ecb), true) << "only the first 16 key bytes count";

    auto cbc = AES256EncryptWithKey(*plain, key);
    ASSERT_TRUE(cbc);
    ASSERT_EQ(cbc->length(), 48u);
    EXPECT_EQ(hexBlock(cbc, 0), "8ea2b7ca516745bfeafc49904b496089");
    EXPECT_NE(hexBlock(cbc, 1), hexBlock(cbc, 0));
    EXPECT_TRUE(AES256DecryptWithKey(*cbc, key)->isEqual(*plain));
}

TEST(DeviceIdentifier, DashesAndCase) {
    std::string id = uniqueDeviceIdentifierForAddress("AABBCCDDEEFF");
    // 64 hex digits and 9 dashes. The dash at 36 joins two halves of 36 characters: the first is
    // grouped 8-4-4-4-12, the second the other way round, 12-4-4-4-8.
    ASSERT_EQ(id.size(), 73u);
    for (std::size_t i = 0; i < id.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23 || i == 36 || i == 49 || i == 54 || i == 59 || i == 64;
        EXPECT_EQ(id[i] == '-', dash) << i;
        if (!dash) {
            EXPECT_TRUE(std::isdigit(id[i]) || (id[i] >= 'A' && id[i] <= 'F')) << i;
        }
    }
}

TEST(MacAddress, FormatsSixPairsOrNil) {
    EXPECT_FALSE(macAddressOfInterface(":", "no-such-interface0"));
    // The loopback interface is chosen only by name; its hardware address is all zeroes.
    auto lo = macAddressOfInterface(":", "lo");
    // A system may have no interface of this name, so nil is accepted here.
    if (lo) {
        EXPECT_EQ(*lo, "00:00:00:00:00:00");
    }
    auto any = macAddress("");
    // A machine may have no address to report, which also passes. If it has one, six pairs make 12
    // characters, and five separators bring that to 17.
    if (any) {
        EXPECT_EQ(any->size(), 12u);
        auto colons = macAddress(":");
        ASSERT_TRUE(colons);
        EXPECT_EQ(colons->size(), 17u);
    }
}

}  // namespace
namespace {

// Groups are cut in UTF-16 units: a character outside the basic plane stays whole.
TEST(Regex, GroupsKeepCharactersOutsideTheBasicPlaneWhole) {
    // The emoji is two UTF-16 units but four UTF-8 bytes. The first "b" is therefore at unit 4 and
    // byte 6, and cutting the UTF-8 text at unit offsets would split characters and shift the
    // later groups.
    auto groups = stringsByExtractingGroupsUsingRegexPattern("a😀=b;c=😀d", "([^;=]+)=([^;]+)");
    ASSERT_TRUE(groups);
    EXPECT_EQ(*groups, (std::vector<std::string>{"a😀", "b", "c", "😀d"}));
    EXPECT_EQ(stringByReplacingRegexPattern("x😀y", "😀", "-"), "x-y");
}

// Empty data encrypts to one block of padding and back to nothing; the wrong key's padding does not
// check out: nil.
TEST(Aes, EmptyDataAndTheWrongKey) {
    auto sealed = AES128EncryptWithKey(*ns::Data::withString(""), "k");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->length(), 16u);
    auto opened = AES128DecryptWithKey(*sealed, "k");
    // Tells empty data, a success of length 0, from the nil of a failed decryption.
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->length(), 0u);
    // A wrong key can by chance leave bytes that look like valid padding. Text and keys are fixed
    // here, so the outcome is the same on each run; changing any of them could, rarely, turn the
    // result around.
    EXPECT_FALSE(AES256DecryptWithKey(*AES256EncryptWithKey(*ns::Data::withString("secret text"), "right"), "wrong"));
}

}  // namespace
