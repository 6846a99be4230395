/*
 * Checks bundles and the pieces around them: resource lookup, localised strings, the strings file
 * parser, process facts, UUIDs and the log. The fixture writes a real bundle folder to disk before
 * each of its tests, and lookups then go through that folder by way of the preferred languages.
 * Those languages are set on the Bundle class and not on one bundle, so they outlive a test and
 * have to be put back after it. The main bundle, in contrast, is read from the source tree's
 * resources.
 */
#include <gtest/gtest.h>

#include "platform/ns/AppHome.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Foundation.h"
#include "platform/ns/Log.h"
#include "platform/ns/ProcessInfo.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/StringsFile.h"
#include "platform/ns/UUID.h"
#include "tests/support/SourceDir.h"

using namespace ns;

namespace {

// Gives the text as UTF-16 bytes behind a byte order mark, in either byte order. For U+503C the
// little-endian result is FF FE 3C 50 and the big-endian one FE FF 50 3C.
std::string utf16(const std::string& utf8, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t u : toUTF16(utf8)) {
        char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        // The braces build a string of exactly two chars, so the zero high byte of an ASCII
        // character is kept and does not end the string.
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

// A bundle folder in the test's home, with two localisations and a nested bundle.
class BundleTest : public testing::Test {
  protected:
    void SetUp() override {
        root = documentsDirectory() + "/Test.bundle";
        // put() makes the folder as it writes this empty file; the real property list then
        // replaces it. The inner bundle below is made in the same two steps.
        put("Info.plist", "");
        ASSERT_TRUE(
            PropertyList::writeToFile(Dictionary::withStringPairs({{"CFBundleIdentifier", str("com.example.test")},
                                                                   {"CFBundleName", str("Test")},
                                                                   {"CFBundleDevelopmentRegion", str("en")}}),
                                      root + "/Info.plist", true));
        put("logo.png", "png");
        put("images/pin.png", "pin");
        put("en.lproj/Localizable.strings", "/* comment */\n\"Hello\" = \"Hello\";\n\"Only en\" = \"english only\";\n");
        // This table has no "Only en" key, which is what sends that lookup on to the English file.
        // Being UTF-16 with comments and escapes, it also takes the parser's harder path by way of
        // a bundle.
        put("zh-Hans.lproj/Localizable.strings",
            utf16("\"Hello\" = \"你好\";\n// line comment\n\"Quote\" = \"say \\\"hi\\\"\\n\";", true));
        put("zh-Hans.lproj/InfoPlist.strings", "CFBundleName = \"测试\";");
        put("zh-Hans.lproj/only-zh.txt", "zh");
        put("zh-Hans.lproj/Errors.strings", "\"E1\" = \"错误\";");
        put("inner.bundle/Info.plist", "");
        ASSERT_TRUE(
            PropertyList::writeToFile(Dictionary::withStringPairs({{"CFBundleIdentifier", str("com.example.inner")}}),
                                      root + "/inner.bundle/Info.plist", true));
        // The order matters: zh-Hans is searched before en, and the expected values in the tests
        // rest on that.
        Bundle::setPreferredLanguages({"zh-Hans", "en"});
    }
    // Googletest runs this even after a fatal failure in SetUp, so the language list does not leak
    // into later tests.
    void TearDown() override { Bundle::setPreferredLanguages({"en"}); }
    // Writes bytes to a path relative to the bundle root, making its folders first. The path
    // always holds a slash, the one joined on here, so rfind finds one. A failed ASSERT leaves
    // only this helper, though it still marks the test as failed.
    void put(const std::string& rel, const std::string& bytes) {
        auto fm = FileManager::defaultManager();
        std::string path = root + "/" + rel;
        fm->createDirectoryAtPath(path.substr(0, path.rfind('/')), true);
        ASSERT_TRUE(fm->createFileAtPath(path, Data::withString(bytes)));
    }
    std::string root;
};

}  // namespace

TEST(MainBundle, InfoDictionaryOfTheResources) {
    auto b = Bundle::mainBundle();
    EXPECT_EQ(b->bundlePath(), td::sourceDir() + "/resources");
    EXPECT_EQ(b->bundleIdentifier(), "com.example.tradedir");
    // Only presence and string type are checked, so a new version number or display name in the
    // resources does not break the test.
    for (const char* key :
         {"CFBundleShortVersionString", "CFBundleVersion", "CFBundleDisplayName", "CFBundleName", "CFBundleIconFile"}) {
        EXPECT_TRUE(asString(b->infoDictionary()->objectForStringKey(key))) << key;
    }
    EXPECT_TRUE(as<Array>(b->infoDictionary()->objectForStringKey("CFBundleIconFiles")));
    EXPECT_TRUE(b->pathForResource("Configuration", "plist"));
}

TEST_F(BundleTest, FindsResourcesUnlocalisedFirstThenByLanguage) {
    auto b = Bundle::bundleWithPath(root);
    ASSERT_TRUE(b);
    // A trailing slash must not make a different bundle out of the same folder.
    EXPECT_EQ(b, Bundle::bundleWithPath(root + "/"));
    struct Case {
        std::string name, type, sub;
        std::optional<std::string> expected;
    };
    // The extension may come apart or as part of the name with an empty type. "only-zh" is found
    // without naming its language folder, and the name that climbs out with ".." gets nothing even
    // though it leads back to an existing file.
    const Case cases[] = {
        {"logo", "png", "", root + "/logo.png"},
        {"logo.png", "", "", root + "/logo.png"},
        {"pin", "png", "images", root + "/images/pin.png"},
        {"only-zh", "txt", "", root + "/zh-Hans.lproj/only-zh.txt"},
        {"missing", "png", "", std::nullopt},
        {"../Test.bundle/logo", "png", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(b->pathForResource(c.name, c.type, c.sub), c.expected) << c.name;
    // A nested bundle is found like any other resource, by name and extension, and its path then
    // opens it as a bundle with its own identifier.
    auto inner = Bundle::bundleWithPath(*b->pathForResource("inner", "bundle"));
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->bundleIdentifier(), "com.example.inner");
    EXPECT_FALSE(Bundle::bundleWithPath(root + "/nope.bundle"));
    EXPECT_EQ(b->searchLocalizations(), (std::vector<std::string>{"zh-Hans", "en"}));
}

TEST_F(BundleTest, LocalizedStringsAndInfoDictionary) {
    auto b = Bundle::bundleWithPath(root);
    struct Case {
        std::string key, value, table, expected;
    };
    // A table name picks the file, so "E1" is found only through "Errors". A table that does not
    // exist acts like a missing key: the given value comes back, or the key if that is empty.
    const Case cases[] = {
        {"Hello", "", "", "你好"},           {"Quote", "", "", "say \"hi\"\n"},
        {"Only en", "", "", "english only"},  // falls back to the next language
        {"Missing", "", "", "Missing"},       // the key itself
        {"Missing", "默认", "", "默认"},      // the given value
        {"E1", "", "Errors", "错误"},        {"Hello", "", "NoSuchTable", "Hello"},
    };
    for (const auto& c : cases) EXPECT_EQ(b->localizedStringForKey(c.key, c.value, c.table), c.expected) << c.key;
    // InfoPlist.strings of the preferred language overrides the name in the localised dictionary,
    // while the plain dictionary keeps what Info.plist says.
    EXPECT_EQ(*asString(b->localizedInfoDictionary()->objectForStringKey("CFBundleName")), "测试");
    EXPECT_EQ(*asString(b->infoDictionary()->objectForStringKey("CFBundleName")), "Test");
    EXPECT_EQ(*asString(b->objectForInfoDictionaryKey("CFBundleIdentifier")), "com.example.test");

    Bundle::setPreferredLanguages({"fr"});
    EXPECT_EQ(b->localizedStringForKey("Hello"), "Hello");  // the development region, en
}

TEST(StringsFile, ParsesTheTextForms) {
    // An empty file and a malformed one both expect no pairs; ok tells them apart, as the first
    // must give a dictionary and the second null.
    struct Case {
        const char* label;
        std::string bytes;
        std::vector<std::pair<std::string, std::string>> expected;  // empty with ok=false: malformed
        bool ok;
    };
    // The surrogate row joins D83D and DE00 into U+1F600, four bytes in UTF-8. A key alone stands
    // for its own value, and even the last entry needs its semicolon.
    const Case cases[] = {
        {"plain", "\"a\" = \"b\";", {{"a", "b"}}, true},
        {"unquoted", "key_1 = value.2;", {{"key_1", "value.2"}}, true},
        {"escapes", R"("t" = "\t\\\"\U4E2D\u6587";)", {{"t", "\t\\\"中文"}}, true},
        {"surrogate pair", R"("e" = "\UD83D\UDE00";)", {{"e", "\xF0\x9F\x98\x80"}}, true},
        {"comments", "/* a */ \"k\" /* b */ = // c\n \"v\";", {{"k", "v"}}, true},
        {"key alone", "\"k\";", {{"k", "k"}}, true},
        {"utf8 bom", "\xEF\xBB\xBF\"k\" = \"值\";", {{"k", "值"}}, true},
        {"utf16 le", utf16("\"k\" = \"值\";", true), {{"k", "值"}}, true},
        {"utf16 be", utf16("\"k\" = \"值\";", false), {{"k", "值"}}, true},
        {"order kept", "\"z\" = \"1\"; \"a\" = \"2\";", {{"z", "1"}, {"a", "2"}}, true},
        {"empty", "", {}, true},
        {"missing semicolon", "\"a\" = \"b\"", {}, false},
        {"unterminated", "\"a\" = \"b;", {}, false},
        {"open comment", "\"a\" = \"b\"; /*", {}, false},
        {"bad utf8", "\"a\" = \"\xFF\";", {}, false},
        {"junk", "= = =", {}, false},
    };
    for (const auto& c : cases) {
        std::string error;
        auto d = parseStringsFile(c.bytes, &error);
        EXPECT_EQ(d != nullptr, c.ok) << c.label << ": " << error;
        if (!d) {
            EXPECT_FALSE(error.empty()) << c.label;
            continue;
        }
        // Pairs are gathered in enumeration order and compared as a vector, so "z" before "a"
        // passes only if the dictionary keeps the file's order.
        std::vector<std::pair<std::string, std::string>> got;
        d->enumerateKeysAndObjects(
            [&](const Id& k, const Id& v, bool&) { got.emplace_back(*asString(k), *asString(v)); });
        EXPECT_EQ(got, c.expected) << c.label;
    }
}

TEST(ProcessInfo, FactsAndUniqueStrings) {
    auto p = ProcessInfo::processInfo();
    // This is the name of the test program, so the test holds only when built into a binary called
    // ns_tests.
    EXPECT_EQ(p->processName(), "ns_tests");
    EXPECT_EQ(p->processIdentifier(), getpid());
    EXPECT_GT(p->arguments()->count(), 0u);
    EXPECT_GT(p->systemUptime(), 0.0);
    // Set before environment() is asked, and with a non-ASCII value, so that the variable has to
    // come through as UTF-8 text.
    setenv("TD_PROCESS_INFO_TEST", "值", 1);
    EXPECT_TRUE(isEqual(p->environment()->objectForStringKey("TD_PROCESS_INFO_TEST"), str("值")));
    std::string a = p->globallyUniqueString(), b = p->globallyUniqueString();
    EXPECT_NE(a, b);
    // The unique string opens with a UUID of 36 characters, followed by the process id between
    // hyphens.
    EXPECT_TRUE(UUID::withUUIDString(a.substr(0, 36)));
    EXPECT_NE(a.find("-" + std::to_string(getpid()) + "-"), std::string::npos) << a;
    EXPECT_DOUBLE_EQ(foundationVersionNumber(), 1141.1);
    EXPECT_DOUBLE_EQ(coreFoundationVersionNumber(), 1141.14);
}

TEST(UUID, RandomVersion4UpperCaseAndParsing) {
    auto u = UUID::uuid();
    std::string s = u->UUIDString();
    ASSERT_EQ(s.size(), 36u);
    // In the 8-4-4-4-12 layout, index 14 opens the third group and holds the version. Index 19
    // opens the fourth, whose top two bits are fixed at 10, leaving 8, 9, A or B.
    EXPECT_EQ(s[14], '4');
    EXPECT_TRUE(std::string("89AB").find(s[19]) != std::string::npos);
    for (char c : s) EXPECT_TRUE(c == '-' || isdigit(c) || (c >= 'A' && c <= 'F')) << s;
    EXPECT_NE(s, UUID::uuid()->UUIDString());
    // Lower case is accepted on input but written back in upper case, and both spellings must
    // compare equal.
    auto parsed = UUID::withUUIDString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->UUIDString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_TRUE(parsed->isEqual(*UUID::withUUIDString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")));
    // In turn: nothing at all, no hyphens, a letter beyond F, and one character too many.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0"}) {
        EXPECT_FALSE(UUID::withUUIDString(bad)) << bad;
    }
}

TEST(Log, LinesAreCaptured) {
    // Each call hands over the lines gathered since the last one and empties the store, so this
    // first call clears away whatever came before the two lines logged here.
    captureLogForTesting();
    log("first");
    log("第二");
    EXPECT_EQ(captureLogForTesting(), (std::vector<std::string>{"first", "第二"}));
    EXPECT_TRUE(captureLogForTesting().empty());
}
