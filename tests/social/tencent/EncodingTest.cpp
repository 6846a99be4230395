// The SDK's Base64 codec, the line-breaking encoder and the signer, the app login's cipher, key texts,
// version comparison, error mapping, query parsing and icon choice.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <random>

#include "fakes/tencentweibo/TencentWeiboPeer.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Array.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/String.h"
#include "platform/sec/Digest.h"
#include "social/tencent/TMEncryption.h"
#include "social/tencent/TMWBDataUtility.h"
#include "social/tencent/TMWBKeys.h"
#include "social/tencent/WBDataManager.h"
#include "social/tencent/ZGBase64.h"
#include "social/tencent/ZHMAC_SHA1SignatureProvider.h"

namespace {

using namespace std::literals;

// Turns null data into an empty optional, so a refused decode can be compared directly and never
// looks like an empty result.
std::optional<std::string> str(const ns::Ref<ns::Data>& d) {
    if (!d) return std::nullopt;
    return d->toString();
}

// Each row gives a text, the alphabet to use and the bytes expected, or no value for a refusal. On
// spare bits: Q is 16, binary 010000, and its last four bits are zero, so "TQ==" gives "M"; R is
// 17, binary 010001, so "TR==" is refused.
TEST(ZGBase64Test, DecodesByTheAlphabetAndPaddingRules) {
    struct Case {
        std::string_view text;
        bool webSafe;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"TWFu", false, "Man"},
        {"TWE=", false, "Ma"},
        {"TQ==", false, "M"},
        {"TQ", false, std::nullopt},  // standard decoding needs whole groups
        {"TQ", true, "M"},            // web-safe padding is optional
        {"TWE", true, "Ma"},
        {"T", true, std::nullopt},          // a dangling character
        {"TW Fu\r\n", false, "Man"},        // white space is skipped anywhere
        {"TQ= =", false, "M"},              // even between the two "="
        {"T\xA0Q\xFF==", false, "M"},       // and the two extra skipped bytes
        {"TQ=", false, std::nullopt},       // two characters need two "="
        {"T===", false, std::nullopt},      // "=" after one character
        {"TQ==TQ==", false, std::nullopt},  // data after the padding
        {"TQ== \n", false, "M"},            // only skipped characters may follow
        {"TR==", false, std::nullopt},      // unused bits must be zero
        {"+/8=", false, "\xfb\xff"},
        {"-_8", true, "\xfb\xff"},
        {"+/8", true, std::nullopt},        // "+" is not web-safe
        {"-_8=", false, std::nullopt},      // "-" is not standard
        {"TWFu\0garbage"sv, false, "Man"},  // a zero byte ends the input
        {"", false, std::nullopt},
        {"TW*u", false, std::nullopt},
    };
    for (const auto& c : cases) {
        // Built from the view with its full length, so the row with the zero byte still passes
        // "garbage" to the decoder.
        std::string text(c.text);
        SCOPED_TRACE(text);
        auto out = c.webSafe ? ZGBase64::webSafeDecodeString(text) : ZGBase64::decodeString(text);
        EXPECT_EQ(str(out), c.expected);
    }
}

TEST(ZGBase64Test, EncodingAgreesWithTheLibraryAndRoundTrips) {
    // A fixed seed gives the same bytes on each run, so a failing length can be repeated.
    std::mt19937 random(7);
    for (std::size_t n = 1; n < 70; ++n) {
        std::string bytes(n, '\0');
        for (auto& b : bytes) b = static_cast<char>(random());
        // EVP_EncodeBlock also writes a terminating zero, hence the extra byte. For n = 4 the
        // buffer holds 9, the call returns 8, and the resize cuts the zero off.
        std::string reference(4 * ((n + 2) / 3) + 1, '\0');
        int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(reference.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()), int(n));
        reference.resize(length);
        auto encoded = ZGBase64::stringByEncodingBytes(bytes.data(), n);
        ASSERT_EQ(encoded, reference) << n;
        EXPECT_EQ(encoded->size(), ZGBase64::encodedLength(n, true));
        EXPECT_EQ(str(ZGBase64::decodeString(*encoded)), bytes);

        auto safe = ZGBase64::stringByWebSafeEncodingBytes(bytes.data(), n, false);
        ASSERT_TRUE(safe);
        // Without padding the length is 8n / 6 rounded up: 1 byte gives 2 characters, 2 give 3 and
        // 3 give 4.
        EXPECT_EQ(safe->size(), (8 * n + 5) / 6);
        EXPECT_EQ(safe->find_first_of("+/="), std::string::npos);
        EXPECT_EQ(str(ZGBase64::webSafeDecodeString(*safe)), bytes);
    }
    // Empty input gives null rather than an empty text, which is why the loop above starts at 1.
    EXPECT_FALSE(ZGBase64::encodeBytes("", 0));
    EXPECT_FALSE(ZGBase64::encodeData(nullptr));
}

TEST(ZGBase64Test, CoresNeverWritePastTheirBuffer) {
    char out[8];
    const uint8_t in[] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(ZGBase64::baseEncode(in, 7, out, 8, ZGBase64::Charset::Standard, true), 0u);  // needs 12
    // Six bytes make exactly 8 characters, so a full buffer is accepted and no room for a
    // terminator is asked for.
    EXPECT_EQ(ZGBase64::baseEncode(in, 6, out, 8, ZGBase64::Charset::Standard, true), 8u);
    uint8_t dest[2];
    // "TWFu" holds three bytes and only two fit; the result is 0, not a shortened count.
    EXPECT_EQ(ZGBase64::baseDecode("TWFu", 4, dest, 2, ZGBase64::Charset::Standard, true), 0u);
    EXPECT_EQ(ZGBase64::baseDecode("TWE=", 4, dest, 2, ZGBase64::Charset::Standard, true), 2u);
    // Set spare bits fail even when the bytes fill the buffer exactly.
    EXPECT_EQ(ZGBase64::baseDecode("TWF=", 4, dest, 2, ZGBase64::Charset::Standard, true), 0u);
}

TEST(SignerTest, SignsWithHmacSha1AndBreaksLines) {
    // RFC 2202, test case 1.
    std::string key(20, '\x0b');
    EXPECT_EQ(ZHMAC_SHA1SignatureProvider::signClearText("Hi There", key), "thcxhlUFcmTii8C2+zeMjvFGvgA=");
    EXPECT_EQ(ZHMAC_SHA1SignatureProvider::name(), "HMAC-SHA1");
    for (const char* text : {"", "x", "a much longer clear text that is signed"}) {
        auto s = ZHMAC_SHA1SignatureProvider::signClearText(text, "secret");
        // A SHA-1 digest has 20 bytes: six groups of three and two bytes over. That makes seven
        // groups of four characters, the last ending in a single "=".
        EXPECT_EQ(s.size(), 28u);
        EXPECT_EQ(s.back(), '=');
    }

    struct Case {
        std::size_t n;
        std::size_t length;
    };
    // A line holds 72 characters, made from 54 bytes, and each full line gets a two-character
    // break, even the last. So 51 bytes give 68, 54 give 72 + 2 = 74, 55 give 78, and 108 give 144
    // + 4 = 148.
    for (Case c : {Case{1, 4}, Case{51, 68}, Case{54, 74}, Case{55, 78}, Case{108, 148}}) {
        SCOPED_TRACE(c.n);
        std::string in(c.n, 'a');
        std::string out(200, '#');
        // Goes in as the room available and comes back as the number of characters written.
        std::size_t length = out.size();
        ASSERT_TRUE(
            TCBase64EncodeWithLineBreaks(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out.data(), &length));
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(TCBase64LineBrokenLength(c.n), c.length);
        if (c.n >= 54) {
            EXPECT_EQ(out.substr(72, 2), "\r\n");
        }
        // The filler after the text must survive: the encoder adds no terminator, so callers have
        // to use the length.
        EXPECT_EQ(out[length], '#');
        std::string joined = out.substr(0, length);
        std::erase(joined, '\r');
        std::erase(joined, '\n');
        EXPECT_EQ(str(ZGBase64::decodeString(joined)), in);
    }
    std::string out(10, '#');
    // Eight bytes need 12 characters. With room for 9 the call refuses and leaves the buffer
    // untouched.
    std::size_t small = 9;
    EXPECT_FALSE(TCBase64EncodeWithLineBreaks(reinterpret_cast<const uint8_t*>("abcdefgh"), 8, out.data(), &small));
    EXPECT_EQ(out, std::string(10, '#'));
}

TEST(TMEncryptionTest, CipherMatchesTheKnownAnswerAndThePeer) {
    // FIPS-197 appendix C.1 under the first 16 bytes of the key text; PKCS#7 adds one block.
    std::string key;
    for (int i = 0; i < 16; ++i) key += char(i);
    // The known answer must still come out with this tail attached, so only the first 16 bytes act
    // as the key. The cipher is thus AES with a 128-bit key, whatever the method names say.
    key += "ignored-tail-of-the-key-text";
    std::string plain;
    for (int i = 0; i < 16; ++i) plain += char(i * 0x11);
    auto cipher = TMEncryption::AES256EncryptWithKey(key, ns::Data::withString(plain));
    ASSERT_TRUE(cipher);
    // The plain text fills one block exactly, and PKCS#7 then adds a whole block of padding: 16 +
    // 16 = 32.
    ASSERT_EQ(cipher->length(), 32u);
    EXPECT_EQ(sec::toHex(std::span<const uint8_t>(cipher->bytes(), 16)), "69c4e0d86a7b0430d8cdb78070b4c55a");
    EXPECT_EQ(str(TMEncryption::AES256DecryptWithKey(key, cipher)), plain);

    std::string text = "sdklogin\nkey\n1\n2\n1\nsig\nid\nMD5\n商贸通\n";
    auto ours = TMEncryption::stringEncryption(text, TMWBRequestKey());
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->find_first_of("+/="), std::string::npos);
    // Requests and replies have separate keys. Each direction is checked against the peer's own
    // cipher, so an error shared by our encrypt and decrypt would still show.
    EXPECT_EQ(fakes::TencentWeiboPeer::decrypt(*ours, fakes::TencentWeiboPeer::requestKey()), text);
    EXPECT_EQ(TMEncryption::stringDecryption(
                  fakes::TencentWeiboPeer::encrypt(text, fakes::TencentWeiboPeer::replyKey()), TMWBReplyKey()),
              text);
    // These fail at different stages: no input, characters outside the alphabet, three bytes that
    // are no whole block, and a full block that does not decrypt to valid padding.
    for (const char* bad : {"", "!!", "AAAA", "AAAAAAAAAAAAAAAAAAAAAA"}) {
        EXPECT_FALSE(TMEncryption::stringDecryption(bad, TMWBReplyKey())) << bad;
    }
    EXPECT_EQ(TMEncryption::NSData_MD5(ns::Data::withString("abc")), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(TMWBKeysTest, KeyTextsAreThirtyTwoCharactersAndDiffer) {
    EXPECT_EQ(TMWBRequestKey().size(), 32u);
    EXPECT_EQ(TMWBReplyKey().size(), 32u);
    // The cipher reads only the first 16 bytes, so key texts that differed later on would encrypt
    // alike.
    EXPECT_NE(TMWBRequestKey().substr(0, 16), TMWBReplyKey().substr(0, 16));
    EXPECT_EQ(WBDataManager::pasteboardName(), "tcwb_sdk.0x86474330.string_image");
}

TEST(AppLoginUtilityTest, VersionsErrorsAndQueries) {
    struct V {
        const char *a, *b;
        int expected;
    };
    for (V v : {V{"3.10", "3.9.5", 1}, V{"3.9.5.0", "3.9.5", 0}, V{"3.9", "3.9.5", -1}, V{"3.9.5", "3.9.5.1", -1},
                V{"4", "3.9.5", 1}, V{"3.9.5.0.0", "3.9.5", 0}, V{"", "3.9.5", -1}, V{"x.y", "0.0", 0}}) {
        EXPECT_EQ(WBDataManager::compareVersion(v.a, v.b), v.expected) << v.a << " vs " << v.b;
    }
    struct E {
        int err, code;
    };
    // Numbers without a mapping of their own fall to -1, and that includes -4, which is a result
    // of this mapping and not an input it knows.
    for (E e : {E{2, -4}, E{3, -4}, E{4, -4}, E{5, -4}, E{201, -3}, E{205, -3}, E{202, -5}, E{203, -5}, E{204, -2},
                E{1, -1}, E{6, -1}, E{0, -1}, E{-4, -1}}) {
        EXPECT_EQ(TMWBDataUtility::errCodeFromWeiboErr(e.err), e.code) << e.err;
    }
    EXPECT_FALSE(TMWBDataUtility::parametersFromQuery(""));
    // Keys are stored in lower case, so DATA is found as "data". The pair without a name, the one
    // without "=" and the one with a broken escape leave no entry, so six pieces end as two.
    auto p = TMWBDataUtility::parametersFromQuery("Type=a%20b&data=&=x&novalue&DATA=%E5%95%86&bad=%zz");
    ASSERT_TRUE(p);
    EXPECT_EQ(ns::stringValue((*p)["type"]), "a b");
    EXPECT_EQ(ns::stringValue((*p)["data"]), "商");
    EXPECT_FALSE((*p)["bad"]);
    EXPECT_EQ(p->count(), 2u);
}

TEST(AppLoginUtilityTest, IconNameFollowsTheInfoDictionary) {
    int serial = 0;
    auto write = [&](const ns::Ref<ns::Dictionary>& info) {
        // A folder per case: the main bundle reads its Info.plist once.
        std::string bundle = ns::homeDirectory() + "/IconBundle" + std::to_string(++serial);
        std::filesystem::create_directories(bundle);
        ASSERT_TRUE(ns::PropertyList::writeToFile(info, bundle + "/Info.plist", true));
        // Switched only after Info.plist is on disk, since the bundle would not read it a second
        // time.
        ns::Bundle::setMainBundlePath(bundle);
    };
    write(ns::Dictionary::dictionary());
    EXPECT_EQ(TMWBDataUtility::iconName(), "Icon.png");
    write(ns::Dictionary::withStringPairs({{"CFBundleIconFile", ns::String::make("App.png")}}));
    EXPECT_EQ(TMWBDataUtility::iconName(), "App.png");
    // With a list, the picture of the screen's height wins (114 on this scale-2 screen), else the last.
    auto list = ns::MutableArray::array();
    list->addObject(ns::String::make("missing.png"));
    list->addObject(ns::String::make("last.png"));
    // The folder holds nothing but Info.plist, so neither listed picture can match by height and
    // the last name is taken.
    write(ns::Dictionary::withStringPairs({{"CFBundleIconFiles", list}}));
    EXPECT_EQ(TMWBDataUtility::iconName(), "last.png");
}

}  // namespace
